// bcrypt at cost 4 on one core against libxcrypt's crypt_rn for the same passwords and salt: the
// cost per hash of a batch hashed in lockstep (as a .htpasswd is written), and a lone hash. Each
// iteration hashes our side and libxcrypt's as an interleaved pair.
#include "crypto/bcrypt.h"
#include "benchutil.h"

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const QByteArray kSalt = QByteArray::fromHex("71d79f8218a39259a7a29aabb2dbafc3");
const QString kPassword = QStringLiteral("correct horse battery staple");

// 0: a lone hash through hashPassword; n > 0: a batch of n through hashPasswords.
void BM_bcrypt(benchmark::State &state)
{
    const int batch = int(state.range(0));
    const int n = std::max(batch, 1);
    std::vector<QString> passwords;
    std::vector<QByteArray> salts, keys;
    for (int i = 0; i < n; ++i) {
        passwords.push_back(batch ? kPassword + QString::number(i) : kPassword);
        salts.push_back(kSalt);
        keys.push_back(passwords.back().toUtf8());
    }
    std::vector<const QString *> refs;
    for (const QString &p : passwords)
        refs.push_back(&p);
    const QByteArray setting = "$2a$04$" + qg::BCrypt::encodeBase64(kSalt);
    crypt_data data{};
    qgbench::Pairs t;
    for (auto _ : state) {
        state.SetIterationTime(t.run(
            [&] {
                if (batch) {
                    std::vector<qg::BCryptResult> r = qg::BCrypt::hashPasswords(refs, salts, 4);
                    benchmark::DoNotOptimize(r);
                } else {
                    qg::BCryptResult r = qg::BCrypt::hashPassword(kPassword, kSalt, 4);
                    benchmark::DoNotOptimize(r);
                }
            },
            [&] {
                for (const QByteArray &key : keys) {
                    const char *out = crypt_rn(key.constData(), setting.constData(), &data, sizeof data);
                    benchmark::DoNotOptimize(out);
                }
            }));
    }
    // The cost per hash on one core is that of a batch, the way a .htpasswd is hashed. A lone
    // hash is one serial chain of dependent S-box loads in any implementation; it is shown, but
    // only kept from getting slower than libxcrypt's.
    const double limit = batch == 4 ? 0.75 : batch == 0 ? 1.0 : 0;
    const std::string measure =
        batch ? "bcrypt per hash, batch of " + std::to_string(batch) + " on one core" : std::string("bcrypt lone hash");
    std::string line;
    qgbench::formatRatio(line, measure, "libxcrypt crypt_rn", t.wallRatio(), t.cpuRatio(), limit, 0);
    qgbench::keepLine(measure, line);
    state.counters["cpu_ratio"] = t.cpuRatio();
}
BENCHMARK(BM_bcrypt)->ArgName("batch")->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    qgbench::printLines();
    benchmark::Shutdown();
    return 0;
}
