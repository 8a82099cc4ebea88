#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// A row of a leading item (a symbol, or something the caller draws) and a text, centred
// vertically. Shared by the buttons and links.
struct IconLabel {
    QString icon; // symbol name; empty when the caller draws the leading item or there is none
    double leading = 0; // edge length of the leading square; 0 for no leading item
    QString text;
    QFont font;
    double spacing = 0; // between the leading item and the text

    QSizeF size() const;

    // Paints the row centred in `rect` and returns the leading item's square.
    QRectF paint(QPainter& painter, const QRectF& rect, const QColor& colour) const;
};
