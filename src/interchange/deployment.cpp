#include "interchange/deployment.h"

#include "crypto/bcrypt.h"
#include "interchange/htpasswd.h"
#include "model/document.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qg {

namespace {

// Above this a single check would take minutes; such a line is treated as not verifying
// (and so replaced) rather than letting a planted file stall every run.
constexpr int kHighestCheckedCost = 17;

struct DeployedLine {
    int number = 0;
    QByteArray text; // without its line end
    QString name;
    QByteArray hash;
};

struct ParsedFile {
    QList<DeployedLine> lines; // user lines, in file order
    QList<ExtraLine> malformed;
};

ParsedFile parseDeployed(const QByteArray &bytes) {
    ParsedFile parsed;
    const QList<QByteArray> rows = bytes.split('\n');
    for (int i = 0; i < rows.size(); ++i) {
        QByteArray text = rows[i];
        if (text.endsWith('\r'))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue;
        // A hash text holds no colon, so the name may (the colon rule allows one).
        const qsizetype colon = text.lastIndexOf(':');
        if (colon <= 0) {
            parsed.malformed.append({i + 1, QString(), ExtraLine::Reason::Malformed});
            continue;
        }
        parsed.lines.append({i + 1, text, QString::fromUtf8(text.left(colon)), text.mid(colon + 1)});
    }
    return parsed;
}

QList<QByteArray> lineTexts(const QByteArray &bytes) {
    QList<QByteArray> texts;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            texts << line;
    }
    return texts;
}

int base64Value(char c) {
    if (c == '.')
        return 0;
    if (c == '/')
        return 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 2;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 28;
    if (c >= '0' && c <= '9')
        return c - '0' + 54;
    return -1;
}

// bcrypt's base-64 back to bytes; empty when a character is outside the alphabet.
QByteArray decodeBase64(QByteArrayView text, int size) {
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = base64Value(c);
        if (v < 0)
            return {};
        bits = (bits << 6) | quint32(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.append(char((bits >> count) & 0xff));
            if (out.size() == size)
                break;
        }
    }
    return out.size() == size ? out : QByteArray();
}

const Node *siteOf(const Node *node) {
    if (!node || node->isRoot())
        return nullptr;
    return node->isSite() ? node : node->parent();
}

// The users the file should hold, after the same refusals as every .htpasswd write.
QString activeUsers(const Node *node, const QDate &today, const Node *&site, QList<const Record *> &users) {
    site = siteOf(node);
    if (!site)
        return QStringLiteral("Please select a site or user from the site");
    if (const QString refused = htpasswdDamagedPasswordRefusal(site); !refused.isEmpty())
        return refused;
    for (int i = 0; i < site->childCount(); ++i) {
        const Record &user = site->child(i)->data;
        if (!isActive(user, today))
            continue;
        for (QChar c : user.username)
            if (c == u'\r' || c == u'\n' || c.unicode() == 0)
                return QStringLiteral("The user name \"%1\" contains a line break or a null character, so the "
                                      ".htpasswd file cannot hold it.")
                    .arg(QString(user.username).replace(u'\r', u' ').replace(u'\n', u' '));
        users.append(&user);
    }
    return {};
}

// Which deployed line each user keeps: the first unused line of that name that verifies, so
// two users of one name (when duplicates are allowed) keep a line each.
struct Matching {
    QHash<const Record *, int> kept; // user -> index into parsed.lines
    QSet<int> used;
    QHash<QString, int> lineCount;   // name -> lines naming it
    QHash<QString, int> activeCount; // name -> active users of that name
    ParsedFile parsed;
};

// Whether a deployed line (without its line end) stands for the user. A password kept from an
// imported .htpasswd is known only as its line, so that line must be there byte for byte.
bool lineStandsFor(const Record &user, QByteArrayView lineText, QByteArrayView hash) {
    if (hasKeptPassword(user))
        return lineText == keptHtpasswdLine(user);
    return bcryptVerifies(user.password, hash);
}

// Checks every (user, line of the same name) pair, on every core: at the costs people deploy a
// check takes tens of milliseconds, and a site may have thousands of users.
QSet<std::pair<int, int>> verifyingPairs(const QList<const Record *> &users, const QList<DeployedLine> &lines) {
    QHash<QString, QList<int>> linesByName;
    for (int i = 0; i < lines.size(); ++i)
        linesByName[lines[i].name] << i;
    std::vector<std::pair<int, int>> pairs;
    for (int u = 0; u < users.size(); ++u)
        for (int i : linesByName.value(users[u]->username))
            pairs.emplace_back(u, i);
    std::vector<char> verifies(pairs.size(), 0);
    std::atomic_size_t next{0};
    auto work = [&] {
        for (size_t k = next++; k < pairs.size(); k = next++)
            verifies[k] =
                lineStandsFor(*users[pairs[k].first], lines[pairs[k].second].text, lines[pairs[k].second].hash);
    };
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), pairs.size());
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &w : workers)
        w.join();
    QSet<std::pair<int, int>> result;
    for (size_t k = 0; k < pairs.size(); ++k)
        if (verifies[k])
            result.insert(pairs[k]);
    return result;
}

Matching match(const QList<const Record *> &users, const QByteArray &deployed) {
    Matching m;
    m.parsed = parseDeployed(deployed);
    for (const DeployedLine &line : m.parsed.lines)
        ++m.lineCount[line.name];
    const QSet<std::pair<int, int>> verifying = verifyingPairs(users, m.parsed.lines);
    for (int u = 0; u < users.size(); ++u) {
        const Record *user = users[u];
        ++m.activeCount[user->username];
        for (int i = 0; i < m.parsed.lines.size(); ++i) {
            if (!m.used.contains(i) && verifying.contains({u, i})) {
                m.kept.insert(user, i);
                m.used.insert(i);
                break;
            }
        }
    }
    return m;
}

} // namespace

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

bool bcryptVerifies(const QString &password, QByteArrayView hashText) {
    if (hashText.size() != kBCryptHashTextSize || hashText[0] != '$' || hashText[1] != '2' || hashText[3] != '$' ||
        hashText[6] != '$')
        return false;
    const char version = hashText[2];
    if (version != 'a' && version != 'b' && version != 'y')
        return false;
    const char c1 = hashText[4], c2 = hashText[5];
    if (c1 < '0' || c1 > '9' || c2 < '0' || c2 > '9')
        return false;
    const int cost = (c1 - '0') * 10 + (c2 - '0');
    if (cost < kBCryptMinCost || cost > kHighestCheckedCost)
        return false;
    const QByteArray salt = decodeBase64(hashText.sliced(7, 22), kBCryptSaltSize);
    if (salt.isEmpty())
        return false;
    const BCryptResult made = BCrypt::hashPassword(password, salt, cost);
    if (!made.ok())
        return false;
    // The version letters name the same algorithm for the passwords we hash; compare the rest.
    return made.hash.toLatin1().mid(7) == hashText.sliced(7);
}

DeploymentCheck checkDeployedHtPasswd(const Node *node, const QByteArray &deployed, const QDate &today) {
    DeploymentCheck check;
    const Node *site = nullptr;
    QList<const Record *> users;
    check.error = activeUsers(node, today, site, users);
    if (!check.ok())
        return check;
    const Matching m = match(users, deployed);
    DeploymentReport &report = check.report;

    for (const Record *user : users) {
        if (m.kept.contains(user))
            continue;
        if (!m.lineCount.contains(user->username))
            report.missing << user->username;
        else if (!report.mismatched.contains(user->username))
            report.mismatched << user->username;
    }
    // Inactive users of the site, to say why their line should not be there.
    QHash<QString, ExtraLine::Reason> inactive;
    for (int i = 0; i < site->childCount(); ++i) {
        const Record &user = site->child(i)->data;
        if (!m.activeCount.contains(user.username) && !inactive.contains(user.username))
            inactive.insert(user.username, user.disabled ? ExtraLine::Reason::Disabled : ExtraLine::Reason::Expired);
    }
    report.extra = m.parsed.malformed;
    for (const DeployedLine &line : m.parsed.lines) {
        if (!m.activeCount.contains(line.name))
            report.extra.append({line.number, line.name, inactive.value(line.name, ExtraLine::Reason::Unknown)});
        else if (m.lineCount.value(line.name) > m.activeCount.value(line.name) &&
                 !report.duplicates.contains(line.name))
            report.duplicates << line.name;
    }
    std::sort(report.extra.begin(), report.extra.end(),
              [](const ExtraLine &a, const ExtraLine &b) { return a.line < b.line; });
    return check;
}

HtPasswdSync syncHtPasswd(const Node *node, const QByteArray &deployed, int cost, const QDate &today) {
    HtPasswdSync sync;
    const Node *site = nullptr;
    QList<const Record *> users;
    sync.error = activeUsers(node, today, site, users);
    if (!sync.ok())
        return sync;
    const Matching m = match(users, deployed);

    QHash<QString, int> replaced; // name -> lines that a fresh hash stands for
    QByteArray out;
    for (const Record *user : users) {
        const auto kept = m.kept.constFind(user);
        if (kept != m.kept.constEnd()) {
            out += m.parsed.lines[*kept].text;
        } else {
            if (hasKeptPassword(*user)) {
                out += keptHtpasswdLine(*user);
            } else {
                const BCryptResult hash = BCrypt::hashPassword(user->password, cost);
                if (!hash.ok()) {
                    sync.error = hash.error;
                    return sync;
                }
                out += user->username.toUtf8() + ':' + hash.hash.toLatin1();
            }
            if (m.lineCount.contains(user->username)) {
                sync.rehashed << user->username;
                ++replaced[user->username];
            } else {
                sync.added << user->username;
            }
        }
        out += "\r\n";
    }
    for (const ExtraLine &line : m.parsed.malformed)
        sync.removed << QStringLiteral("line %1").arg(line.line);
    QHash<QString, int> unused;
    for (int i = 0; i < m.parsed.lines.size(); ++i)
        if (!m.used.contains(i))
            ++unused[m.parsed.lines[i].name];
    for (const DeployedLine &line : m.parsed.lines) {
        const QString &name = line.name;
        if (unused.value(name) <= replaced.value(name))
            continue;
        const QString entry = m.activeCount.contains(name) ? QStringLiteral("duplicate ") + name : name;
        if (!sync.removed.contains(entry))
            sync.removed << entry;
    }
    sync.bytes = out;
    // Line ends and blank lines are left alone: an upload in ASCII mode stores the server's own
    // line ends, and Apache reads either, so only the lines themselves count as a change.
    sync.changed = lineTexts(out) != lineTexts(deployed);
    return sync;
}

DeployedFile readDeployedFile(const QString &path, const QString &shown) {
    DeployedFile d;
    QFile file(path);
    if (!file.exists()) {
        d.exists = false;
        return d;
    }
    if (!file.open(QIODevice::ReadOnly) || (d.bytes = file.readAll(), file.error() != QFileDevice::NoError))
        d.error = QStringLiteral("cannot read %1: %2").arg(shown, file.errorString());
    return d;
}

} // namespace qg
