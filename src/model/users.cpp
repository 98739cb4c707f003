#include "model/users.h"
#include "model/clock.h"

#include <cmath>

namespace qg {

namespace {
const QDate kEpoch(1899, 12, 30);
}

TDateTime DateToDateTime(const QDate &date) { return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0; }

QDate DateTimeToDate(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime DateOf(TDateTime value) { return std::floor(value); }

bool IsExpired(const TUsers &user, const QDate &today)
{
    return !user.NeverExpires && user.ExpiresOn < DateToDateTime(today);
}

bool IsExpired(const TUsers &user) { return IsExpired(user, Clock::Today()); }

bool IsActive(const TUsers &user, const QDate &today) { return !user.Disabled && !IsExpired(user, today); }

bool IsActive(const TUsers &user) { return IsActive(user, Clock::Today()); }

} // namespace qg
