/*
 * Measures and paints one centred row of a leading square and a text. paint() takes its left edge
 * from size(), so both must apply the same spacing rule or the row drifts off centre.
 */
#include "ui/iconlabel.h"

#include "ui/icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

QSizeF IconLabel::size() const {
    const QFontMetricsF metrics(font);
    const double textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    // The gap counts only between two present items: 11 leading, 7 spacing and 40 of text make 58,
    // a text alone 40.
    const double gap = leading > 0 && !text.isEmpty() ? spacing : 0;
    const double textHeight = text.isEmpty() ? 0 : metrics.ascent() + metrics.descent();
    return {leading + gap + textWidth, std::max(leading, textHeight)};
}

QRectF IconLabel::paint(QPainter& painter, const QRectF& rect, const QColor& colour) const {
    const QSizeF total = size();
    const double left = rect.center().x() - total.width() / 2;
    const double middle = rect.center().y();
    const QRectF leadingRect(left, middle - leading / 2, leading, leading);
    if (leading > 0 && !icon.isEmpty()) {
        painter.drawPixmap(
            leadingRect.topLeft(),
            Icons::pixmap(icon, leading, colour, painter.device()->devicePixelRatioF()));
    }
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(font);
        const double x = left + leading + (leading > 0 ? spacing : 0);
        // drawText() wants the baseline: with middle 16, ascent 12 and descent 4 the text's top is
        // 8 and its baseline 20.
        const double baseline =
            middle - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(x, baseline), text);
    }
    // Returned even when no icon was drawn, so the caller can draw its own item there.
    return leadingRect;
}
