#include "account/resultinsert.h"

#include <algorithm>
#include <cmath>

double ResultInsert::roundToHundredths(double value) {
    return std::round(value * 100) / 100;
}

ResultInsert ResultInsert::from(const TestResult& result) {
    return {
        result.mode.kindName(),
        result.mode.amount(),
        roundToHundredths(result.wpm),
        roundToHundredths(std::min(result.raw, rawCap)),
        roundToHundredths(result.accuracy),
        roundToHundredths(result.consistency),
    };
}

QJsonObject ResultInsert::toJson() const {
    return {
        {QStringLiteral("mode"), mode},         {QStringLiteral("amount"), amount},
        {QStringLiteral("wpm"), wpm},           {QStringLiteral("raw"), raw},
        {QStringLiteral("accuracy"), accuracy}, {QStringLiteral("consistency"), consistency},
    };
}
