#include "model/users.h"
#include "model/clock.h"

#include <cmath>

namespace qg {

namespace {
const QDate kEpoch(1899, 12, 30);
}

DateTime dateToDateTime(const QDate &date) { return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0; }

QDate dateTimeToDate(DateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

DateTime dateOf(DateTime value) { return std::floor(value); }

bool isExpired(const Record &user, const QDate &today)
{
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

} // namespace qg
