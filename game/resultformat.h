#pragma once

#include <QString>

struct TestResult;

// How the results screen writes its figures: rounded to a whole number with halves away from
// zero, plain decimal, no grouping.
namespace ResultFormat {

// 87.5 → "88", 87.4 → "87", -0.4 → "0".
QString whole(double value);
// 99.5 → "100%".
QString percent(double value);
// 15.02 → "15s".
QString seconds(double value);
// Correct, incorrect, extra and missed characters: "152/3/0/1".
QString characters(const TestResult& result);

} // namespace ResultFormat
