#pragma once
// The program's notion of "today", replaceable by tests so expiry can be checked on any day.
#include <QDate>
#include <QDateTime>
#include <functional>

namespace qg {

class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Tests pin the clock; an empty function restores the system clock.
    static void setNowForTesting(std::function<QDateTime()> now);
};

} // namespace qg
