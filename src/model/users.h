#pragma once
// The record behind every node of the document tree, site or user, and the date rules.
#include <QDate>
#include <QString>
#include <cstdint>

namespace qg {

// A date-time as a day number with the time of day as fraction; day 0 is 30 December 1899.
using TDateTime = double;

TDateTime DateToDateTime(const QDate &date);
QDate DateTimeToDate(TDateTime value);
// Whole days: the day number of midnight of that date-time (floor for negative values too).
TDateTime DateOf(TDateTime value);

struct TUsers {
    QString Username;
    QString Password;
    QString Name;
    QString Email;
    bool Disabled = false;
    bool NeverExpires = false;
    TDateTime ExpiresOn = 0;
    TDateTime CreatedOn = 0;
    QString Comments;
    bool isFolder = false;
    QString LocalDir;
    bool FTPSettings = false;
    QString SiteAddr;
    int32_t SitePort = 0;
    QString SiteUser;
    QString SitePassword;
    QString SiteRemoteDir;

    bool operator==(const TUsers &) const = default;
};

// True when the user has an expiry date earlier than today (local clock); a user expiring
// today is valid for the whole of today.
bool IsExpired(const TUsers &user);
bool IsExpired(const TUsers &user, const QDate &today);
// Enabled and not expired: the users written to .htpasswd.
bool IsActive(const TUsers &user);
bool IsActive(const TUsers &user, const QDate &today);

} // namespace qg
