#pragma once

#include "engine/testresult.h"

#include <QJsonObject>
#include <QString>

// The row stored in "results" for one finished test. The backend adds the user from the token.
struct ResultInsert {
    QString mode; // "time" or "words"
    qint64 amount = 0;
    double wpm = 0;
    double raw = 0; // capped at rawCap
    double accuracy = 0;
    double consistency = 0;

    static constexpr double rawCap = 400;

    // Every speed and percentage rounded to 2 decimals, raw capped first.
    static ResultInsert from(const TestResult& result);
    QJsonObject toJson() const;

    // x·100 rounded to the nearest integer, halves away from zero, divided by 100.
    static double roundToHundredths(double value);

    friend bool operator==(const ResultInsert&, const ResultInsert&) = default;
};
