#include "interchange/deployment.h"

#include "crypto/bcrypt.h"
#include "interchange/htpasswd.h"
#include "model/document.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <cstring>
#include <thread>
#include <vector>

namespace qg {

namespace {

// A longer line is no user line: its bytes are skipped, not gathered.
constexpr qsizetype kLongestLine = 64 * 1024;
constexpr qsizetype kReadChunk = 64 * 1024;

// A line that may stand for an active user: kept whole, since sync writes it back byte for byte.
struct DeployedLine {
    int number = 0;  // 1-based line number
    int ordinal = 0; // position among the lines that hold any text
    QByteArray text; // without its line end
    qsizetype colon = 0;
    QByteArrayView hash() const { return QByteArrayView(text).sliced(colon + 1); }
};

const Node *siteOf(const Node *node) {
    if (!node || node->isRoot())
        return nullptr;
    return node->isSite() ? node : node->parent();
}

struct SiteUsers {
    const Node *site = nullptr;
    QList<const Record *> active;               // the users the file should hold, in tree order
    QHash<QString, QList<int>> activeByName;    // name -> indexes into active
    QHash<QString, ExtraLine::Reason> inactive; // names of the site's other users
};

// The users the file should hold, after the same refusals as every .htpasswd write.
QString collectUsers(const Node *node, const QDate &today, SiteUsers &users) {
    users.site = siteOf(node);
    if (!users.site)
        return QStringLiteral("Please select a site or user from the site");
    if (const QString refused = htpasswdDamagedPasswordRefusal(users.site); !refused.isEmpty())
        return refused;
    for (int i = 0; i < users.site->childCount(); ++i) {
        const Record &user = users.site->child(i)->data;
        // Never written (an empty name would let anyone in), so never expected either.
        if (!isActive(user, today) || user.username.isEmpty())
            continue;
        for (QChar c : user.username)
            if (c == u'\r' || c == u'\n' || c.unicode() == 0)
                return QStringLiteral("The user name \"%1\" contains a line break or a null character, so the "
                                      ".htpasswd file cannot hold it.")
                    .arg(QString(user.username).replace(u'\r', u' ').replace(u'\n', u' '));
        users.activeByName[user.username] << int(users.active.size());
        users.active.append(&user);
    }
    for (int i = 0; i < users.site->childCount(); ++i) {
        const Record &user = users.site->child(i)->data;
        if (!users.activeByName.contains(user.username) && !users.inactive.contains(user.username))
            users.inactive.insert(user.username,
                                  user.disabled ? ExtraLine::Reason::Disabled : ExtraLine::Reason::Expired);
    }
    return {};
}

// Calls onLine(number, text, overlong) for every line of device, without its line end. The device
// is read in chunks and a line is gathered only up to kLongestLine, so memory stays small whatever
// the file holds; past kDeployedFileLimit bytes the reading stops with the refusal.
template <class OnLine> QString forEachLine(QIODevice &device, const QString &shown, OnLine onLine) {
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    QByteArray line;
    bool overlong = false;
    qint64 total = 0;
    int number = 0;
    auto finishLine = [&] {
        if (line.endsWith('\r'))
            line.chop(1);
        onLine(++number, line, overlong);
        line.resize(0); // keeps the capacity for the next line
        overlong = false;
    };
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0)
            return QStringLiteral("cannot read %1: %2").arg(shown, device.errorString());
        if (n == 0)
            break;
        total += n;
        if (total > kDeployedFileLimit)
            return deployedFileTooLargeText(shown);
        const char *p = chunk.constData();
        const char *end = p + n;
        while (p < end) {
            const char *newline = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
            const char *stop = newline ? newline : end;
            if (!overlong && line.size() + (stop - p) > kLongestLine) {
                overlong = true;
                line.resize(0);
            }
            if (!overlong)
                line.append(p, stop - p);
            if (!newline)
                break;
            finishLine();
            p = newline + 1;
        }
    }
    if (!line.isEmpty() || overlong)
        finishLine();
    return {};
}

// A name that no user of the site has is listed by name only when it reads as one: text without
// control characters. Binary junk is "not a user line" instead, and so counted, not listed.
bool readsAsName(QByteArrayView bytes, QString &name) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    name = decoder.decode(bytes);
    if (decoder.hasError() || name.isEmpty())
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Every hash form is printable ASCII without blanks.
bool readsAsHash(QByteArrayView hash) {
    return !hash.isEmpty() && std::all_of(hash.begin(), hash.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// What a deployed file holds, as far as the check needs it.
struct Reading {
    QHash<QString, QList<DeployedLine>> candidates; // active name -> its first lines, one per user of the name
    QHash<QString, int> lineCount;                  // active name -> lines naming it
    QHash<QString, int> firstDuplicate;             // active name -> its first line beyond those
    QList<ExtraLine> extra;                         // in file order
    int unlistedMalformed = 0;
    int unlistedNamed = 0;
    int textLines = 0; // lines that hold any text
    QString error;
};

Reading readDeployed(const DeployedFile &deployed, const SiteUsers &users) {
    Reading r;
    if (!deployed.error.isEmpty()) {
        r.error = deployed.error;
        return r;
    }
    if (!deployed.exists || !deployed.device)
        return r;
    int listedMalformed = 0;
    int listedNamed = 0;
    auto malformed = [&](int number) {
        if (listedMalformed < kListedMalformedLines) {
            ++listedMalformed;
            r.extra.append({number, QString(), ExtraLine::Reason::Malformed});
        } else {
            ++r.unlistedMalformed;
        }
    };
    auto named = [&](int number, const QString &name, ExtraLine::Reason reason) {
        if (listedNamed < kListedNamedLines) {
            ++listedNamed;
            r.extra.append({number, name, reason});
        } else {
            ++r.unlistedNamed;
        }
    };
    r.error = forEachLine(*deployed.device, deployed.shown, [&](int number, const QByteArray &text, bool overlong) {
        const int ordinal = r.textLines;
        if (overlong || !text.isEmpty())
            ++r.textLines;
        if (overlong) {
            malformed(number);
            return;
        }
        if (text.trimmed().isEmpty())
            return;
        // A hash text holds no colon, so the name may (the colon rule allows one).
        const qsizetype colon = text.lastIndexOf(':');
        if (colon <= 0) {
            malformed(number);
            return;
        }
        const QByteArrayView nameBytes = QByteArrayView(text).first(colon);
        QString name = QString::fromUtf8(nameBytes);
        if (const auto active = users.activeByName.constFind(name); active != users.activeByName.constEnd()) {
            // As Apache does, the first line of a name counts; a site may have several users of
            // one name, so as many first lines count as it has such users.
            const int count = ++r.lineCount[name];
            if (count <= active->size())
                r.candidates[name].append({number, ordinal, text, colon});
            else if (count == active->size() + 1)
                r.firstDuplicate.insert(name, number);
        } else if (const auto reason = users.inactive.constFind(name); reason != users.inactive.constEnd()) {
            named(number, name, *reason);
        } else if (readsAsName(nameBytes, name) && readsAsHash(QByteArrayView(text).sliced(colon + 1))) {
            named(number, name, ExtraLine::Reason::Unknown);
        } else {
            malformed(number);
        }
    });
    return r;
}

// Whether user logs in with line: the one place a user is compared with a deployed line. Runs
// on worker threads; a hash that cannot be checked is never handed to check.
// The verdicts that need no hashing: a kept password's line, a hash that cannot be checked.
std::optional<HashCheck> judgeWithoutHashing(const Record &user, const DeployedLine &line) {
    // A password kept from an imported .htpasswd is known only as its line, so that line must be
    // there byte for byte; it is never handed to the hash check.
    if (hasKeptPassword(user))
        return HashCheck{line.text == keptHtpasswdLine(user) ? HashVerdict::Matches : HashVerdict::DoesNotMatch, {}};
    if (QString reason = htpasswdHashUncheckable(line.hash()); !reason.isEmpty())
        return HashCheck{HashVerdict::CannotCheck, reason};
    return std::nullopt;
}

HashCheck judgeLine(const Record &user, const DeployedLine &line, const HashCheckFn &check) {
    if (std::optional<HashCheck> settled = judgeWithoutHashing(user, line))
        return *settled;
    return check(user.password, line.hash());
}

// The outcome for one active user.
struct UserMatch {
    const DeployedLine *kept = nullptr;   // the line that stays
    const DeployedLine *failed = nullptr; // else the first free line of the name, that did not verify
    HashCheck failure;                    // and why
};

struct Matching {
    Reading reading;
    std::vector<UserMatch> users;  // parallel to SiteUsers::active
    QHash<QString, int> usedCount; // name -> lines kept
};

// Pairs every active user with the candidate lines of the name, checks all pairs on every core
// (at the costs people deploy a check takes tens of milliseconds, and a site may have thousands
// of users), then gives each user the first free line that verifies, in tree order.
Matching match(const SiteUsers &site, const DeployedFile &deployed, const HashCheckFn &check) {
    Matching m;
    m.reading = readDeployed(deployed, site);
    m.users.resize(size_t(site.active.size()));
    if (!m.reading.error.isEmpty())
        return m;

    struct Pair {
        int user;
        const DeployedLine *line;
        HashCheck result;
    };
    std::vector<Pair> pairs;
    std::vector<std::pair<size_t, size_t>> ranges(site.active.size()); // user -> its pairs
    for (int u = 0; u < site.active.size(); ++u) {
        const size_t first = pairs.size();
        const auto lines = m.reading.candidates.constFind(site.active[u]->username);
        if (lines != m.reading.candidates.constEnd())
            for (const DeployedLine &line : *lines)
                pairs.push_back({u, &line, {}});
        ranges[size_t(u)] = {first, pairs.size()};
    }
    // The built-in check hashes a few bcrypt lines in lockstep, as the writer does, so the
    // workers take pairs a batch at a time; a stand-in check is called pair by pair.
    using CheckFunction = HashCheck (*)(const QString &, QByteArrayView);
    const CheckFunction *function = check.target<CheckFunction>();
    const size_t batch = function && *function == &checkHtpasswdHash ? size_t(BCrypt::lockstepWidth) : 1;
    std::atomic_size_t next{0};
    auto work = [&] {
        std::vector<HashCheckJob> jobs;
        std::vector<size_t> at;
        for (size_t k = next.fetch_add(batch); k < pairs.size(); k = next.fetch_add(batch)) {
            if (batch == 1) {
                pairs[k].result = judgeLine(*site.active[pairs[k].user], *pairs[k].line, check);
                continue;
            }
            jobs.clear();
            at.clear();
            for (size_t i = k; i < std::min(pairs.size(), k + batch); ++i) {
                const Record &user = *site.active[pairs[i].user];
                if (std::optional<HashCheck> settled = judgeWithoutHashing(user, *pairs[i].line)) {
                    pairs[i].result = std::move(*settled);
                } else {
                    jobs.push_back({&user.password, pairs[i].line->hash()});
                    at.push_back(i);
                }
            }
            std::vector<HashCheck> results = checkHtpasswdHashes(jobs);
            for (size_t j = 0; j < at.size(); ++j)
                pairs[at[j]].result = std::move(results[j]);
        }
    };
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), pairs.size());
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &w : workers)
        w.join();

    QSet<const DeployedLine *> used;
    for (int u = 0; u < site.active.size(); ++u) {
        UserMatch &um = m.users[size_t(u)];
        for (size_t k = ranges[size_t(u)].first; k < ranges[size_t(u)].second; ++k) {
            const Pair &p = pairs[k];
            if (used.contains(p.line))
                continue;
            if (p.result.verdict == HashVerdict::Matches) {
                um.kept = p.line;
                used.insert(p.line);
                ++m.usedCount[site.active[u]->username];
                break;
            }
            // A line that cannot be checked says more than one that plainly does not match.
            if (!um.failed ||
                (p.result.verdict == HashVerdict::CannotCheck && um.failure.verdict != HashVerdict::CannotCheck)) {
                um.failed = p.line;
                um.failure = p.result;
            }
        }
        if (um.kept)
            um.failed = nullptr;
    }
    return m;
}

} // namespace

QString deployedFileTooLargeReason() {
    return QStringLiteral("the file is larger than %1 MiB, the most that is read of a .htpasswd file")
        .arg(kDeployedFileLimit / (1024 * 1024));
}

QString deployedFileTooLargeText(const QString &shown) {
    return QStringLiteral("cannot read %1: %2").arg(shown, deployedFileTooLargeReason());
}

QString extraReasonText(ExtraLine::Reason reason) {
    switch (reason) {
    case ExtraLine::Reason::Unknown:
        return QStringLiteral("no such user");
    case ExtraLine::Reason::Disabled:
        return QStringLiteral("disabled");
    case ExtraLine::Reason::Expired:
        return QStringLiteral("expired");
    case ExtraLine::Reason::Malformed:
        return QStringLiteral("not a user line");
    }
    return {};
}

DeployedFile openDeployedFile(const QString &path, const QString &shown) {
    DeployedFile d;
    d.shown = shown;
    auto file = std::make_shared<QFile>(path);
    if (!file->exists()) {
        d.exists = false;
        return d;
    }
    if (!file->open(QIODevice::ReadOnly)) {
        d.error = QStringLiteral("cannot read %1: %2").arg(shown, file->errorString());
        return d;
    }
    // Refused before a byte is read; a pipe or a growing file is stopped by the reading instead.
    if (!file->isSequential() && file->size() > kDeployedFileLimit) {
        d.error = deployedFileTooLargeText(shown);
        return d;
    }
    d.device = std::move(file);
    return d;
}

DeployedFile deployedBytes(const QByteArray &bytes, const QString &shown, bool exists) {
    DeployedFile d;
    d.shown = shown;
    d.exists = exists;
    if (!exists)
        return d;
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    d.device = std::move(buffer);
    return d;
}

DeploymentCheck checkDeployedHtPasswd(const Node *node, const DeployedFile &deployed, const QDate &today,
                                      const HashCheckFn &check) {
    DeploymentCheck result;
    SiteUsers site;
    result.error = collectUsers(node, today, site);
    if (!result.ok())
        return result;
    const Matching m = match(site, deployed, check);
    result.error = m.reading.error;
    if (!result.ok())
        return result;
    DeploymentReport &report = result.report;

    QSet<QString> mismatched;
    for (int u = 0; u < site.active.size(); ++u) {
        const UserMatch &um = m.users[size_t(u)];
        const QString &name = site.active[u]->username;
        if (um.kept)
            continue;
        if (!um.failed)
            report.missing << name; // no line, or every line of the name went to another user
        else if (um.failure.verdict == HashVerdict::CannotCheck)
            report.unchecked.append({um.failed->number, name, um.failure.reason});
        else if (!mismatched.contains(name)) {
            mismatched.insert(name);
            report.mismatched << name;
        }
    }
    report.extra = m.reading.extra;
    report.unlistedMalformed = m.reading.unlistedMalformed;
    report.unlistedNamed = m.reading.unlistedNamed;
    QList<std::pair<int, QString>> duplicates;
    for (auto it = m.reading.firstDuplicate.cbegin(); it != m.reading.firstDuplicate.cend(); ++it)
        duplicates.append({it.value(), it.key()});
    std::sort(duplicates.begin(), duplicates.end());
    for (const auto &d : duplicates)
        report.duplicates << d.second;
    return result;
}

DeploymentCheck checkDeployedHtPasswd(const Node *node, const QByteArray &deployed, const QDate &today) {
    return checkDeployedHtPasswd(node, deployedBytes(deployed, QStringLiteral("the deployed file")), today);
}

HtPasswdSync syncHtPasswd(const Node *node, const DeployedFile &deployed, int cost, const QDate &today,
                          const HashCheckFn &check) {
    HtPasswdSync sync;
    SiteUsers site;
    sync.error = collectUsers(node, today, site);
    if (!sync.ok())
        return sync;
    const Matching m = match(site, deployed, check);
    sync.error = m.reading.error;
    if (!sync.ok())
        return sync;

    // The fresh hashes first, all in one call, so they are made in lockstep as the writer makes them.
    std::vector<const QString *> toHash;
    for (int u = 0; u < site.active.size(); ++u)
        if (!m.users[size_t(u)].kept && !hasKeptPassword(*site.active[u]))
            toHash.push_back(&site.active[u]->password);
    const std::vector<BCryptResult> hashes = BCrypt::hashPasswords(toHash, cost);
    size_t nextHash = 0;

    QHash<QString, int> replaced; // name -> lines that a fresh hash stands for
    bool fresh = false;
    bool reordered = false;
    QByteArray out;
    for (int u = 0; u < site.active.size(); ++u) {
        const Record *user = site.active[u];
        const UserMatch &um = m.users[size_t(u)];
        if (um.kept) {
            out += um.kept->text;
            reordered = reordered || um.kept->ordinal != u;
        } else {
            if (hasKeptPassword(*user)) {
                out += keptHtpasswdLine(*user);
            } else {
                const BCryptResult &hash = hashes[nextHash++];
                if (!hash.ok()) {
                    sync.error = hash.error;
                    return sync;
                }
                out += user->username.toUtf8() + ':' + hash.hash.toLatin1();
            }
            fresh = true;
            if (um.failed) {
                sync.rehashed << user->username;
                ++replaced[user->username];
            } else {
                sync.added << user->username;
            }
        }
        out += "\r\n";
    }

    // What goes, in file order: broken lines first, then names.
    QList<std::pair<int, QString>> names;
    for (const ExtraLine &line : m.reading.extra) {
        if (line.reason == ExtraLine::Reason::Malformed)
            sync.removed << QStringLiteral("line %1").arg(line.line);
        else
            names.append({line.line, line.name});
    }
    if (m.reading.unlistedMalformed > 0)
        sync.removed << QStringLiteral("%1 more lines").arg(m.reading.unlistedMalformed);
    if (m.reading.unlistedNamed > 0)
        names.append({INT_MAX, QStringLiteral("%1 more lines of users").arg(m.reading.unlistedNamed)});
    for (auto it = m.reading.lineCount.cbegin(); it != m.reading.lineCount.cend(); ++it) {
        const int unused = it.value() - m.usedCount.value(it.key());
        if (unused > replaced.value(it.key()))
            names.append({m.reading.firstDuplicate.value(it.key(), m.reading.candidates.value(it.key()).front().number),
                          QStringLiteral("duplicate ") + it.key()});
    }
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QSet<QString> listed;
    for (const auto &entry : names)
        if (!listed.contains(entry.second)) {
            listed.insert(entry.second);
            sync.removed << entry.second;
        }

    sync.bytes = out;
    // Line ends and blank lines are left alone: an upload in ASCII mode stores the server's own
    // line ends, and Apache reads either, so only the lines themselves count as a change.
    sync.changed = fresh || reordered || m.reading.textLines != site.active.size();
    return sync;
}

HtPasswdSync syncHtPasswd(const Node *node, const QByteArray &deployed, int cost, const QDate &today) {
    return syncHtPasswd(node, deployedBytes(deployed, QStringLiteral("the deployed file")), cost, today);
}

} // namespace qg
