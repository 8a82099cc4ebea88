#include "game/resultformat.h"

#include "engine/testresult.h"

#include <cmath>
#include <limits>

namespace ResultFormat {

QString whole(double value) {
    // A value that is not a number, or beyond any count, cannot come from a real test; show 0
    // rather than whatever a failed conversion would give.
    constexpr double limit = static_cast<double>(std::numeric_limits<qint64>::max() / 2);
    if (!std::isfinite(value) || std::abs(value) > limit) {
        return QStringLiteral("0");
    }
    // llround rounds halves away from zero and yields an integer, so -0.4 prints "0", not "-0".
    return QString::number(static_cast<qint64>(std::llround(value)));
}

QString percent(double value) {
    return whole(value) + QLatin1Char('%');
}

QString seconds(double value) {
    return whole(value) + QLatin1Char('s');
}

QString characters(const TestResult& result) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(result.correctChars)
        .arg(result.incorrectChars)
        .arg(result.extraChars)
        .arg(result.missedChars);
}

} // namespace ResultFormat
