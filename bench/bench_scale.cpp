// A big workspace end to end: 100,000 users in 100 sites opened, searched, sorted, scrolled,
// saved and exported, each against a peer doing the bare work in the same run, plus the heap the open
// document holds per user.
//
// Each operation runs a few times back to back with its peer and the best time of each is kept,
// so a busy shared machine does not tilt the ratio: CPU time, but for opening and saving, which
// work on several threads, the time waited. The last line says whether every
// ratio is within its limit.
#include "crypto/bcrypt.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/localeformat.h"
#include "model/sort.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"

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

double cpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The best time of op over runs: CPU time of all threads, or with wall the time waited.
double best(int runs, const std::function<void()> &op, bool wall = false)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = wall ? wallNow() : cpuNow();
        op();
        best = std::min(best, (wall ? wallNow() : cpuNow()) - t0);
    }
    return best;
}

int gAbove = 0;

// Our operation against its peer, alternating so both see the same machine. With wall, the
// time waited is compared (opening and saving work on several threads), otherwise CPU time.
void compare(const char *name, const char *peerName, double limit, int runs, const std::function<void()> &ours,
             const std::function<void()> &peer, bool wall = false)
{
    double a = 1e300, b = 1e300;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, best(1, ours, wall));
        b = std::min(b, best(1, peer, wall));
    }
    const double ratio = a / b;
    if (ratio > limit)
        ++gAbove;
    std::printf("%-22s %9.1f ms  %-26s %9.1f ms  ratio %5.2f (limit %.1f)%s%s\n", name, a * 1e3, peerName, b * 1e3,
                ratio, limit, wall ? ", wall clock" : "", ratio <= limit ? "" : "  ABOVE LIMIT");
    std::fflush(stdout);
}

// What the user waits for after a keystroke or a header click: the refresh, layout and one paint.
void settle(MainWindow &w)
{
    testAccess(w).treeView()->viewport()->repaint();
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

    Document source;
    qgbench::fillUsers(source, kSites, kUsersPerSite, true);
    const QByteArray inner = writeInnerStream(source).data;
    const QByteArray deflated = qgbench::zlibDeflate(inner);
    std::printf("workspace: %d users in %d sites, inner stream %.1f MB\n", kUsers, kSites, double(inner.size()) / 1e6);

    // Save and open, with and without a file password, against zlib on the same inner stream.
    for (const bool withPw : {false, true}) {
        const QString file = withPw ? pwFile : plainFile;
        const QString pw = withPw ? password : QString();
        compare(withPw ? "save (password)" : "save", "zlib deflate", 0.6, runs,
                [&] {
                    if (!saveProject(file, source, pw).ok)
                        std::printf("save failed\n");
                },
                [&] { (void)qgbench::zlibDeflate(inner); }, true);
        const PasswordPrompt prompt = [&](const PasswordRequest &) { return std::optional<QString>(pw); };
        compare(withPw ? "open (password)" : "open", "zlib inflate", withPw ? 1.0 : 0.6, runs,
                [&] {
                    Document doc;
                    if (!loadProject(file, prompt, doc).ok() || doc.userCount() != kUsers)
                        std::printf("open failed\n");
                },
                [&] { (void)qgbench::zlibInflate(deflated, inner.size()); }, true);
    }

    // Heap the opened document holds, per user.
    {
        const long long before = qgbench::gInUse.load();
        auto doc = std::make_unique<Document>();
        const PasswordPrompt prompt = [](const PasswordRequest &) { return std::optional<QString>(); };
        (void)loadProject(plainFile, prompt, *doc);
        const long long held = qgbench::gInUse.load() - before;
        std::printf("%-22s %9.0f bytes of heap per user (the inner stream has %.0f bytes per user)\n", "memory",
                    double(held) / kUsers, double(inner.size()) / kUsers);
    }

    // Exports: the CSV and HTML of the whole workspace against building the same values joined
    // by hand; one site's .htpasswd against hashing its passwords alone.
    const LocaleFormat fmt = LocaleFormat::fromLocale(QLocale::c());
    auto joinValues = [&](bool html) {
        QString out;
        for (int s = 0; s < source.siteCount(); ++s) {
            const Node *site = source.site(s);
            for (int u = 0; u < site->childCount(); ++u)
                out += exportValues(site->data, site->child(u)->data, fmt).join(html ? u"</td><td>" : u"\";\"");
        }
        return out.toUtf8();
    };
    compare("CSV export", "join the values", 2.0, runs, [&] { (void)buildCsvExport(source, fmt); },
            [&] { (void)joinValues(false); });
    compare("HTML export", "join the values", 1.0, runs, [&] { (void)buildHtmlExport(source, fmt); },
            [&] { (void)joinValues(true); });
    const Node *firstSite = source.site(0);
    compare(".htpasswd (1 site)", "bcrypt hashes alone", 1.2, 1,
            [&] {
                HtpasswdOptions options;
                options.threads = 1;
                (void)buildHtPasswd(firstSite, options);
            },
            [&] {
                for (int u = 0; u < firstSite->childCount(); ++u)
                    (void)makeHtpasswdHash(firstSite->child(u)->data.password);
            });

    // Search and sort in the real window.
    auto window = std::make_unique<MainWindow>();
    qgbench::fillUsers(*window->document(), kSites, kUsersPerSite, true);
    window->updateSiteTabs(true);
    window->resize(1100, 700);
    window->show();
    QApplication::processEvents();
    window->showSearch();
    const QString needles[] = {QStringLiteral("ann"), QStringLiteral("anna")};
    int i = 0, j = 0;
    compare("search keystroke", "upper-case substring loop", 2.0, runs * 2,
            [&] {
                testAccess(*window).searchEdit()->setText(needles[i++ & 1]);
                settle(*window);
            },
            [&] {
                const QString needle = asciiUpper(needles[j++ & 1]);
                QString buffer;
                int hits = 0;
                Document *doc = window->document();
                for (int s = 0; s < doc->siteCount(); ++s) {
                    const Node *site = doc->site(s);
                    for (int u = 0; u < site->childCount(); ++u) {
                        const Record &d = site->child(u)->data;
                        for (const QString *f : {&d.username, &d.name, &d.email, &d.comments, &d.password})
                            if (qgbench::asciiUpperInto(*f, buffer).contains(needle)) {
                                ++hits;
                                break;
                            }
                    }
                }
                if (hits < 0)
                    std::printf("never\n");
            });
    testAccess(*window).searchEdit()->clear();
    settle(*window);

    std::vector<std::vector<const Record *>> records(kSites);
    for (int s = 0; s < kSites; ++s)
        for (int u = 0; u < window->document()->site(s)->childCount(); ++u)
            records[size_t(s)].push_back(&window->document()->site(s)->child(u)->data);
    bool ascending = true;
    compare("sort header click", "std::stable_sort", 1.3, runs * 2,
            [&] {
                window->headerClicked(NameColumn); // flips between ascending and descending
                settle(*window);
            },
            [&] {
                for (auto &list : records)
                    std::stable_sort(list.begin(), list.end(), [ascending](const Record *a, const Record *b) {
                        const int c = compareRecords(*a, *b, NameColumn, false);
                        return ascending ? c < 0 : c > 0;
                    });
                ascending = !ascending;
            });

    // Scrolling: jumping anywhere in the expanded list and painting there costs what painting
    // the top does, however many rows lie above.
    QScrollBar *bar = testAccess(*window).treeView()->verticalScrollBar();
    int step = 0;
    compare("scroll anywhere", "repaint the top", 2.0, runs * 2,
            [&] {
                for (int k = 0; k < 50; ++k) {
                    bar->setValue(int(qint64(bar->maximum()) * ((step++ * 37) % 101) / 100));
                    settle(*window);
                }
            },
            [&] {
                bar->setValue(0);
                for (int k = 0; k < 50; ++k)
                    settle(*window);
            });
    window.reset();

    std::printf("%s\n", gAbove ? "some ratios are above their limit" : "every ratio is within its limit");
    return 0;
}
