// Saving and opening a 10,000-user workspace, against zlib alone deflating (inflating) the same
// inner stream in the same run. Limits: save 0.6, open 0.6 without and 1.0 with a file password;
// peak memory while opening at most the inner stream's size.
//
// "With password" is the protection a new file password gets (AES-256). The traditional ZIP
// cipher, kept for files that older tools must open, is a serial chain that alone costs about
// what zlib's inflate does, so it is measured against what such a tool runs (unzip: the cipher,
// then inflate), with the same limit 1.0.
//
// Every iteration times our operation and the zlib peer back to back, so a slow moment of a
// shared machine weighs on both. The ratio is of wall-clock time: opening a large file inflates
// and decrypts on threads of their own beside the parse. The ratio of CPU time summed over all
// threads is printed too; it shows the work done, which threads do not make smaller.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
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

using Clock = std::chrono::steady_clock;

double cpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Highest heap in use during op above what was in use before it.
double peakRise(const std::function<void()> &op)
{
    const long long before = qgbench::gInUse.load();
    qgbench::gPeak.store(before);
    op();
    return double(qgbench::gPeak.load() - before);
}

// Our operation and the peer, timed back to back.
struct Timing {
    double ours = 0, peer = 0, oursWall = 0, peerWall = 0;
    template <class Ours, class Peer> void Run(benchmark::State &state, Ours ours_, Peer peer_)
    {
        const auto w0 = Clock::now();
        const double c0 = cpuNow();
        ours_();
        const double c1 = cpuNow();
        const auto w1 = Clock::now();
        peer_();
        const double c2 = cpuNow();
        const auto w2 = Clock::now();
        ours += c1 - c0;
        peer += c2 - c1;
        oursWall += std::chrono::duration<double>(w1 - w0).count();
        peerWall += std::chrono::duration<double>(w2 - w1).count();
        state.SetIterationTime(std::chrono::duration<double>(w1 - w0).count());
    }
};

// The last line reported for each measure.
std::map<std::string, std::string> gLines;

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

// The limit of each ratio; peak heap is limited while opening only (saving gathers the stream).
double timeLimit(bool open, bool password) { return open && password ? 1.0 : 0.6; }

void report(benchmark::State &state, const char *name, bool open, const Timing &t, double peak)
{
    const double n = double(state.iterations());
    const double ours = t.ours, peer = t.peer;
    const bool legacyOpen = open && state.range(0) == Legacy;
    const double limit = timeLimit(open, state.range(0) != NoPassword);
    const double ratio = t.oursWall / t.peerWall, heap = peak / double(W().inner.size());
    state.counters["ms"] = t.oursWall / n * 1e3;
    state.counters["zlib_ms"] = t.peerWall / n * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = ours / peer;
    state.counters["limit"] = limit;
    state.counters["peak/inner"] = heap;
    state.counters["inner_MB"] = double(W().inner.size()) / 1e6;
    const bool above = ratio > limit || (open && heap > 1.0);
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s %s: %.2fx %s in time (limit %.1f), %.2fx in CPU time of all threads; "
                  "peak heap %.2fx the inner stream%s%s",
                  name, kProtectionNames[state.range(0)], ratio,
                  legacyOpen ? "the cipher and zlib inflate" : open ? "zlib inflate" : "zlib deflate", limit,
                  ours / peer, heap, open ? " (limit 1.0)" : "", above ? "  ABOVE LIMIT" : "");
    // The framework runs each benchmark more than once, the first time for a single cold
    // iteration to size the rest; the last run's line is the measure.
    gLines[std::string(name) + " " + kProtectionNames[state.range(0)]] = line;
}

void BM_SaveProject(benchmark::State &state)
{
    const QString password = passwordOf(state);
    const FileProtection protection = protectionOf(state);
    const QString file = W().path("save.qgf");
    Timing t;
    for (auto _ : state) {
        bool ok = false;
        t.Run(state, [&] { ok = saveProject(file, W().doc, password, protection).ok; },
              [&] { benchmark::DoNotOptimize(qgbench::zlibDeflate(W().inner)); });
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
        benchmark::DoNotOptimize(qgbench::zlibInflate(deflated, W().inner.size()));
    };
    Timing t;
    for (auto _ : state) {
        {
            Document doc;
            bool ok = false;
            t.Run(state, [&] { ok = loadProject(file, prompt, doc).ok(); }, peer);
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
    for (const auto &[measure, line] : gLines)
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
