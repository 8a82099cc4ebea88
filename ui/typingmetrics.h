#pragma once

#include <QFont>

// Measured metrics of the typing text's font, computed once and copied into the views. Lengths
// are in points (Qt logical pixels).
struct TypingMetrics {
    explicit TypingMetrics(double fontSize);

    double fontSize;
    double charWidth;   // advance of "m"; every character takes one such cell
    double lineHeight;  // 1.61 × fontSize, halves away from zero
    double caretWidth;  // fontSize / 10, halves to even, at least 2
    double caretHeight; // 1.2 × fontSize, halves away from zero
    QFont font;

    // Records made for the same size describe the same font, whatever was measured.
    friend bool operator==(const TypingMetrics& a, const TypingMetrics& b) {
        return a.fontSize == b.fontSize;
    }
};
