// The user list with 100,000 users in 100 sites: one keystroke in the search box (the refresh
// and what the view does to show it) against a bare loop doing the same ASCII upper-case
// substring test over the same strings; and a header click's sort against std::stable_sort of
// the same records.
#include "model/sort.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"
#include "benchutil.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kSites = 100;
constexpr int kUsersPerSite = 1000;

std::unique_ptr<qg::TFrmMain> gWindow;

qg::TFrmMain &Window() {
    if (gWindow)
        return *gWindow;
    gWindow = std::make_unique<qg::TFrmMain>();
    qgbench::FillUsers(*gWindow->Document(), kSites, kUsersPerSite, false);
    gWindow->UpdateTabs(true);
    gWindow->resize(1100, 700);
    gWindow->show();
    QApplication::processEvents();
    gWindow->ShowSearch();
    return *gWindow;
}

// What the user waits for after a keystroke: the refresh, the view's layout and one paint.
void Settle(qg::TFrmMain &w) {
    // A synchronous paint of the list lays it out first; the event loop then handles the rest.
    w.Lista->viewport()->repaint();
    QApplication::processEvents();
}

const QString kNeedles[] = {QStringLiteral("ann"), QStringLiteral("anna")};

void BM_search_keystroke(benchmark::State &state) {
    qg::TFrmMain &w = Window();
    int i = 0;
    for (auto _ : state) {
        w.EditSearchUsers->setText(kNeedles[i++ & 1]);
        Settle(w);
    }
    w.EditSearchUsers->clear();
    Settle(w);
}
BENCHMARK(BM_search_keystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_search_bareLoop(benchmark::State &state) {
    qg::TFrmMain &w = Window();
    qg::TDocument *doc = w.Document();
    QString buffer;
    int i = 0;
    auto test = [&buffer](const QString &field, QStringView needle) {
        return QStringView(qgbench::AsciiUpperInto(field, buffer)).indexOf(needle) >= 0;
    };
    for (auto _ : state) {
        const QString needle = qg::AsciiUpper(kNeedles[i++ & 1]);
        int hits = 0;
        for (int s = 0; s < doc->SiteCount(); ++s) {
            const qg::TNode *site = doc->Site(s);
            for (int u = 0; u < site->ChildCount(); ++u) {
                const qg::TUsers &d = site->Child(u)->Data;
                hits += test(d.Username, needle) || test(d.Name, needle) || test(d.Email, needle) ||
                        test(d.Comments, needle) || test(d.Password, needle);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_search_bareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_sort_headerClick(benchmark::State &state) {
    qg::TFrmMain &w = Window();
    for (auto _ : state) {
        w.ListaHeaderClick(qg::colName); // flips between ascending and descending
        Settle(w);
    }
}
BENCHMARK(BM_sort_headerClick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_sort_stableSort(benchmark::State &state) {
    qg::TFrmMain &w = Window();
    qg::TDocument *doc = w.Document();
    std::vector<std::vector<const qg::TUsers *>> sites(size_t(doc->SiteCount()));
    for (int s = 0; s < doc->SiteCount(); ++s)
        for (int u = 0; u < doc->Site(s)->ChildCount(); ++u)
            sites[size_t(s)].push_back(&doc->Site(s)->Child(u)->Data);
    bool ascending = true;
    for (auto _ : state) {
        for (auto &records : sites)
            std::stable_sort(records.begin(), records.end(), [ascending](const qg::TUsers *a, const qg::TUsers *b) {
                const int c = qg::ListaCompareNodes(*a, *b, qg::colName, false);
                return ascending ? c < 0 : c > 0;
            });
        ascending = !ascending;
        benchmark::DoNotOptimize(sites);
    }
}
BENCHMARK(BM_sort_stableSort)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration so the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatio(const RatioReporter &r, const char *ours, const char *peer, double limit) {
    const auto a = r.times.find(ours), b = r.times.find(peer);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0)
        return;
    const double ratio = a->second / b->second;
    std::printf("ratio %s/%s = %.2f (limit %.1f)%s\n", ours, peer, ratio, limit, ratio <= limit ? "" : "  ABOVE LIMIT");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_search_keystroke", "BM_search_bareLoop", 2.0);
    PrintRatio(reporter, "BM_sort_headerClick", "BM_sort_stableSort", 2.0);
    gWindow.reset();
    return 0;
}
