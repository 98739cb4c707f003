// The .htpasswd of a 2,000-user site: our writer (hashing on every core) against hashing the same
// passwords one after another with libxcrypt, each with a fresh salt; and checking a deployed
// file of the same users against what writing it costs. Each iteration runs both sides as an
// interleaved pair.
#include "interchange/deployment.h"
#include "interchange/htpasswd.h"
#include "model/document.h"
#include "benchutil.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kUsers = 2000;
constexpr int kCost = 4;

QString passwordOf(int i)
{
    return QStringLiteral("pw-%1-Xq7!").arg(i);
}

struct Site {
    qg::Document doc;
    qg::Node *site = nullptr;
    Site()
    {
        site = doc.addSite(QStringLiteral("Bench"));
        for (int i = 0; i < kUsers; ++i) {
            qg::Node *user = doc.addUserNode(site);
            user->data.username = QStringLiteral("user%1").arg(i);
            user->data.password = passwordOf(i);
            user->data.neverExpires = true;
        }
    }
};

Site &site()
{
    static Site s;
    return s;
}

// Wall time is what the user waits for: the parallel writer wins only there, and its limit is
// of wall time; the CPU ratio shows the hashing work.
void BM_htpasswd_write(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".htpasswd"));
    std::vector<QByteArray> keys;
    for (int i = 0; i < kUsers; ++i)
        keys.push_back(passwordOf(i).toUtf8());
    crypt_data data{};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    qgbench::Pairs t;
    for (auto _ : state) {
        state.SetIterationTime(t.run(
            [&] {
                qg::HtpasswdResult r = qg::exportHtPasswdFile(site().site, path, kCost);
                if (!r.ok())
                    state.SkipWithError(qPrintable(r.error));
            },
            [&] {
                for (const QByteArray &key : keys) {
                    crypt_gensalt_rn("$2a$", kCost, nullptr, 0, setting, sizeof setting);
                    const char *out = crypt_rn(key.constData(), setting, &data, sizeof data);
                    benchmark::DoNotOptimize(out);
                }
            }));
    }
    std::string line;
    qgbench::formatRatio(line, ".htpasswd of 2k users", "libxcrypt one after another", t.wallRatio(), t.cpuRatio(),
                         0, 0.35);
    qgbench::keepLine("htpasswd write", line);
}
BENCHMARK(BM_htpasswd_write)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Checking every user's line of a deployed file hashes each password once, as writing the file
// does; the check should cost what the writer's batches cost for the same hashes.
void BM_htpasswd_verify(benchmark::State &state)
{
    qg::HtpasswdOptions options;
    options.cost = kCost;
    const QByteArray deployed = qg::buildHtPasswd(site().site, options).bytes;
    const QDate today = QDate::currentDate();
    qgbench::Pairs t;
    for (auto _ : state) {
        state.SetIterationTime(t.run(
            [&] {
                const qg::DeploymentCheck check = qg::checkDeployedHtPasswd(site().site, deployed, today);
                if (!check.ok() || !check.report.inSync())
                    state.SkipWithError("the deployed file does not check");
            },
            [&] { benchmark::DoNotOptimize(qg::buildHtPasswd(site().site, options)); }));
    }
    std::string line;
    qgbench::formatRatio(line, "verify of 2k users", "the batch writer, same hashes", t.wallRatio(), t.cpuRatio(),
                         1.1, 0);
    qgbench::keepLine("htpasswd verify", line);
}
BENCHMARK(BM_htpasswd_verify)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    qgbench::printLines();
    benchmark::Shutdown();
    return 0;
}
