// The .htpasswd of a 2,000-user site: our writer (hashing on every core) against hashing the same
// passwords one after another with libxcrypt, each with a fresh salt.
#include "interchange/htpasswd.h"
#include "model/document.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <crypt.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kUsers = 2000;

// CPU seconds of every thread of the process, so the work done can be compared apart from the wait.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString passwordOf(int i)
{
    return QStringLiteral("pw-%1-Xq7!").arg(i);
}

void BM_htpasswd_ours(benchmark::State &state)
{
    qg::Document doc;
    qg::Node *site = doc.addSite(QStringLiteral("Bench"));
    for (int i = 0; i < kUsers; ++i) {
        qg::Node *user = doc.addUserNode(site);
        user->data.username = QStringLiteral("user%1").arg(i);
        user->data.password = passwordOf(i);
        user->data.neverExpires = true;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".htpasswd"));
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        qg::HtpasswdResult r = qg::exportHtPasswdFile(site, path, 4);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error));
    }
    state.counters["process_cpu_ms"] =
        benchmark::Counter((processCpuSeconds() - cpuStart) * 1000.0 / double(state.iterations()));
}
BENCHMARK(BM_htpasswd_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_htpasswd_libxcrypt_sequential(benchmark::State &state)
{
    std::vector<QByteArray> keys;
    for (int i = 0; i < kUsers; ++i)
        keys.push_back(passwordOf(i).toUtf8());
    crypt_data data{};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        for (const QByteArray &key : keys) {
            crypt_gensalt_rn("$2a$", 4, nullptr, 0, setting, sizeof setting);
            const char *out = crypt_rn(key.constData(), setting, &data, sizeof data);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["process_cpu_ms"] =
        benchmark::Counter((processCpuSeconds() - cpuStart) * 1000.0 / double(state.iterations()));
}
BENCHMARK(BM_htpasswd_libxcrypt_sequential)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Wall time is what the user waits for; the parallel writer only wins there.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
            const auto c = run.counters.find("process_cpu_ms");
            if (c != run.counters.end())
                cpu[run.run_name.function_name] = c->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_htpasswd_ours");
    const auto theirs = reporter.times.find("BM_htpasswd_libxcrypt_sequential");
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
        const double ratio = ours->second / theirs->second;
        std::printf("ratio htpasswd_ours/libxcrypt_sequential = %.2f (limit 0.35)%s\n", ratio,
                    ratio <= 0.35 ? "" : "  ABOVE LIMIT");
        // On a loaded machine the wall ratio cannot fall below 1; the work ratio shows the hashing cost.
        const double cpuOurs = reporter.cpu["BM_htpasswd_ours"], cpuTheirs = reporter.cpu["BM_htpasswd_libxcrypt_sequential"];
        if (cpuTheirs > 0)
            std::printf("ratio htpasswd_ours/libxcrypt_sequential cpu work = %.2f (no limit; wall is the goal)\n",
                        cpuOurs / cpuTheirs);
    }
    benchmark::Shutdown();
    return 0;
}
