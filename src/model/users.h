#pragma once
// The record behind every node of the document tree, site or user, and the date rules.
#include <QDate>
#include <QString>
#include <cstdint>

namespace qg {

// A date-time as a day number with the time of day as fraction; day 0 is 30 December 1899.
using DateTime = double;

DateTime dateToDateTime(const QDate &date);
QDate dateTimeToDate(DateTime value);
// Whole days: the day number of midnight of that date-time (floor for negative values too).
DateTime dateOf(DateTime value);

struct Record {
    QString username;
    QString password;
    QString name;
    QString email;
    bool disabled = false;
    bool neverExpires = false;
    DateTime expiresOn = 0;
    DateTime createdOn = 0;
    QString comments;
    bool isFolder = false;
    QString localDir;
    bool ftpSettings = false;
    QString siteAddr;
    int32_t sitePort = 0;
    QString siteUser;
    QString sitePassword;
    QString siteRemoteDir;

    // The stored bytes of a password field that did not unscramble when the record was loaded
    // (Password or sitePassword is then empty). They are written back unchanged, so the damage
    // stays visible in the file, until a password is set again (see hasDamagedPassword).
    QByteArray damagedPasswordField;
    QByteArray damagedSitePasswordField;

    // The hash text of the user's line in an imported .htpasswd, when the import kept it: the
    // user is deployed as Username ":" keptHash until a new password is set. Password then
    // holds a random secret bound to this text (see hasKeptPassword), never shown; a password
    // set since breaks the binding, so the line is no longer used.
    QString keptHash;

    bool operator==(const Record &) const = default;
};

// True when the user has an expiry date earlier than today (local clock); a user expiring
// today is valid for the whole of today.
bool isExpired(const Record &user);
bool isExpired(const Record &user, const QDate &today);
// Enabled and not expired: the users written to .htpasswd.
bool isActive(const Record &user);
bool isActive(const Record &user, const QDate &today);

// What is wrong with a user name, by the rules every way in applies (the user dialog, the
// command line, the imports): a name must not be empty, must not hold a line break or NUL (they
// would end its .htpasswd line early), and holds a colon only where the preference allows it
// (the colon separates the name from the hash).
enum class UserNameProblem { None, Empty, LineBreak, Colon };
UserNameProblem userNameProblem(const QString &name, bool allowColon);

// The password field did not unscramble when loaded and no password has been set since: the
// user has no known password and must not be published.
inline bool hasDamagedPassword(const Record &user)
{
    return !user.damagedPasswordField.isEmpty() && user.password.isEmpty();
}
// True when the user logs in with the line kept from an imported .htpasswd (Record::keptHash):
// the password field still holds the secret made for that line.
bool hasKeptPassword(const Record &user);
// The password that binds keptHash: random (32 characters from a 62-letter alphabet, so
// unguessable even where only the secret gets deployed), "-" and a check of both.
QString keptPasswordSecret(QStringView random, QStringView keptHash);
// The .htpasswd line of a user whose password is kept, without its line end.
QByteArray keptHtpasswdLine(const Record &user);
// What lists, exports and copies show in place of a kept password.
QString keptPasswordMarker();
// The password as lists and exports show it: the marker for a kept one, else the password.
inline QString shownPassword(const Record &user)
{
    return hasKeptPassword(user) ? keptPasswordMarker() : user.password;
}

// The same for a site's FTP password.
inline bool hasDamagedSitePassword(const Record &user)
{
    return !user.damagedSitePasswordField.isEmpty() && user.sitePassword.isEmpty();
}

} // namespace qg
