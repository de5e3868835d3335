#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Lets the event loop run until the condition holds or the time is up; returns the
// condition's last value (for GoogleTest checks, which QTRY_* macros do not reach).
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
