#include "shell/glassbody.h"

#include "shell/rasterdevice.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {
constexpr QColor fill{5, 5, 6};
constexpr double closedFillOpacity = 1.0;
constexpr double openFillOpacity = 0.84;

// The part of the body, in whole points, that the outline covers whole at any pixel ratio: within
// the walls and above the bottom corners, a point inside every edge (the rasteriser places edges
// to a fraction of a pixel).
QRect insideOf(const NotchShape& body, const QRectF& rect) {
    const QRectF below(rect.left(), rect.top() + body.topExtension, rect.width(),
                       rect.height() - body.topExtension);
    const auto [top, bottom] = body.radiiIn(below.size());
    const int left = static_cast<int>(std::ceil(rect.left() + top)) + 1;
    const int right = static_cast<int>(std::floor(rect.right() - top)) - 1;
    const int first = static_cast<int>(std::ceil(rect.top())) + 1;
    const int last = static_cast<int>(std::floor(below.bottom() - bottom)) - 1;
    return {QPoint(left, first), QPoint(right - 1, last - 1)};
}

// The premultiplied pixel the painter lays down for `colour` where it covers a pixel whole.
std::uint32_t pixelOf(const QColor& colour) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter(&pixel).fillRect(QRect(0, 0, 1, 1), colour);
    return *reinterpret_cast<const std::uint32_t*>(pixel.constScanLine(0));
}

// Fills `path` (whose inside is `inside`) with `colour` as the painter fills it, pixel for pixel.
// Where the device allows, the inside, most of the body, is laid straight onto its pixels and the
// painter fills only the edges around it: it hands a fill as large as the whole body to a pool of
// threads, whose starting and waiting cost more than the blending.
void fillBody(QPainter& painter, const QPainterPath& path, const QRect& inside,
              const QColor& colour) {
    const std::optional<RasterDevice> device = RasterDevice::of(painter);
    const QRectF pixels = device ? device->transform().mapRect(QRectF(inside)) : QRectF();
    if (!device || painter.opacity() < 1 || inside.isEmpty() || pixels != QRectF(pixels.toRect())) {
        painter.fillPath(path, colour);
        return;
    }
    const QRect area = pixels.toRect() & device->bounds();
    if (!area.isEmpty()) {
        const std::uint32_t pixel = pixelOf(colour);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            device->blendPixel(area.left(), y, pixel, area.width());
        }
    }
    painter.save();
    painter.setClipRegion(QRegion(path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1)) -
                              QRegion(inside),
                          Qt::IntersectClip);
    painter.fillPath(path, colour);
    painter.restore();
}
} // namespace

void GlassBody::paint(QPainter& painter, const QRectF& frame) const {
    const QRectF rect = frame.adjusted(0, -topOverlap, 0, 0);
    const double open = std::clamp(openness, 0.0, 1.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const NotchShape body{shape.topRadius, shape.bottomRadius, true, topOverlap};
    QColor colour = fill;
    colour.setAlphaF(
        static_cast<float>(closedFillOpacity + (openFillOpacity - closedFillOpacity) * open));
    fillBody(painter, body.path(rect), insideOf(body, rect), colour);

    if (open > 0) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, QColor(255, 255, 255, 56));
        gradient.setColorAt(0.5, QColor(255, 255, 255, 10));
        gradient.setColorAt(1, QColor(255, 255, 255, 26));
        QPen pen(QBrush(gradient), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setOpacity(painter.opacity() * open);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const NotchShape rim{shape.topRadius, shape.bottomRadius, false, topOverlap};
        painter.drawPath(rim.path(rect));
    }
    painter.restore();
}
