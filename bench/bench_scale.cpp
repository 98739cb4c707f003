// A big workspace end to end: 100,000 users in 100 sites opened, searched, sorted, scrolled,
// saved and exported, each against a peer doing the bare work in the same run, plus the heap the open
// document holds per user.
//
// Each operation runs a few times back to back with its peer and the best CPU time of each is
// kept, so a busy shared machine does not tilt the ratio. The last line says whether every
// ratio is within its limit.
#include "crypto/bcrypt.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/localeformat.h"
#include "model/sort.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>
#include <zlib.h>

// ---- heap accounting: every allocation of the process goes through these wrappers ----

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
std::atomic<long long> gInUse{0};
inline void *Track(void *p)
{
    if (p)
        gInUse.fetch_add((long long)malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}
} // namespace

extern "C" {
void *malloc(size_t n) { return Track(__libc_malloc(n)); }
void *calloc(size_t n, size_t m) { return Track(__libc_calloc(n, m)); }
void free(void *p)
{
    if (p)
        gInUse.fetch_sub((long long)malloc_usable_size(p), std::memory_order_relaxed);
    __libc_free(p);
}
void *realloc(void *p, size_t n)
{
    const long long old = p ? (long long)malloc_usable_size(p) : 0;
    void *q = __libc_realloc(p, n);
    if (q || n == 0)
        gInUse.fetch_sub(old, std::memory_order_relaxed);
    return Track(q);
}
void *memalign(size_t a, size_t n) { return Track(__libc_memalign(a, n)); }
void *aligned_alloc(size_t a, size_t n) { return Track(__libc_memalign(a, n)); }
int posix_memalign(void **out, size_t a, size_t n)
{
    void *p = Track(__libc_memalign(a, n));
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

using namespace qg;

namespace {

constexpr int kSites = 100;
constexpr int kUsersPerSite = 1000;
constexpr int kUsers = kSites * kUsersPerSite;

const char *const kFirst[] = {"anna", "joanna", "peter", "marco", "lena", "sven", "maria", "tom", "ines", "karl"};
const char *const kLast[] = {"Smith", "Veldman", "Marsh", "Diaz", "Berg", "Annist", "Kowalski", "Olsen"};
const char *const kNotes[] = {"", "Annual contract", "Editor\r\nSince the relaunch", "Read only",
                              "Temporary access for the audit", "", "", "Billing department"};

void FillWorkspace(TDocument &doc)
{
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    doc.BeginUpdate();
    doc.Clear();
    for (int s = 0; s < kSites; ++s) {
        TNode *site = doc.AddSite(QStringLiteral("site%1.example.org").arg(s), QStringLiteral("/srv/www/site%1").arg(s),
                                  true, QStringLiteral("ftp%1.example.org").arg(s), QStringLiteral("21"),
                                  QStringLiteral("deploy"), QStringLiteral("ftp-secret-%1").arg(s),
                                  QStringLiteral("/htdocs/private"));
        for (int u = 0; u < kUsersPerSite; ++u) {
            TUsers &d = doc.AddUserNode(site)->Data;
            const char *first = kFirst[next() % 10];
            const char *last = kLast[next() % 8];
            d.Username = QStringLiteral("%1.%2%3")
                             .arg(QLatin1String(first))
                             .arg(QLatin1String(last).toString().toLower())
                             .arg(next() % 1000);
            d.Password = QStringLiteral("Pw%1-%2x").arg(next()).arg(next());
            d.Name = QStringLiteral("%1 %2").arg(QLatin1String(first)).arg(QLatin1String(last));
            d.Email = QStringLiteral("%1@site%2.example.org").arg(QLatin1String(first)).arg(s);
            d.Comments = QString::fromLatin1(kNotes[next() % 8]);
            d.CreatedOn = 45000 + u % 365;
            d.ExpiresOn = 46000 + u % 730;
            d.NeverExpires = u % 3 == 0;
            d.Disabled = next() % 10 == 0;
        }
        doc.SetExpanded(site, true);
    }
    doc.EndUpdate();
}

QByteArray ZlibDeflate(const QByteArray &in)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray ZlibInflate(const QByteArray &in, qsizetype size)
{
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    QByteArray out(size, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return out;
}

double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Best(int runs, const std::function<void()> &op)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = CpuNow();
        op();
        best = std::min(best, CpuNow() - t0);
    }
    return best;
}

int gAbove = 0;

// Our operation against its peer, alternating so both see the same machine.
void Compare(const char *name, const char *peerName, double limit, int runs, const std::function<void()> &ours,
             const std::function<void()> &peer)
{
    double a = 1e300, b = 1e300;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, Best(1, ours));
        b = std::min(b, Best(1, peer));
    }
    const double ratio = a / b;
    if (ratio > limit)
        ++gAbove;
    std::printf("%-22s %9.1f ms  %-26s %9.1f ms  ratio %5.2f (limit %.1f)%s\n", name, a * 1e3, peerName, b * 1e3, ratio,
                limit, ratio <= limit ? "" : "  ABOVE LIMIT");
    std::fflush(stdout);
}

// What the user waits for after a keystroke or a header click: the refresh, layout and one paint.
void Settle(TFrmMain &w)
{
    w.Lista->viewport()->repaint();
    QApplication::processEvents();
}

QString AsciiUpperCopy(const QString &field, QString &buffer)
{
    buffer.resize(field.size());
    const QChar *src = field.constData();
    QChar *dst = buffer.data();
    for (qsizetype k = 0; k < field.size(); ++k) {
        const char16_t c = src[k].unicode();
        dst[k] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return buffer;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("scale.qgf"));
    const QString pwFile = dir.filePath(QStringLiteral("scale-pw.qgf"));
    const QString password = QStringLiteral("file password");

    TDocument source;
    FillWorkspace(source);
    const QByteArray inner = WriteInnerStream(source).Data;
    const QByteArray deflated = ZlibDeflate(inner);
    std::printf("workspace: %d users in %d sites, inner stream %.1f MB\n", kUsers, kSites, double(inner.size()) / 1e6);

    // Save and open, with and without a file password, against zlib on the same inner stream.
    for (const bool withPw : {false, true}) {
        const QString file = withPw ? pwFile : plainFile;
        const QString pw = withPw ? password : QString();
        Compare(withPw ? "save (password)" : "save", "zlib deflate", 1.5, runs,
                [&] {
                    if (!SaveProject(file, source, pw).Ok)
                        std::printf("save failed\n");
                },
                [&] { (void)ZlibDeflate(inner); });
        const TPasswordPrompt prompt = [&](const TPasswordRequest &) { return std::optional<QString>(pw); };
        Compare(withPw ? "open (password)" : "open", "zlib inflate", 1.5, runs,
                [&] {
                    TDocument doc;
                    if (!LoadProject(file, prompt, doc).Ok() || doc.UserCount() != kUsers)
                        std::printf("open failed\n");
                },
                [&] { (void)ZlibInflate(deflated, inner.size()); });
    }

    // Heap the opened document holds, per user.
    {
        const long long before = gInUse.load();
        auto doc = std::make_unique<TDocument>();
        const TPasswordPrompt prompt = [](const TPasswordRequest &) { return std::optional<QString>(); };
        (void)LoadProject(plainFile, prompt, *doc);
        const long long held = gInUse.load() - before;
        std::printf("%-22s %9.0f bytes of heap per user (the inner stream has %.0f bytes per user)\n", "memory",
                    double(held) / kUsers, double(inner.size()) / kUsers);
    }

    // Exports: the CSV and HTML of the whole workspace against building the same values joined
    // by hand; one site's .htpasswd against hashing its passwords alone.
    const TLocaleFormat fmt = TLocaleFormat::FromLocale(QLocale::c());
    auto joinValues = [&](bool html) {
        QString out;
        for (int s = 0; s < source.SiteCount(); ++s) {
            const TNode *site = source.Site(s);
            for (int u = 0; u < site->ChildCount(); ++u)
                out += ExportValues(site->Data, site->Child(u)->Data, fmt).join(html ? u"</td><td>" : u"\";\"");
        }
        return out.toUtf8();
    };
    Compare("CSV export", "join the values", 2.0, runs, [&] { (void)BuildCsvExport(source, fmt); },
            [&] { (void)joinValues(false); });
    Compare("HTML export", "join the values", 2.0, runs, [&] { (void)BuildHtmlExport(source, fmt); },
            [&] { (void)joinValues(true); });
    const TNode *firstSite = source.Site(0);
    Compare(".htpasswd (1 site)", "bcrypt hashes alone", 1.2, 1,
            [&] {
                THtPasswdOptions options;
                options.Threads = 1;
                (void)BuildHtPasswd(firstSite, options);
            },
            [&] {
                for (int u = 0; u < firstSite->ChildCount(); ++u)
                    (void)MakeHtpasswdHash(firstSite->Child(u)->Data.Password);
            });

    // Search and sort in the real window.
    auto window = std::make_unique<TFrmMain>();
    FillWorkspace(*window->Document());
    window->UpdateTabs(true);
    window->resize(1100, 700);
    window->show();
    QApplication::processEvents();
    window->ShowSearch();
    const QString needles[] = {QStringLiteral("ann"), QStringLiteral("anna")};
    int i = 0, j = 0;
    Compare("search keystroke", "upper-case substring loop", 2.0, runs * 2,
            [&] {
                window->EditSearchUsers->setText(needles[i++ & 1]);
                Settle(*window);
            },
            [&] {
                const QString needle = AsciiUpper(needles[j++ & 1]);
                QString buffer;
                int hits = 0;
                TDocument *doc = window->Document();
                for (int s = 0; s < doc->SiteCount(); ++s) {
                    const TNode *site = doc->Site(s);
                    for (int u = 0; u < site->ChildCount(); ++u) {
                        const TUsers &d = site->Child(u)->Data;
                        for (const QString *f : {&d.Username, &d.Name, &d.Email, &d.Comments, &d.Password})
                            if (AsciiUpperCopy(*f, buffer).contains(needle)) {
                                ++hits;
                                break;
                            }
                    }
                }
                if (hits < 0)
                    std::printf("never\n");
            });
    window->EditSearchUsers->clear();
    Settle(*window);

    std::vector<std::vector<const TUsers *>> records(kSites);
    for (int s = 0; s < kSites; ++s)
        for (int u = 0; u < window->Document()->Site(s)->ChildCount(); ++u)
            records[size_t(s)].push_back(&window->Document()->Site(s)->Child(u)->Data);
    bool ascending = true;
    Compare("sort header click", "std::stable_sort", 2.0, runs * 2,
            [&] {
                window->ListaHeaderClick(colName); // flips between ascending and descending
                Settle(*window);
            },
            [&] {
                for (auto &list : records)
                    std::stable_sort(list.begin(), list.end(), [ascending](const TUsers *a, const TUsers *b) {
                        const int c = ListaCompareNodes(*a, *b, colName, false);
                        return ascending ? c < 0 : c > 0;
                    });
                ascending = !ascending;
            });

    // Scrolling: jumping anywhere in the expanded list and painting there costs what painting
    // the top does, however many rows lie above.
    QScrollBar *bar = window->Lista->verticalScrollBar();
    int step = 0;
    Compare("scroll anywhere", "repaint the top", 2.0, runs * 2,
            [&] {
                for (int k = 0; k < 50; ++k) {
                    bar->setValue(int(qint64(bar->maximum()) * ((step++ * 37) % 101) / 100));
                    Settle(*window);
                }
            },
            [&] {
                bar->setValue(0);
                for (int k = 0; k < 50; ++k)
                    Settle(*window);
            });
    window.reset();

    std::printf("%s\n", gAbove ? "some ratios are above their limit" : "every ratio is within its limit");
    return 0;
}
