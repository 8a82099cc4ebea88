#include "ui/bandedfill.h"

#include <QBrush>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <algorithm>

namespace {
// Rows of device pixels a band takes: its blend stays under the engine's size for its pool
// (96 spans) even where every row crosses a corner.
constexpr int bandRows = 16;

// The device rows of `area` (device pixels) that the painter may draw on: within the system
// clip (a paint event's region, in device pixels) and its own clip. The columns stay.
QRect drawableRows(const QPainter& painter, const QTransform& toDevice, QRect area) {
    const auto keepRows = [&area](const QRect& within) {
        area.setTop(std::max(area.top(), within.top()));
        area.setBottom(std::min(area.bottom(), within.bottom()));
    };
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty()) {
        keepRows(system.boundingRect());
    }
    if (painter.hasClipping()) {
        keepRows(toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect());
    }
    return area;
}

// Calls `fill` once for each band of device rows that `bounds` (in the painter's coordinates)
// covers where the painter may draw, the painter clipped to the band; once, unclipped, where bands
// would not help: a repaint of a few rows (a caret's blink) fills once.
template <typename Fill>
void inBands(QPainter& painter, const QRectF& bounds, const Fill& fill) {
    const QTransform world = painter.worldTransform();
    const QTransform toDevice = painter.deviceTransform();
    if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster ||
        toDevice.type() > QTransform::TxScale || !toDevice.isInvertible()) {
        fill();
        return;
    }
    const QRect rows = drawableRows(painter, toDevice, toDevice.mapRect(bounds).toAlignedRect());
    if (rows.height() <= bandRows) {
        fill();
        return;
    }
    // The world transform under which a rectangle is one of device pixels.
    const QTransform inDevicePixels = toDevice.inverted() * world;
    for (int top = rows.top(); top <= rows.bottom(); top += bandRows) {
        painter.save();
        painter.setWorldTransform(inDevicePixels);
        painter.setClipRect(QRect(rows.left(), top, rows.width(), bandRows), Qt::IntersectClip);
        painter.setWorldTransform(world);
        fill();
        painter.restore();
    }
}
} // namespace

void fillPathInBands(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    inBands(painter, path.boundingRect(), [&] { painter.fillPath(path, brush); });
}

void fillRectInBands(QPainter& painter, const QRect& rect, const QBrush& brush) {
    inBands(painter, QRectF(rect), [&] { painter.fillRect(rect, brush); });
}
