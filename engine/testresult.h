#pragma once

#include "engine/testmode.h"

#include <QList>
#include <QMetaType>

#include <optional>

// The record of one finished test. Nothing in it is rounded.
struct TestResult {
    double wpm = 0;         // correct characters / 5 / minutes
    double raw = 0;         // all typed characters, spaces included / 5 / minutes
    double accuracy = 0;    // percentage of keystrokes judged correct
    double consistency = 0; // steadiness of the per-second raw speed, 0 to 100
    qint64 correctChars = 0;
    qint64 incorrectChars = 0;
    qint64 extraChars = 0;
    qint64 missedChars = 0;
    double seconds = 0;
    TestMode mode;
    QList<double> wpmHistory; // one entry per sampled second
    QList<double> rawHistory;
    QList<qint64> errorHistory;

    friend bool operator==(const TestResult&, const TestResult&) = default;
};

Q_DECLARE_METATYPE(TestResult)
Q_DECLARE_METATYPE(std::optional<TestResult>)
