/*
 * Builds the .htpasswd of one site and puts it in place on disk. Everything that could refuse the
 * job is checked first, so no hashing time is spent on a file that cannot be written. The
 * passwords are then hashed by the calling thread and helper threads, which claim batches from an
 * atomic counter and store results in slots fixed beforehand, so the lines keep the tree order
 * whichever thread finishes first. A mutex guards the error text and the count of running helpers,
 * and a condition variable wakes the caller to report progress. Lines are joined only after the
 * helpers have ended without error or cancellation.
 */
#include "interchange/htpasswd.h"

#include "model/clock.h"
#include "model/document.h"

#include "file/replacefile.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace qg {

namespace {

// A null character counts as a break too; callers refuse the text rather than strip it, since a
// changed name would be a different login.
bool breaksLine(const QString &name)
{
    for (QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    }
    return false;
}

// The name as a message can show it, with the offending characters spelt out.
QString printable(QString name)
{
    name.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    name.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    name.replace(QChar(0), QLatin1String("\\0"));
    return name;
}

// Accepts a site or one of its users, and gives null for no node or the root. What is neither root
// nor site is taken for a user, whose parent is the site.
const Node *siteOf(const Node *node)
{
    if (!node || node->isRoot())
        return nullptr;
    return node->isSite() ? node : node->parent();
}

} // namespace

// Looks at each user of the site, active or not. An empty answer means no objection, but it is
// also the answer when there is no site, so callers have to test for that themselves.
QString htpasswdDamagedPasswordRefusal(const Node *node)
{
    const Node *site = siteOf(node);
    if (!site)
        return QString();
    // A password that did not load is unknown: publishing the user would publish a made-up
    // login, and leaving them out would lock them out without a word.
    QStringList damaged;
    for (int i = 0; i < site->childCount(); ++i)
        if (hasDamagedPassword(site->child(i)->data))
            damaged << QStringLiteral("\"%1\"").arg(printable(site->child(i)->data.username));
    if (damaged.isEmpty())
        return QString();
    const bool one = damaged.size() == 1;
    // The three texts go in through one arg call, so a user or site name that itself contains %2
    // is not filled in again.
    return QStringLiteral("The password of %1 of site \"%2\" could not be read from the project file. Set a new "
                          "password for %3 first. Nothing was written.")
        .arg(one ? QStringLiteral("user ") + damaged.front()
                 : QStringLiteral("users ") + damaged.join(QLatin1String(", ")),
             site->data.name, one ? QStringLiteral("this user") : QStringLiteral("these users"));
}

HtpasswdResult buildHtPasswd(const Node *node, const HtpasswdOptions &options)
{
    HtpasswdResult result;
    const Node *site = siteOf(node);
    if (!site) {
        result.error = QStringLiteral("Please select a site or user from the site");
        return result;
    }
    if (options.cost < kBCryptMinCost || options.cost > kBCryptMaxCost) {
        result.error = QStringLiteral("BCrypt cost factor must be between 4..31 (%1)").arg(options.cost);
        return result;
    }

    if (const QString refused = htpasswdDamagedPasswordRefusal(site); !refused.isEmpty()) {
        result.error = refused;
        return result;
    }

    const QDate today = Clock::today();
    // Points into the document, and the helpers read passwords through these pointers, so the
    // document must stay unchanged until this call returns, also from within the progress
    // callback.
    std::vector<const Record *> users;
    for (int i = 0; i < site->childCount(); ++i) {
        const Record &user = site->child(i)->data;
        // A line with an empty name lets in anyone who sends an empty user name.
        if (!isActive(user, today) || user.username.isEmpty())
            continue;
        // A line break in a name would smuggle extra lines (and users) into the file.
        if (breaksLine(user.username)) {
            result.error = QStringLiteral("The user name \"%1\" contains a line break or a null character, so the "
                                          ".htpasswd file cannot hold it. Nothing was written.")
                               .arg(printable(user.username));
            return result;
        }
        // The kept hash is copied into the file without hashing, so a break in it would start a
        // new line just as one in a name would.
        if (hasKeptPassword(user) && breaksLine(user.keptHash)) {
            result.error = QStringLiteral("The password line kept for user \"%1\" contains a line break or a null "
                                          "character. Set a new password for this user first. Nothing was written.")
                               .arg(printable(user.username));
            return result;
        }
        users.push_back(&user);
    }

    // A user whose line was kept from an imported file is written as that line; only the
    // others are hashed.
    std::vector<size_t> pending;
    // Holds indexes into users. With A kept and B and C not, it becomes 1 and 2, total is 2, and
    // the first claimed password belongs to users[1].
    for (size_t i = 0; i < users.size(); ++i)
        if (!hasKeptPassword(*users[i]))
            pending.push_back(i);
    const int total = int(pending.size());
    // Sized in full before the threads start, so each can write its own slots without the vector
    // moving; slots of kept users stay empty.
    std::vector<QByteArray> hashes(users.size());
    std::atomic_int next{0};
    std::atomic_int done{0};
    std::mutex mutex;
    std::condition_variable progressed;
    QString hashError;
    std::atomic_bool failed{false};
    auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    // Each worker takes the next few users until none are left, and hashes them in lockstep;
    // slots keep the tree order.
    auto hashOne = [&]() -> bool {
        // Checked between batches only: a batch already being hashed is finished first. False
        // tells the calling loop to stop, whether from cancel, failure or lack of work.
        if (cancelled() || failed.load())
            return false;
        constexpr int width = BCrypt::lockstepWidth;
        // The atomic add hands each range to one thread. Were width 4 and total 10, claims would
        // start at 0, 4 and 8, the last with a count of 2; the next gets 12 and stops.
        const int first = next.fetch_add(width);
        if (first >= total)
            return false;
        const int count = std::min(width, total - first);
        const QString *passwords[width];
        for (int k = 0; k < count; ++k)
            passwords[k] = &users[pending[size_t(first + k)]]->password;
        // The slow part runs outside the mutex, or the threads would hash one after another.
        const std::vector<BCryptResult> batch =
            BCrypt::hashPasswords(std::span<const QString *const>(passwords, size_t(count)), options.cost);
        bool ok = true;
        {
            // The first error is the one kept, and setting failed makes the other threads stop at
            // their next claim. Raising done under the lock also means the waiting caller cannot
            // miss it between its check and its wait.
            std::lock_guard lock(mutex);
            for (int k = 0; k < count; ++k) {
                const BCryptResult &hash = batch[size_t(k)];
                if (!hash.ok() && hashError.isEmpty()) {
                    hashError = hash.error;
                    failed = true;
                }
                ok = ok && hash.ok();
                hashes[pending[size_t(first + k)]] = hash.hash.toLatin1();
            }
            done.fetch_add(count);
        }
        progressed.notify_all();
        return ok;
    };

    int threadCount = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    // At least one thread remains, also when hardware_concurrency returns 0 or no password needs
    // hashing; in the latter case the first claim ends the loop at once.
    threadCount = std::max(1, std::min(threadCount, total));
    std::vector<std::thread> workers;
    int running = 0; // helper threads still hashing, guarded by mutex
    // Starts at 1 because the calling thread is one of the workers.
    for (int t = 1; t < threadCount; ++t) {
        try {
            {
                // Counted before the thread starts, so the helper's own decrement cannot come
                // first. The lock is released again before the thread is made, which lets the
                // catch block take it when the start fails.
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
        if (options.progress && done.load() != reported)
            options.progress(reported = done.load(), total);
    }
    {
        // Out of passwords to claim, the caller waits for batches still being hashed by helpers
        // and goes on reporting.
        std::unique_lock lock(mutex);
        while (running > 0) {
            progressed.wait(lock);
            if (options.progress && done.load() != reported) {
                reported = done.load();
                // The callback runs without the mutex, so a slow one does not hold up helpers that
                // want to store their results.
                lock.unlock();
                options.progress(reported, total);
                lock.lock();
            }
        }
    }
    // A helper that has lowered running may still be inside notify_all on a condition variable
    // that lives in this function, so the threads must be joined before it returns.
    for (std::thread &w : workers)
        w.join();
    if (options.progress && done.load() != reported)
        options.progress(done.load(), total);

    // After the joins no other thread is left, so hashError and hashes are read without the lock.
    if (!hashError.isEmpty()) {
        result.error = hashError;
        return result;
    }
    // A cancel that arrives when the last password is already hashed changes nothing: done equals
    // total and the finished file is returned.
    if (cancelled() && done.load() < total) {
        result.cancelled = true;
        result.error = QStringLiteral("Cancelled");
        return result;
    }

    QByteArray out;
    out.reserve(qsizetype(users.size()) * (kBCryptHashTextSize + 24));
    for (size_t i = 0; i < users.size(); ++i) {
        // The test must be the same one that filled pending; a user who is neither kept nor
        // pending would get a line with an empty hash.
        if (hasKeptPassword(*users[i])) {
            out += keptHtpasswdLine(*users[i]);
        } else {
            out += users[i]->username.toUtf8();
            out += ':';
            out += hashes[i];
        }
        out += "\r\n";
    }
    result.bytes = out;
    // Counts kept lines as well as hashed ones. A site without active users yields no bytes and 0
    // lines, which is a success here.
    result.lines = int(users.size());
    return result;
}

QString htPasswdLinkRefusal(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link; the .htpasswd was not written. Point the site at the real "
                          "folder instead.")
        .arg(path);
}

HtpasswdResult exportHtPasswdFile(const Node *node, const QString &path, const HtpasswdOptions &options)
{
    // Built in full first: on a refusal, hash error or cancel the existing file is not touched.
    HtpasswdResult result = buildHtPasswd(node, options);
    if (!result.ok())
        return result;

    const QString shown = QDir::toNativeSeparators(path);
    const ReplaceFileResult written = replaceFileNotLink(path, result.bytes, NewFileAccess::Default);
    // A refused link is tested first because it has its own message; other failures are worded by
    // whether the file had been created.
    if (written.refusedLink)
        result.error = htPasswdLinkRefusal(shown);
    else if (!written.ok)
        result.error = QStringLiteral("Cannot %1 file \"%2\". %3")
                           .arg(written.created ? QLatin1String("write") : QLatin1String("create"), shown, written.error);
    // The bytes are dropped on success too, so callers of this function learn the line count, not
    // the content.
    result.bytes.clear();
    if (!result.ok())
        result.lines = 0;
    return result;
}

HtpasswdResult exportHtPasswdFile(const Node *node, const QString &path, int cost)
{
    HtpasswdOptions options;
    options.cost = cost;
    return exportHtPasswdFile(node, path, options);
}

} // namespace qg
