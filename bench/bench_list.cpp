// The user list with 100,000 users in 100 sites: one keystroke in the search box (the refresh
// and what the view does to show it) against a bare loop doing the same ASCII upper-case
// substring test over the same strings; and a header click's sort against std::stable_sort of
// the same records in the same unsorted order, with nothing and with every row selected.
// Each iteration runs our side and the peer as an interleaved pair (qgbench::Pairs).
#include "model/sort.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchbar.h"
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kSites = 100;
constexpr int kUsersPerSite = 1000;

std::unique_ptr<qg::MainWindow> gWindow;

qg::MainWindow &window() {
    if (gWindow)
        return *gWindow;
    gWindow = std::make_unique<qg::MainWindow>();
    qgbench::fillUsers(*gWindow->document(), kSites, kUsersPerSite, false);
    qgbench::showForSearch(*gWindow);
    return *gWindow;
}

using qgbench::settle;

const QString kNeedles[] = {QStringLiteral("ann"), QStringLiteral("anna")};

void BM_search_keystroke(benchmark::State &state) {
    qg::MainWindow &w = window();
    qg::Document *doc = w.document();
    QString buffer;
    auto test = [&buffer](const QString &field, QStringView needle) {
        return QStringView(qgbench::asciiUpperInto(field, buffer)).indexOf(needle) >= 0;
    };
    int i = 0;
    qgbench::Pairs t;
    for (auto _ : state) {
        const QString &needle = kNeedles[i++ & 1];
        state.SetIterationTime(t.run(
            [&] {
                testAccess(w).searchEdit()->setText(needle);
                settle(w);
            },
            [&] {
                const QString upper = qg::asciiUpper(needle);
                int hits = 0;
                for (int s = 0; s < doc->siteCount(); ++s) {
                    const qg::Node *site = doc->site(s);
                    for (int u = 0; u < site->childCount(); ++u) {
                        const qg::Record &d = site->child(u)->data;
                        hits += test(d.username, upper) || test(d.name, upper) || test(d.email, upper) ||
                                test(d.comments, upper) || test(d.password, upper);
                    }
                }
                benchmark::DoNotOptimize(hits);
            }));
    }
    testAccess(w).searchEdit()->clear();
    settle(w);
    std::string line;
    qgbench::formatRatio(line, "search keystroke, 100k users", "upper-case substring loop", t.wallRatio(),
                         t.cpuRatio(), 0, 2.0);
    qgbench::keepLine("search", line);
}
BENCHMARK(BM_search_keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A header click on the name column (flipping between ascending and descending) against
// std::stable_sort of the same records. Before every pair the users are put in the order of
// another column, so both sides sort the same unsorted input rather than reverse a sorted one.
// Argument 1: every row selected first, as after Select All.
void BM_sort_headerClick(benchmark::State &state) {
    qg::MainWindow &w = window();
    qg::Document *doc = w.document();
    const bool allSelected = state.range(0) == 1;
    if (allSelected)
        w.document()->selectAllVisible();
    std::vector<std::vector<const qg::Record *>> sites(size_t(doc->siteCount()));
    bool ascending = true;
    qgbench::Pairs t;
    for (auto _ : state) {
        state.PauseTiming();
        doc->sort(qg::PasswordColumn, Qt::AscendingOrder, false);
        settle(w);
        for (int s = 0; s < doc->siteCount(); ++s) {
            auto &records = sites[size_t(s)];
            records.clear();
            for (int u = 0; u < doc->site(s)->childCount(); ++u)
                records.push_back(&doc->site(s)->child(u)->data);
        }
        state.ResumeTiming();
        state.SetIterationTime(t.run(
            [&] {
                w.headerClicked(qg::NameColumn);
                settle(w);
            },
            [&] {
                for (auto &records : sites)
                    std::stable_sort(records.begin(), records.end(),
                                     [ascending](const qg::Record *a, const qg::Record *b) {
                                         const int c = qg::compareRecords(*a, *b, qg::NameColumn, false);
                                         return ascending ? c < 0 : c > 0;
                                     });
                benchmark::DoNotOptimize(sites);
            }));
        ascending = !ascending;
    }
    if (allSelected)
        doc->clearSelection();
    settle(w);
    const std::string measure =
        std::string("header-click sort, 100k users, unsorted") + (allSelected ? ", all selected" : "");
    std::string line;
    qgbench::formatRatio(line, measure, "std::stable_sort", t.wallRatio(), t.cpuRatio(), 1.5, 1.5);
    qgbench::keepLine(measure, line);
}
BENCHMARK(BM_sort_headerClick)->ArgName("all_selected")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    qgbench::printLines();
    gWindow.reset();
    return 0;
}
