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

#define QG_BENCH_COUNT_HEAP
#include "benchutil.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace qg;

namespace {

constexpr int kSites = 100;
constexpr int kUsersPerSite = 1000;
constexpr int kUsers = kSites * kUsersPerSite;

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
    qgbench::FillUsers(source, kSites, kUsersPerSite, true);
    const QByteArray inner = WriteInnerStream(source).Data;
    const QByteArray deflated = qgbench::ZlibDeflate(inner);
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
                [&] { (void)qgbench::ZlibDeflate(inner); });
        const TPasswordPrompt prompt = [&](const TPasswordRequest &) { return std::optional<QString>(pw); };
        Compare(withPw ? "open (password)" : "open", "zlib inflate", 1.5, runs,
                [&] {
                    TDocument doc;
                    if (!LoadProject(file, prompt, doc).Ok() || doc.UserCount() != kUsers)
                        std::printf("open failed\n");
                },
                [&] { (void)qgbench::ZlibInflate(deflated, inner.size()); });
    }

    // Heap the opened document holds, per user.
    {
        const long long before = qgbench::gInUse.load();
        auto doc = std::make_unique<TDocument>();
        const TPasswordPrompt prompt = [](const TPasswordRequest &) { return std::optional<QString>(); };
        (void)LoadProject(plainFile, prompt, *doc);
        const long long held = qgbench::gInUse.load() - before;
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
    qgbench::FillUsers(*window->Document(), kSites, kUsersPerSite, true);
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
                            if (qgbench::AsciiUpperInto(*f, buffer).contains(needle)) {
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
