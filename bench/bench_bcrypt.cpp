// bcrypt at cost 4 on one core against libxcrypt's crypt_rn for the same password and salt: the
// cost per hash of a batch hashed in lockstep (as a .htpasswd is written), and a lone hash.
#include "crypto/bcrypt.h"

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdio>
#include <map>
#include <vector>
#include <string>

namespace {

const QByteArray kSalt = QByteArray::fromHex("71d79f8218a39259a7a29aabb2dbafc3");
const QString kPassword = QStringLiteral("correct horse battery staple");

void BM_bcrypt_ours(benchmark::State &state)
{
    for (auto _ : state) {
        qg::BCryptResult r = qg::BCrypt::hashPassword(kPassword, kSalt, 4);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_bcrypt_ours)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A batch of the given size through hashPasswords; the time is per hash.
void BM_bcrypt_ours_batch(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<QString> passwords;
    std::vector<QByteArray> salts;
    for (int i = 0; i < n; ++i) {
        passwords.push_back(kPassword + QString::number(i));
        salts.push_back(kSalt);
    }
    std::vector<const QString *> refs;
    for (const QString &p : passwords)
        refs.push_back(&p);
    for (auto _ : state) {
        std::vector<qg::BCryptResult> r = qg::BCrypt::hashPasswords(refs, salts, 4);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_bcrypt_ours_batch)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_bcrypt_libxcrypt(benchmark::State &state)
{
    const QByteArray setting = "$2a$04$" + qg::BCrypt::encodeBase64(kSalt);
    const QByteArray key = kPassword.toUtf8();
    crypt_data data{};
    for (auto _ : state) {
        const char *out = crypt_rn(key.constData(), setting.constData(), &data, sizeof data);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_bcrypt_libxcrypt)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps each benchmark's CPU time per iteration (the machine is shared, wall time is noisy) so the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto theirs = reporter.times.find("BM_bcrypt_libxcrypt");
    auto ratioLine = [&](const char *name, const char *label, double perHashDivisor, double limit) {
        const auto ours = reporter.times.find(name);
        if (ours == reporter.times.end() || theirs == reporter.times.end() || theirs->second <= 0)
            return;
        const double ratio = ours->second / perHashDivisor / theirs->second;
        std::printf("ratio bcrypt %s/libxcrypt = %.2f (limit %.2f)%s\n", label, ratio, limit,
                    ratio <= limit ? "" : "  ABOVE LIMIT");
    };
    // The cost per hash on one core is that of a batch, the way a .htpasswd is hashed. A lone hash is one serial chain of dependent S-box loads in any
    // implementation; it is shown, but only kept from getting slower than libxcrypt's.
    ratioLine("BM_bcrypt_ours_batch/4", "per hash in a batch of 4 on one core", 4, 0.75);
    ratioLine("BM_bcrypt_ours", "lone hash", 1, 1.0);
    benchmark::Shutdown();
    return 0;
}
