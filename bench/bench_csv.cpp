// Reading and writing a CSV file of 100,000 users, each against Python's csv module on the
// same file in the same run. Python times itself inside one process (best of three), so its
// start-up is not counted; our side reports its best iteration the same way.
#include "interchange/csvdata.h"
#include "interchange/export.h"
#include "interchange/import.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

using namespace qg;

namespace {

// kPyRead asserts 100001 rows, these users plus the header row, so a change here must be made
// there too.
constexpr int kUsers = 100000;

struct Fixture {
    QTemporaryDir dir;
    Document doc;
    LocaleFormat fmt;
    QString csvFile;
    double pythonRead = 0;
    double pythonWrite = 0;
    // Our best times start at the largest double so that the first std::min takes the measured
    // value. One still at that value at the end tells report in main that its benchmark never ran.
    double oursRead = std::numeric_limits<double>::max();
    double oursWrite = std::numeric_limits<double>::max();
};

// Borrowed pointer to the Fixture on main's stack. The benchmark functions dereference it
// unchecked, so main sets it before running them.
Fixture *gFix = nullptr;

void buildDocument(Fixture &f)
{
    // Fixed here rather than taken from the machine's locale; csv.reader in the Python snippets
    // splits at commas by default.
    f.fmt.shortDateFormat = QStringLiteral("M/d/yyyy");
    f.fmt.listSeparator = QLatin1Char(',');
    const int perSite = 1000;
    Node *site = nullptr;
    f.doc.beginUpdate();
    for (int i = 0; i < kUsers; ++i) {
        // Users 0, 1000, 2000 and so on each start a new site, which makes 100 sites. User 0 does
        // so too, so site is set before its first use.
        if (i % perSite == 0)
            site = f.doc.addSite(QStringLiteral("Site %1").arg(i / perSite));
        Record &u = f.doc.addUserNode(site)->data;
        u.username = QStringLiteral("user%1").arg(i, 6, 10, QLatin1Char('0'));
        // The quote and the comma force quoting and escaping in each row. The multiplier scatters
        // the numbers without repeats, as 100003 is prime: user 13 gets 102947 % 100003 = 2944.
        u.password = QStringLiteral("Pw%1\"x,y").arg(i * 7919 % 100003);
        u.name = QStringLiteral("First%1 Last").arg(i % 977);
        u.email = u.username + QStringLiteral("@example.com");
        u.disabled = i % 11 == 0;
        u.neverExpires = i % 3 == 0;
        u.expiresOn = 45000 + i % 900;
        u.createdOn = 44000 + i % 700;
        // The line break inside the field means that a reader cannot find records by splitting at
        // line ends.
        u.comments = i % 5 == 0 ? QStringLiteral("note, with \"comma\"\r\nsecond line") : QString();
    }
    f.doc.endUpdate();
}

// Runs a Python snippet that prints one number of seconds.
double runPython(const QString &code, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args);
    // Waits up to five minutes. A failed start, a timeout and a non-zero exit all give 0, which
    // main takes as failure.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

// csv.reader is lazy, so list() is what makes it parse the whole file while the clock runs. A
// failed assertion exits non-zero and reaches runPython as an error.
const char *kPyRead = R"(
import csv, sys, time
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
        rows = list(csv.reader(f))
    best = min(best, time.perf_counter() - t)
assert len(rows) == 100001, len(rows)
print(best)
)";

// The rows are loaded before the clock starts. Each timing ends after the with block, so it
// includes flushing and closing the file.
const char *kPyWrite = R"(
import csv, sys, time
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    with open(sys.argv[2], 'w', newline='', encoding='utf-8-sig') as f:
        csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator='\r\n').writerows(rows)
    best = min(best, time.perf_counter() - t)
print(best)
)";

template <typename F>
double timed(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReadCsv100k(benchmark::State &state)
{
    for (auto _ : state) {
        CsvData csv;
        double t = timed([&] {
            if (!csv.loadFromFile(gFix->csvFile))
                state.SkipWithError("read failed");
        });
        // Kept in the fixture because the library may call this function several times while it
        // settles on an iteration count; the best then spans all those calls.
        gFix->oursRead = std::min(gFix->oursRead, t);
        benchmark::DoNotOptimize(csv.rows());
        if (csv.rows() != kUsers + 1 || csv.cols() != 9)
            state.SkipWithError("wrong table");
    }
    state.counters["python_s"] = gFix->pythonRead;
    state.counters["ratio"] = gFix->oursRead / gFix->pythonRead;
}

void BM_WriteCsv100k(benchmark::State &state)
{
    const QString out = gFix->dir.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        double t = timed([&] {
            if (!exportCsvFile(gFix->doc, out, gFix->fmt))
                state.SkipWithError("write failed");
        });
        gFix->oursWrite = std::min(gFix->oursWrite, t);
    }
    state.counters["python_s"] = gFix->pythonWrite;
    state.counters["ratio"] = gFix->oursWrite / gFix->pythonWrite;
}

// The whole import into a document (dates read, users made, sites sorted); no peer.
void BM_ImportCsv100k(benchmark::State &state)
{
    ImportContext ctx;
    ctx.format = gFix->fmt;
    for (auto _ : state) {
        // A new document each time keeps userCount to this import alone. Its destruction falls
        // inside the measured iteration.
        Document doc;
        if (!importCsv(doc, gFix->csvFile, ctx).ok() || doc.userCount() != kUsers)
            state.SkipWithError("import failed");
    }
}

} // namespace

BENCHMARK(BM_ReadCsv100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteCsv100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ImportCsv100k)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Fixture fix;
    gFix = &fix;
    buildDocument(fix);
    fix.csvFile = fix.dir.filePath(QStringLiteral("users.csv"));
    if (!exportCsvFile(fix.doc, fix.csvFile, fix.fmt)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    fix.pythonRead = runPython(QString::fromUtf8(kPyRead), {fix.csvFile});
    fix.pythonWrite =
        runPython(QString::fromUtf8(kPyWrite), {fix.csvFile, fix.dir.filePath(QStringLiteral("py.csv"))});
    // Stopping at zero also keeps it from becoming the divisor in the ratios below.
    if (fix.pythonRead <= 0 || fix.pythonWrite <= 0)
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int status = 0;
    // Ours at 45 ms against 60 ms gives 0.75 and leaves the status alone; a ratio above 1.0 makes
    // the process exit with 1.
    const auto report = [&status](const char *what, double ours, double python) {
        if (ours == std::numeric_limits<double>::max())
            return; // filtered out
        const double ratio = ours / python;
        std::printf("ratio %s CSV 100k users vs python csv: %.3f (ours %.1f ms, python %.1f ms; goal <= 1.0)\n",
                    what, ratio, ours * 1e3, python * 1e3);
        if (ratio > 1.0)
            status = 1;
    };
    report("read", fix.oursRead, fix.pythonRead);
    report("write", fix.oursWrite, fix.pythonWrite);
    return status;
}
