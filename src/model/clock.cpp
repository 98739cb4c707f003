/*
 * Gives the current time from a replacement function kept in a function-local static, or from the
 * system clock when that is empty.
 */
#include "model/clock.h"

namespace qg {

namespace {
std::function<QDateTime()> &nowFunction()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime Clock::now()
{
    auto &fn = nowFunction();
    return fn ? fn() : QDateTime::currentDateTime();
}

void Clock::setNowForTesting(std::function<QDateTime()> now) { nowFunction() = std::move(now); }

} // namespace qg
