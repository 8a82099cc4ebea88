/*
 * Fills the bubble's outline with a near-black colour that turns slightly translucent as it opens,
 * then strokes a white gradient rim that fades in over it.
 */
#include "shell/glassbody.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {
constexpr QColor fill{5, 5, 6};
constexpr double closedFillOpacity = 1.0;
constexpr double openFillOpacity = 0.84;
} // namespace

void GlassBody::paint(QPainter& painter, const QRectF& frame) const {
    const QRectF rect = frame.adjusted(0, -topOverlap, 0, 0);
    // A spring can overshoot: 1.05 counts as 1, so the fill's alpha stays between 0.84 and 1.
    const double open = std::clamp(openness, 0.0, 1.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const NotchShape body{shape.topRadius, shape.bottomRadius, true, topOverlap};
    QColor colour = fill;
    // Halfway open, 1 - 0.16 * 0.5 gives an alpha of 0.92.
    colour.setAlphaF(
        static_cast<float>(closedFillOpacity + (openFillOpacity - closedFillOpacity) * open));
    painter.fillPath(body.path(rect), colour);

    if (open > 0) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, QColor(255, 255, 255, 56));
        gradient.setColorAt(0.5, QColor(255, 255, 255, 10));
        gradient.setColorAt(1, QColor(255, 255, 255, 26));
        QPen pen(QBrush(gradient), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Multiplies the opacity already set, so a caller's own fade still applies to the rim;
        // restore() below undoes it.
        painter.setOpacity(painter.opacity() * open);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const NotchShape rim{shape.topRadius, shape.bottomRadius, false, topOverlap};
        painter.drawPath(rim.path(rect));
    }
    painter.restore();
}
