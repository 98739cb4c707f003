// A big workspace end to end: 100,000 users in 100 sites opened, searched, sorted, scrolled,
// saved and exported, each against a peer doing the bare work in the same run, plus the heap the open
// document holds per user.
//
// Each operation runs a few times in interleaved pairs with its peer, the side that goes first
// alternating, and the best wall and CPU time (of all threads) of each side is kept, so a busy
// shared machine does not tilt the ratio. Both ratios are printed side by side, each against
// its limit where it has one. The last line says whether every ratio is within its limit.
//
// Two lines run whole processes: the CLI listing the users of a 1,000-user file against
// `unzip -p` of it (CPU of the child process), and the window opening the 100,000-user file up
// to its painted list against the CLI listing the same file (wall time).
#include "crypto/bcrypt.h"
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "interchange/export.h"
#include "interchange/htpasswd.h"
#include "interchange/localeformat.h"
#include "model/sort.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"

#define QG_BENCH_COUNT_HEAP
#include "benchutil.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

using namespace qg;

namespace {

constexpr int kSites = 100;
constexpr int kUsersPerSite = 1000;
constexpr int kUsers = kSites * kUsersPerSite;

int gAbove = 0;

struct Best {
    double wall = 1e300, cpu = 1e300;
    void take(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// Times op, with prepare and cleanup run untimed around it.
void timeOne(Best &best, const std::function<void()> &op)
{
    const double w0 = qgbench::wallNow(), c0 = qgbench::cpuNow();
    op();
    const double c1 = qgbench::cpuNow(), w1 = qgbench::wallNow();
    best.take(w1 - w0, c1 - c0);
}

void printLine(const char *name, const char *peerName, const Best &a, const Best &b, double cpuLimit,
               double wallLimit)
{
    std::string line;
    char times[80];
    std::snprintf(times, sizeof times, "; %.1f ms CPU against %.1f ms", a.cpu * 1e3, b.cpu * 1e3);
    if (qgbench::formatRatio(line, name, peerName, a.wall / b.wall, a.cpu / b.cpu, cpuLimit, wallLimit, times))
        ++gAbove;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Our operation against its peer in interleaved pairs. prepare runs untimed before each side.
void compare(const char *name, const char *peerName, double cpuLimit, double wallLimit, int runs,
             const std::function<void()> &ours, const std::function<void()> &peer,
             const std::function<void()> &prepare = {})
{
    Best a, b;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            if (prepare)
                prepare();
            const bool oursNow = (side == 0) == (i % 2 == 0);
            timeOne(oursNow ? a : b, oursNow ? ours : peer);
        }
    }
    printLine(name, peerName, a, b, cpuLimit, wallLimit);
}

// Runs a program to its end with its output thrown away; the CPU time it used (user and
// system, of all its threads) and the wall time, or negative ones when it could not run.
Best runProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Best used;
    const double w0 = qgbench::wallNow();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        used.take(-1, -1);
        return used;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double w1 = qgbench::wallNow();
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    used.take(w1 - w0, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu : -1);
    return used;
}

// Two processes in interleaved pairs, compared by the best CPU and wall time of each.
bool compareProcesses(const char *name, const char *peerName, double cpuLimit, double wallLimit, int runs,
                      const std::vector<std::string> &ours, const std::vector<std::string> &peer)
{
    Best a, b;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (i % 2 == 0);
            const Best r = runProcess(oursNow ? ours : peer);
            if (r.cpu < 0) {
                std::printf("%-46s could not run %s\n", name, (oursNow ? ours : peer)[0].c_str());
                ++gAbove;
                return false;
            }
            (oursNow ? a : b).take(r.wall, r.cpu);
        }
    }
    printLine(name, peerName, a, b, cpuLimit, wallLimit);
    return true;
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
        // The password here is the traditional cipher's (a serial chain), so only the wall
        // figure has a limit with it.
        compare(withPw ? "save 100k users (traditional cipher)" : "save 100k users", "zlib deflate",
                withPw ? 0 : 0.5, 0.6, runs,
                [&] {
                    if (!saveProject(file, source, pw).ok)
                        std::printf("save failed\n");
                },
                [&] { (void)qgbench::zlibDeflate(inner); });
        const PasswordPrompt prompt = [&](const PasswordRequest &) { return std::optional<QString>(pw); };
        compare(withPw ? "open 100k users (traditional cipher)" : "open 100k users", "zlib inflate",
                withPw ? 0 : 0.6, withPw ? 1.0 : 0.6, runs,
                [&] {
                    Document doc;
                    if (!loadProject(file, prompt, doc).ok() || doc.userCount() != kUsers)
                        std::printf("open failed\n");
                },
                [&] { (void)qgbench::zlibInflate(deflated, inner.size()); });
    }

    // Peak heap of saving and of opening, above what was in use before, against the inner stream.
    for (const bool open : {false, true}) {
        const long long before = qgbench::gInUse.load();
        qgbench::gPeak.store(before);
        if (open) {
            Document doc;
            (void)loadProject(plainFile, [](const PasswordRequest &) { return std::optional<QString>(); }, doc);
        } else {
            (void)saveProject(plainFile, source, QString());
        }
        const double ratio = double(qgbench::gPeak.load() - before) / double(inner.size());
        if (ratio > 1.0)
            ++gAbove;
        std::printf("%-46s %.2fx the inner stream (limit 1.0)%s\n",
                    open ? "open 100k users, peak heap" : "save 100k users, peak heap", ratio,
                    ratio > 1.0 ? "  ABOVE LIMIT" : "");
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
    compare("CSV export", "join the values", 2.0, 0, runs, [&] { (void)buildCsvExport(source, fmt); },
            [&] { (void)joinValues(false); });
    compare("HTML export", "join the values", 1.0, 0, runs, [&] { (void)buildHtmlExport(source, fmt); },
            [&] { (void)joinValues(true); });
    const Node *firstSite = source.site(0);
    compare(".htpasswd (1 site)", "bcrypt hashes alone", 1.2, 0, 1,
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
    compare("search keystroke", "upper-case substring loop", 2.0, 0, runs * 2,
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

    // Before each side the users are put in the order of another column, so the click and
    // std::stable_sort both sort the same unsorted input rather than reverse a sorted one.
    std::vector<std::vector<const Record *>> records(kSites);
    bool peerAscending = true;
    auto scramble = [&] {
        window->document()->sort(PasswordColumn, Qt::AscendingOrder, false);
        settle(*window);
        for (int s = 0; s < kSites; ++s) {
            records[size_t(s)].clear();
            for (int u = 0; u < window->document()->site(s)->childCount(); ++u)
                records[size_t(s)].push_back(&window->document()->site(s)->child(u)->data);
        }
    };
    compare("sort header click, unsorted", "std::stable_sort", 1.5, 1.5, runs * 2,
            [&] {
                window->headerClicked(NameColumn); // flips between ascending and descending
                settle(*window);
            },
            [&] {
                for (auto &list : records)
                    std::stable_sort(list.begin(), list.end(), [&](const Record *a, const Record *b) {
                        const int c = compareRecords(*a, *b, NameColumn, false);
                        return peerAscending ? c < 0 : c > 0;
                    });
                peerAscending = !peerAscending;
            },
            scramble);

    // Scrolling: jumping anywhere in the expanded list and painting there costs what painting
    // the top does, however many rows lie above.
    QScrollBar *bar = testAccess(*window).treeView()->verticalScrollBar();
    int step = 0;
    compare("scroll anywhere", "repaint the top", 2.0, 0, runs * 2,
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

    // Whole processes: the CLI and the window against their peers on the same files.
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/quillgate-cli"));
    if (!QFileInfo(cli).isExecutable()) {
        std::printf("%-46s no %s to run\n", "quillgate-cli users", qPrintable(cli));
        ++gAbove;
    } else {
        Document small;
        qgbench::fillUsers(small, 2, 500, true);
        const QString smallFile = dir.filePath(QStringLiteral("small.qgf"));
        (void)saveProject(smallFile, small, QString());
        compareProcesses("quillgate-cli users, 1k users", "unzip -p", 1.2, 0, runs * 3,
                         {cli.toStdString(), "users", smallFile.toStdString()},
                         {"/usr/bin/unzip", "-p", smallFile.toStdString()});

        // The window opens the file in this process (its own start, not the process's, is
        // counted); the CLI's side is a whole process listing the same file.
        Best a, b;
        for (int i = 0; i < runs; ++i) {
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (i % 2 == 0)) {
                    std::unique_ptr<MainWindow> w;
                    timeOne(a, [&] {
                        w = std::make_unique<MainWindow>();
                        w->resize(1100, 700);
                        w->show();
                        if (!w->files()->loadFile(plainFile))
                            std::printf("the window did not open the file\n");
                        settle(*w);
                    });
                    w.reset();
                    QApplication::processEvents();
                } else {
                    const Best r = runProcess({cli.toStdString(), "users", plainFile.toStdString()});
                    b.take(r.wall, r.cpu);
                }
            }
        }
        printLine("window start to a painted list, 100k users", "the CLI listing the file", a, b, 0, 1.5);
    }

    std::printf("%s\n", gAbove ? "some ratios are above their limit" : "every ratio is within its limit");
    return 0;
}
