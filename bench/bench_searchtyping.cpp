// Typing a whole search into the box over 100,000 users in 10 sites of 10,000 (the shape that
// shows per-row work in the view first), a key at a time, and clearing it again: each step
// refreshed and painted as the user sees it, against a bare loop doing the same ASCII upper-case
// substring test over the same strings for each step. Each iteration runs both as an
// interleaved pair (qgbench::Pairs). Each step also paints, which the loop does not: the wall limit
// leaves room for that.
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/searchedit.h"
#include "ui/widgets/usertreeview.h"
#include "benchutil.h"
#include "benchwindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kSites = 10;
constexpr int kUsersPerSite = 10000;
const QString kTyped = QStringLiteral("user99");

std::unique_ptr<qg::MainWindow> gWindow;

qg::MainWindow &window() {
    if (gWindow)
        return *gWindow;
    gWindow = std::make_unique<qg::MainWindow>();
    qg::Document *doc = gWindow->document();
    doc->beginUpdate();
    doc->clear();
    for (int s = 0; s < kSites; ++s) {
        qg::Node *site = doc->addSite(QStringLiteral("S%1").arg(s));
        for (int u = 0; u < kUsersPerSite; ++u) {
            qg::Record &d = doc->addUserNode(site)->data;
            d.username = QStringLiteral("user%1").arg(u);
            d.neverExpires = true;
        }
        doc->setExpanded(site, true);
    }
    doc->endUpdate();
    qgbench::showForSearch(*gWindow);
    return *gWindow;
}

using qgbench::settle;

void BM_search_typeAndClear(benchmark::State &state) {
    qg::MainWindow &w = window();
    qg::Document *doc = w.document();
    QString buffer;
    auto matches = [&buffer](const QString &field, QStringView needle) {
        return QStringView(qgbench::asciiUpperInto(field, buffer)).indexOf(needle) >= 0;
    };
    qgbench::Pairs t;
    for (auto _ : state) {
        state.SetIterationTime(t.run(
            [&] {
                for (qsizetype n = 1; n <= kTyped.size(); ++n) {
                    testAccess(w).searchEdit()->setText(kTyped.left(n));
                    settle(w);
                }
                testAccess(w).searchEdit()->clear();
                settle(w);
            },
            [&] {
                int hits = 0;
                for (qsizetype n = 1; n <= kTyped.size() + 1; ++n) {
                    // The last step stands for the clear: every user passes an empty needle.
                    const QString needle = n <= kTyped.size() ? kTyped.left(n).toUpper() : QString();
                    for (int s = 0; s < doc->siteCount(); ++s) {
                        const qg::Node *site = doc->site(s);
                        for (int u = 0; u < site->childCount(); ++u) {
                            const qg::Record &d = site->child(u)->data;
                            hits += matches(d.username, needle) || matches(d.name, needle) ||
                                    matches(d.email, needle) || matches(d.comments, needle) ||
                                    matches(d.password, needle);
                        }
                    }
                }
                benchmark::DoNotOptimize(hits);
            }));
    }
    std::string line;
    qgbench::formatRatio(line, "type \"user99\" and clear, 10 x 10k users", "upper-case substring loop",
                         t.wallRatio(), t.cpuRatio(), 0, 3.0);
    qgbench::keepLine("type and clear", line);
}
BENCHMARK(BM_search_typeAndClear)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
