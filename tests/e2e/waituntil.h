#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

// Turns the event loop until `condition` holds; false when `timeoutMs` passes first.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}
