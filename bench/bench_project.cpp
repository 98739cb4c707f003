// Saving and opening a 10,000-user workspace, against zlib alone deflating (inflating) the same
// inner stream in the same run.
//
// Goals, in CPU time of all threads: save 0.5x zlib deflate; open 0.6x zlib inflate; open with a
// file password (AES-256) 0.6x what any reader of such an entry must do: derive the key, check
// the entry's HMAC-SHA1, decrypt it with AES-CTR (OpenSSL) and inflate it (zlib). The wall
// figures keep their own limits: saving and opening use more than one thread, and the time the
// user waits must not grow either. Peak heap of saving and of opening at most the inner stream.
//
// The traditional ZIP cipher, kept for files that older tools must open, is a serial chain that
// alone costs about what zlib's inflate does, so it is measured against what such a tool runs
// (unzip: the cipher, then inflate), in wall time with limit 1.0.
//
// Every iteration times our operation and the peer as an interleaved pair (qgbench::Pairs).
// Peak memory is the highest amount of heap in use during one operation above what was in use
// before it, counted by wrapping the allocator.
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "file/zipcontainer.h"

#define QG_BENCH_COUNT_HEAP
#include "benchutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>

using namespace qg;

namespace {

constexpr int kSites = 20;
constexpr int kUsersPerSite = 500;

void fillWorkspace(Document &doc)
{
    doc.beginUpdate();
    for (int s = 0; s < kSites; ++s) {
        Node *site = doc.addSite(QStringLiteral("Site %1").arg(s), QStringLiteral("/srv/www/site%1").arg(s), true,
                                  QStringLiteral("ftp%1.example.org").arg(s), QStringLiteral("21"),
                                  QStringLiteral("deploy"), QStringLiteral("ftp-secret-%1").arg(s),
                                  QStringLiteral("/htdocs/private"));
        doc.setExpanded(site, true);
        for (int u = 0; u < kUsersPerSite; ++u) {
            Record &d = doc.addUserNode(site)->data;
            d.username = QStringLiteral("user%1_%2").arg(s).arg(u);
            d.password = QStringLiteral("Pw!%1x%2Qz").arg(u * 7919 % 100000).arg(s);
            d.name = QStringLiteral("Person %1 of site %2").arg(u).arg(s);
            d.email = QStringLiteral("user%1@site%2.example.org").arg(u).arg(s);
            d.createdOn = 45000 + u % 365;
            d.expiresOn = 46000 + u % 730;
            d.neverExpires = u % 3 == 0;
            d.disabled = u % 17 == 0;
            if (u % 5 == 0)
                d.comments = QStringLiteral("Customer since %1.\r\nInvoice by e-mail.").arg(2000 + u % 25);
        }
    }
    doc.endUpdate();
}

struct Workspace {
    Document doc;
    QByteArray inner;
    QTemporaryDir dir;
    Workspace()
    {
        fillWorkspace(doc);
        inner = writeInnerStream(doc).data;
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

Workspace &W()
{
    static Workspace w;
    return w;
}

// Highest heap in use during op above what was in use before it.
double peakRise(const std::function<void()> &op)
{
    const long long before = qgbench::gInUse.load();
    qgbench::gPeak.store(before);
    op();
    return double(qgbench::gPeak.load() - before);
}

enum Protection { NoPassword, Aes, Legacy };
const char *const kProtectionNames[] = {"without password", "with password", "with password, traditional cipher"};

FileProtection protectionOf(const benchmark::State &state)
{
    return state.range(0) == Legacy ? FileProtection::Legacy : FileProtection::Aes256;
}
QString passwordOf(const benchmark::State &state)
{
    return state.range(0) == NoPassword ? QString() : QStringLiteral("file password");
}

struct Limits {
    double cpu, wall;
};
Limits limitsOf(bool open, int protection)
{
    if (protection == Legacy)
        return {0, open ? 1.0 : 0.6};
    if (open && protection == Aes)
        return {0.6, 1.0};
    return {open ? 0.6 : 0.5, 0.6};
}

void report(benchmark::State &state, const char *name, bool open, const qgbench::Pairs &t, double peak)
{
    const int protection = int(state.range(0));
    const double n = double(state.iterations());
    const Limits limits = limitsOf(open, protection);
    const double heap = peak / double(W().inner.size());
    state.counters["ms"] = t.oursWall / n * 1e3;
    state.counters["peer_ms"] = t.peerWall / n * 1e3;
    state.counters["ratio"] = t.wallRatio();
    state.counters["cpu_ratio"] = t.cpuRatio();
    state.counters["peak/inner"] = heap;
    const char *peer = !open                     ? "zlib deflate"
                       : protection == Legacy    ? "the cipher and zlib inflate"
                       : protection == Aes       ? "AES-CTR, HMAC-SHA1 and zlib inflate"
                                                 : "zlib inflate";
    const std::string measure = std::string(name) + " 10k users " + kProtectionNames[protection];
    std::string line;
    qgbench::formatRatio(line, measure, peer, t.wallRatio(), t.cpuRatio(), limits.cpu, limits.wall);
    qgbench::keepLine(measure, line);
    char heapLine[300];
    std::snprintf(heapLine, sizeof heapLine, "%-46s %.2fx the inner stream of %.1f MB (limit 1.0)%s",
                  (measure + ", peak heap").c_str(), heap, double(W().inner.size()) / 1e6,
                  heap > 1.0 ? "  ABOVE LIMIT" : "");
    qgbench::keepLine(measure + ", peak heap", heapLine);
}

// What every reader of an AES-256 entry does: derive the keys from the password and salt
// (PBKDF2-HMAC-SHA1, 1000 rounds), check the HMAC-SHA1 of the encrypted data, decrypt it in
// counter mode and inflate it.
struct AesPeer {
    QByteArray cipher, salt = QByteArray(16, 'S');
    // The entry as a writer encrypted it with the keys the password gives.
    AesPeer(const QByteArray &deflated, const QString &password)
    {
        cipher = deflated;
        unsigned char keys[66];
        deriveKeys(password, keys);
        unsigned char iv[16] = {1};
        crypt(keys, iv, cipher);
    }
    void deriveKeys(const QString &password, unsigned char (&keys)[66]) const
    {
        const QByteArray pw = password.toUtf8();
        PKCS5_PBKDF2_HMAC_SHA1(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                               int(salt.size()), 1000, sizeof keys, keys);
    }
    static void crypt(const unsigned char *key, const unsigned char *iv, QByteArray &data)
    {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(data.data()), &n,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
        EVP_CIPHER_CTX_free(ctx);
    }
    QByteArray open(const QString &password, qsizetype size) const
    {
        unsigned char keys[66];
        deriveKeys(password, keys);
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macSize = 0;
        HMAC(EVP_sha1(), keys + 32, 32, reinterpret_cast<const unsigned char *>(cipher.constData()),
             size_t(cipher.size()), mac, &macSize);
        benchmark::DoNotOptimize(mac);
        QByteArray plain = cipher;
        unsigned char iv[16] = {1};
        crypt(keys, iv, plain);
        return qgbench::zlibInflate(plain, size);
    }
};

void BM_SaveProject(benchmark::State &state)
{
    const QString password = passwordOf(state);
    const FileProtection protection = protectionOf(state);
    const QString file = W().path("save.qgf");
    qgbench::Pairs t;
    for (auto _ : state) {
        bool ok = false;
        state.SetIterationTime(t.run([&] { ok = saveProject(file, W().doc, password, protection).ok; },
                                     [&] { benchmark::DoNotOptimize(qgbench::zlibDeflate(W().inner)); }));
        if (!ok)
            state.SkipWithError("save failed");
    }
    const double peak = peakRise([&] { (void)saveProject(file, W().doc, password, protection); });
    report(state, "save", false, t, peak);
}

void BM_OpenProject(benchmark::State &state)
{
    const QString password = passwordOf(state);
    const QString file = W().path("open.qgf");
    if (!saveProject(file, W().doc, password, protectionOf(state)).ok) {
        state.SkipWithError("save failed");
        return;
    }
    const QByteArray deflated = qgbench::zlibDeflate(W().inner);
    const AesPeer aesPeer(deflated, password);
    // A peer that failed early would make any ratio look bad.
    if (state.range(0) == Aes && aesPeer.open(password, W().inner.size()) != W().inner) {
        state.SkipWithError("the AES peer does not read its entry back");
        return;
    }
    const PasswordPrompt prompt = [&](const PasswordRequest &) { return std::optional<QString>(password); };
    // What unzip does with the traditional cipher: decrypt it all, then inflate.
    auto peer = [&] {
        if (state.range(0) == Legacy) {
            QByteArray data = deflated;
            Cryptor cryptor;
            cryptor.initKeys(password.toLatin1());
            cryptor.decrypt(data.data(), data.size());
            benchmark::DoNotOptimize(data);
        }
        if (state.range(0) == Aes)
            benchmark::DoNotOptimize(aesPeer.open(password, W().inner.size()));
        else
            benchmark::DoNotOptimize(qgbench::zlibInflate(deflated, W().inner.size()));
    };
    qgbench::Pairs t;
    for (auto _ : state) {
        {
            Document doc;
            bool ok = false;
            state.SetIterationTime(t.run([&] { ok = loadProject(file, prompt, doc).ok(); }, peer));
            if (!ok || doc.userCount() != kSites * kUsersPerSite)
                state.SkipWithError("open failed");
        }
        // glibc merges the many small chunks the document just freed at the next request of
        // 1 KiB or more. That work belongs to no timed operation, and it fell on whichever ran
        // first in the next iteration, so it is done here.
        void *settle = std::malloc(64 * 1024);
        benchmark::DoNotOptimize(settle);
        std::free(settle);
    }
    const double peak = peakRise([&] {
        Document doc;
        (void)loadProject(file, prompt, doc);
    });
    report(state, "open", true, t, peak);
}

} // namespace

// 0: no file password, 1: AES-256 (a new password's protection), 2: the traditional cipher.
BENCHMARK(BM_SaveProject)->ArgName("password")->DenseRange(0, 2)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->ArgName("password")->DenseRange(0, 2)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    qgbench::printLines();
    benchmark::Shutdown();
    return 0;
}
