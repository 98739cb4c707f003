#include "crypto/htpasswdhash.h"

#include "crypto/bcrypt.h"

#include <QByteArray>
#include <algorithm>
#include <apr_general.h>
#include <apr_md5.h>
#include <mutex>

namespace qg {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The alphabet of crypt's base-64: "./0-9A-Za-z".
bool isCryptChar(char c) {
    return c == '.' || c == '/' || isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBCrypt(QByteArrayView hash) {
    return hash.size() == kBCryptHashTextSize && hash.startsWith("$2") &&
           (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$' && isDigit(hash[4]) &&
           isDigit(hash[5]) && hash[6] == '$';
}

// "$5$" or "$6$", then "rounds=N$" when the number of rounds is not the default 5000.
QString shaCryptUncheckable(QByteArrayView hash) {
    QByteArrayView rest = hash.sliced(3);
    if (!rest.startsWith("rounds="))
        return {};
    rest = rest.sliced(7);
    qsizetype digits = 0;
    while (digits < rest.size() && isDigit(rest[digits]))
        ++digits;
    // More than nine digits cannot be a count crypt accepts; it is not even read as a number.
    if (digits == 0 || digits > 9 || digits == rest.size() || rest[digits] != '$')
        return QStringLiteral("the SHA-crypt hash is damaged");
    const qint64 rounds = rest.first(digits).toByteArray().toLongLong();
    if (rounds > kHighestCheckedShaCryptRounds)
        return QStringLiteral("SHA-crypt with %1 rounds is above the %2 this program checks")
            .arg(rounds)
            .arg(kHighestCheckedShaCryptRounds);
    return {};
}

// The 16 salt bytes of a bcrypt hash text, when its 22 salt characters are the very spelling
// our encoder gives them; empty otherwise (unused low bits set, a character outside the alphabet).
QByteArray canonicalBCryptSalt(QByteArrayView hash) {
    static const QByteArrayView alphabet("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QByteArrayView text = hash.sliced(7, 22);
    QByteArray salt;
    salt.reserve(kBCryptSaltSize + 1);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const qsizetype v = alphabet.indexOf(c);
        if (v < 0)
            return {};
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            salt += char((bits >> count) & 0xFF);
        }
    }
    salt.truncate(kBCryptSaltSize);
    return BCrypt::encodeBase64(salt) == text ? salt : QByteArray();
}

// Whether bcrypt keys of password are the same bytes under every "$2?$" variant: plain ASCII.
// Beyond it the "$2a$" variant may treat the key in its own way, so those go to apr-util.
bool plainBCryptKey(const QString &password) {
    if (password.isEmpty())
        return false;
    return std::all_of(password.begin(), password.end(), [](QChar c) { return c.unicode() < 0x80; });
}

void initializeApr() {
    static std::once_flag once;
    std::call_once(once, [] { apr_initialize(); });
}

} // namespace

QString htpasswdHashUncheckable(QByteArrayView hash) {
    if (isBCrypt(hash)) {
        const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
        if (cost > kHighestCheckedBCryptCost)
            return QStringLiteral("bcrypt cost %1 is above the %2 this program checks")
                .arg(cost)
                .arg(kHighestCheckedBCryptCost);
        if (cost < kBCryptMinCost)
            return QStringLiteral("bcrypt cost %1 is below the lowest, %2").arg(cost).arg(kBCryptMinCost);
        return {};
    }
    if (hash.startsWith("$apr1$") || hash.startsWith("{SHA}"))
        return {};
    if (hash.startsWith("$5$") || hash.startsWith("$6$"))
        return shaCryptUncheckable(hash);
    // Traditional crypt: two characters of salt and eleven of hash.
    if (hash.size() == 13 && std::all_of(hash.begin(), hash.end(), isCryptChar))
        return {};
    return QStringLiteral("the hash is in a form this program does not check");
}

HashCheck checkHtpasswdHash(const QString &password, QByteArrayView hash) {
    HashCheck check;
    check.reason = htpasswdHashUncheckable(hash);
    if (!check.reason.isEmpty())
        return check;
    initializeApr();
    // Our writer hashes bcrypt keys prepared its own way; the same key must verify what it wrote.
    QByteArray key = isBCrypt(hash) ? BCrypt::passwordStringPrep(password) : password.toUtf8();
    if (isBCrypt(hash) && key.endsWith('\0'))
        key.chop(1);
    const QByteArray hashText(hash.data(), hash.size()); // zero-terminated for the C library
    const apr_status_t status = apr_password_validate(key.constData(), hashText.constData());
    wipeBytes(key);
    if (status == APR_SUCCESS) {
        check.verdict = HashVerdict::Matches;
    } else if (status == APR_EMISMATCH) {
        check.verdict = HashVerdict::DoesNotMatch;
    } else {
        check.verdict = HashVerdict::CannotCheck;
        check.reason = QStringLiteral("the hash is damaged");
    }
    return check;
}

} // namespace qg

namespace qg {

std::vector<HashCheck> checkHtpasswdHashes(std::span<const HashCheckJob> jobs) {
    std::vector<HashCheck> results(jobs.size());
    // bcrypt jobs we hash ourselves, by cost: a lockstep batch shares one cost.
    struct Lockstep {
        int cost;
        std::vector<size_t> at;
        std::vector<const QString *> passwords;
        std::vector<QByteArray> salts;
    };
    std::vector<Lockstep> groups;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const HashCheckJob &job = jobs[i];
        QByteArray salt;
        if (isBCrypt(job.hash) && plainBCryptKey(*job.password) && htpasswdHashUncheckable(job.hash).isEmpty())
            salt = canonicalBCryptSalt(job.hash);
        if (salt.isEmpty()) {
            results[i] = checkHtpasswdHash(*job.password, job.hash);
            continue;
        }
        const int cost = (job.hash[4] - '0') * 10 + (job.hash[5] - '0');
        auto group = std::find_if(groups.begin(), groups.end(), [cost](const Lockstep &g) { return g.cost == cost; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Lockstep{cost, {}, {}, {}});
        group->at.push_back(i);
        group->passwords.push_back(job.password);
        group->salts.push_back(std::move(salt));
    }
    for (const Lockstep &g : groups) {
        const std::vector<BCryptResult> hashed = BCrypt::hashPasswords(g.passwords, g.salts, g.cost);
        for (size_t k = 0; k < g.at.size(); ++k) {
            const HashCheckJob &job = jobs[g.at[k]];
            if (!hashed[k].ok()) {
                results[g.at[k]] = checkHtpasswdHash(*job.password, job.hash);
                continue;
            }
            // Our text is "$2a$": the variant letter aside, cost, salt and hash must agree.
            const QByteArray ours = hashed[k].hash.toLatin1();
            const bool same = ours.size() == job.hash.size() && QByteArrayView(ours).sliced(3) == job.hash.sliced(3);
            results[g.at[k]].verdict = same ? HashVerdict::Matches : HashVerdict::DoesNotMatch;
        }
    }
    return results;
}

} // namespace qg
