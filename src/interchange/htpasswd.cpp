#include "interchange/htpasswd.h"

#include "model/clock.h"
#include "model/document.h"

#include <QDir>
#include <QSaveFile>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qg {

namespace {

bool BreaksLine(const QString &name)
{
    for (QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    }
    return false;
}

// The name as a message can show it, with the offending characters spelt out.
QString Printable(QString name)
{
    name.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    name.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    name.replace(QChar(0), QLatin1String("\\0"));
    return name;
}

const TNode *SiteOf(const TNode *node)
{
    if (!node || node->IsRoot())
        return nullptr;
    return node->IsSite() ? node : node->Parent();
}

} // namespace

THtPasswdResult BuildHtPasswd(const TNode *node, const THtPasswdOptions &options)
{
    THtPasswdResult result;
    const TNode *site = SiteOf(node);
    if (!site) {
        result.Error = QStringLiteral("Please select a site or user from the site");
        return result;
    }
    if (options.Cost < kBCryptMinCost || options.Cost > kBCryptMaxCost) {
        result.Error = QStringLiteral("BCrypt cost factor must be between 4..31 (%1)").arg(options.Cost);
        return result;
    }

    const QDate today = Clock::Today();
    std::vector<const TUsers *> users;
    for (int i = 0; i < site->ChildCount(); ++i) {
        const TUsers &user = site->Child(i)->Data;
        if (!IsActive(user, today))
            continue;
        // A line break in a name would smuggle extra lines (and users) into the file.
        if (BreaksLine(user.Username)) {
            result.Error = QStringLiteral("The user name \"%1\" contains a line break or a null character, so the "
                                          ".htpasswd file cannot hold it. Nothing was written.")
                               .arg(Printable(user.Username));
            return result;
        }
        users.push_back(&user);
    }

    const int total = int(users.size());
    std::vector<QByteArray> hashes(users.size());
    std::atomic_int next{0};
    std::atomic_int done{0};
    std::mutex mutex;
    std::condition_variable progressed;
    QString hashError;
    std::atomic_bool failed{false};
    auto cancelled = [&] { return options.Cancel && options.Cancel->load(); };

    // Each worker takes the next user index until none is left; slots keep the tree order.
    auto hashOne = [&]() -> bool {
        if (cancelled() || failed.load())
            return false;
        const int i = next.fetch_add(1);
        if (i >= total)
            return false;
        TBCryptResult hash = TBCrypt::HashPassword(users[size_t(i)]->Password, options.Cost);
        {
            std::lock_guard lock(mutex);
            if (!hash.ok() && hashError.isEmpty()) {
                hashError = hash.Error;
                failed = true;
            }
            hashes[size_t(i)] = hash.Hash.toLatin1();
            done.fetch_add(1);
        }
        progressed.notify_all();
        return hash.ok();
    };

    int threadCount = options.Threads > 0 ? options.Threads : int(std::thread::hardware_concurrency());
    threadCount = std::max(1, std::min(threadCount, total));
    std::vector<std::thread> workers;
    int running = 0; // helper threads still hashing, guarded by mutex
    for (int t = 1; t < threadCount; ++t) {
        try {
            {
                std::lock_guard lock(mutex);
                ++running;
            }
            workers.emplace_back([&] {
                while (hashOne()) {
                }
                {
                    std::lock_guard lock(mutex);
                    --running;
                }
                progressed.notify_all();
            });
        } catch (const std::system_error &) {
            std::lock_guard lock(mutex);
            --running; // fewer threads, same result
            break;
        }
    }
    // The caller's thread hashes too, and is the only one that reports progress.
    int reported = 0;
    while (hashOne()) {
        if (options.Progress && done.load() != reported)
            options.Progress(reported = done.load(), total);
    }
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            progressed.wait(lock);
            if (options.Progress && done.load() != reported) {
                reported = done.load();
                lock.unlock();
                options.Progress(reported, total);
                lock.lock();
            }
        }
    }
    for (std::thread &w : workers)
        w.join();
    if (options.Progress && done.load() != reported)
        options.Progress(done.load(), total);

    if (!hashError.isEmpty()) {
        result.Error = hashError;
        return result;
    }
    if (cancelled() && done.load() < total) {
        result.Cancelled = true;
        result.Error = QStringLiteral("Cancelled");
        return result;
    }

    QByteArray out;
    out.reserve(total * (kBCryptHashTextSize + 24));
    for (int i = 0; i < total; ++i) {
        out += users[size_t(i)]->Username.toUtf8();
        out += ':';
        out += hashes[size_t(i)];
        out += "\r\n";
    }
    result.Bytes = out;
    result.Lines = total;
    return result;
}

THtPasswdResult ExportHtPasswdFile(const TNode *node, const QString &aFile, const THtPasswdOptions &options)
{
    THtPasswdResult result = BuildHtPasswd(node, options);
    if (!result.ok())
        return result;

    const QString shown = QDir::toNativeSeparators(aFile);
    QSaveFile file(aFile);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = QStringLiteral("Cannot create file \"%1\". %2").arg(shown, file.errorString());
    } else if (file.write(result.Bytes) != result.Bytes.size() || !file.flush()) {
        // QSaveFile's commit misses a failure of its own buffer flush (a full disk, a size limit)
        // and would rename the cut file over the old one, so the flush is checked here.
        result.Error = QStringLiteral("Cannot write file \"%1\". %2").arg(shown, file.errorString());
        file.cancelWriting();
    } else if (!file.commit()) {
        result.Error = QStringLiteral("Cannot write file \"%1\". %2").arg(shown, file.errorString());
    }
    result.Bytes.clear();
    if (!result.ok())
        result.Lines = 0;
    return result;
}

THtPasswdResult ExportHtPasswdFile(const TNode *node, const QString &aFile, int cost)
{
    THtPasswdOptions options;
    options.Cost = cost;
    return ExportHtPasswdFile(node, aFile, options);
}

} // namespace qg
