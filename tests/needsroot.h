#pragma once
// Tests that need root (a second user, a mount, a server with its own PAM file) skip on a
// developer's machine. In CI (CI=true) they fail instead: a runner that lost those rights must
// not pass them silently.
#include <QByteArray>
#include <QtTest>

namespace qgtest {

inline bool runningInCi() {
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return ci == "true" || ci == "1" || ci == "yes";
}

} // namespace qgtest

// Ends the test function: QFAIL in CI, else QSKIP, with the reason given.
#define QG_SKIP_NEEDS_ROOT(reason)                                                                                     \
    do {                                                                                                               \
        if (qgtest::runningInCi())                                                                                     \
            QFAIL(reason);                                                                                             \
        QSKIP(reason);                                                                                                 \
    } while (false)
