#include "ui/typingmetrics.h"

#include "ui/appfont.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

TypingMetrics::TypingMetrics(double size)
    : fontSize(size)
    , charWidth(0)
    , lineHeight(std::round(1.61 * size))
    // Dividing by 10 keeps exact halves exact (0.1 × 25 would carry a representation error).
    , caretWidth(std::max(2.0, std::nearbyint(size / 10.0)))
    , caretHeight(std::round(1.2 * size))
    , font(AppFont::font(size)) {
    charWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("m"));
}
