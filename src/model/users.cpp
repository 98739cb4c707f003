/*
 * Turns calendar dates into day numbers and back, decides from them whether a user has expired or
 * is active, and tests user names. The rest ties a random secret in the password field to a kept
 * hash: keptPasswordSecret joins the random part, a dash and a check, and hasKeptPassword
 * recomputes that check to see whether password and hash still belong together. The overloads
 * without a date take today from Clock.
 */
#include "model/users.h"
#include "model/clock.h"

#include <QCryptographicHash>
#include <cmath>

namespace qg {

namespace {
const QDate kEpoch(1899, 12, 30);
}

DateTime dateToDateTime(const QDate &date) { return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0; }

QDate dateTimeToDate(DateTime value)
{
    // A NaN, an infinity or a huge value would make the cast to qint64 undefined; the limit is
    // roughly 8,200 years either side of the epoch.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

DateTime dateOf(DateTime value) { return std::floor(value); }

bool isExpired(const Record &user, const QDate &today)
{
    // Strictly earlier than midnight: with today at 45000, an expiry of 44999.9 has passed and one
    // of 45000.0 has not.
    return !user.neverExpires && user.expiresOn < dateToDateTime(today);
}

bool isExpired(const Record &user) { return isExpired(user, Clock::today()); }

bool isActive(const Record &user, const QDate &today) { return !user.disabled && !isExpired(user, today); }

bool isActive(const Record &user) { return isActive(user, Clock::today()); }

UserNameProblem userNameProblem(const QString &name, bool allowColon)
{
    if (name.isEmpty())
        return UserNameProblem::Empty;
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        return UserNameProblem::LineBreak;
    if (!allowColon && name.contains(u':'))
        return UserNameProblem::Colon;
    return UserNameProblem::None;
}

namespace {
constexpr qsizetype kKeptRandomLength = 32;
constexpr qsizetype kKeptCheckLength = 16;

// Ties the secret to the hash text: a password typed since, or a hash edited where the notes
// show it, no longer matches, and the kept line is dropped.
QString keptCheck(QStringView random, QStringView keptHash)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData("quillgate kept password\n");
    h.addData(random.toUtf8());
    h.addData("\n");
    h.addData(keptHash.toUtf8());
    return QString::fromLatin1(h.result().toHex().left(kKeptCheckLength));
}
} // namespace

QString keptPasswordSecret(QStringView random, QStringView keptHash)
{
    return random.toString() + QLatin1Char('-') + keptCheck(random, keptHash);
}

bool hasKeptPassword(const Record &user)
{
    // The kept form is 32 + 1 + 16 = 49 characters; testing the size first keeps at() and sliced()
    // within bounds.
    const QString &p = user.password;
    if (user.keptHash.isEmpty() || p.size() != kKeptRandomLength + 1 + kKeptCheckLength ||
        p.at(kKeptRandomLength) != QLatin1Char('-'))
        return false;
    const QStringView random = QStringView(p).left(kKeptRandomLength);
    return QStringView(p).sliced(kKeptRandomLength + 1) == keptCheck(random, user.keptHash);
}

QByteArray keptHtpasswdLine(const Record &user) { return (user.username + QLatin1Char(':') + user.keptHash).toUtf8(); }

QString keptPasswordMarker() { return QStringLiteral("(kept from .htpasswd)"); }

} // namespace qg
