#include "shell/glassbody.h"

#include "shell/rasterdevice.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {
constexpr QColor fill{5, 5, 6};
constexpr double closedFillOpacity = 1.0;
constexpr double openFillOpacity = 0.84;

// Whether `transform` puts whole points on whole pixels.
bool onWholePixels(const QTransform& transform) {
    return transform.type() <= QTransform::TxScale && transform.m11() == transform.m22() &&
           transform.m11() == std::round(transform.m11()) && transform.m11() >= 1 &&
           transform.dx() == std::round(transform.dx()) &&
           transform.dy() == std::round(transform.dy());
}

// The painter's coverage of `path` (0 to 255) over the device pixels `area`, one pixel each, as
// a picture over `scratch`: filled opaque into a clear picture in source mode, a pixel takes the
// coverage for its alpha, and a source-mode fill of a solid colour is drawn span by span on this
// thread.
QImage coverageOver(const QPainterPath& path, const QTransform& toDevice, const QRect& area,
                    std::vector<std::uint32_t>& scratch) {
    scratch.assign(static_cast<std::size_t>(area.width()) * area.height(), 0);
    QImage picture(reinterpret_cast<uchar*>(scratch.data()), area.width(), area.height(),
                   static_cast<qsizetype>(area.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
    painter.fillPath(path, Qt::black);
    return picture;
}

// Fills `shape.path(rect)` in `colour` as the painter does. The painter blends a translucent
// colour over the whole body span by span, and hands the spans to its pool of threads a few dozen
// times a frame, which costs more than the blending. Where the device takes pixels straight, the
// points well inside are laid on here, and the rest of the body from the painter's own coverage,
// with the painter's own arithmetic.
void fillBody(QPainter& painter, const NotchShape& shape, const QRectF& rect,
              const QColor& colour) {
    const QPainterPath path = shape.path(rect);
    const std::optional<RasterDevice> device = RasterDevice::of(painter);
    const QRegion inside = device && painter.opacity() == 1 && onWholePixels(device->transform())
                               ? shape.wellInside(rect)
                               : QRegion();
    if (inside.isEmpty()) {
        painter.fillPath(path, colour);
        return;
    }
    // The solid colour as the paint engine premultiplies it.
    const std::uint32_t premultiplied = qPremultiply(colour.rgba64()).toArgb32();
    const QTransform& toDevice = device->transform();
    const auto scale = static_cast<int>(toDevice.m11());
    const QPoint offset(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    const auto pixels = [&](const QRect& points) {
        return QRect(points.topLeft() * scale + offset, points.size() * scale) & device->bounds();
    };
    for (const QRect& points : inside) {
        device->fill(pixels(points), premultiplied);
    }
    const QRect around = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    std::vector<std::uint32_t> scratch;
    std::vector<std::uint32_t> row;
    for (const QRect& points : QRegion(around) - inside) {
        const QRect area = pixels(points);
        if (area.isEmpty()) {
            continue;
        }
        const QImage coverage = coverageOver(path, toDevice, area, scratch);
        row.resize(static_cast<std::size_t>(area.width()));
        for (int y = 0; y < area.height(); ++y) {
            const auto* covered = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const auto alpha = static_cast<std::uint32_t>(qAlpha(covered[x]));
                row[static_cast<std::size_t>(x)] =
                    alpha == 255 ? premultiplied
                                 : RasterDevice::multiplyPixel(premultiplied, alpha);
            }
            device->blendRow(area.left(), area.top() + y, row.data(), area.width());
        }
    }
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
    fillBody(painter, body, rect, colour);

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
