#include "shell/contenteffect.h"

#include "shell/imageblur.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The part of `bounds` (the painter's logical coordinates) that the paint under way covers: the
// region the window system asked for, or all of it when painting is not clipped.
QRegion repaintedPart(QPainter& painter, const QRect& bounds) {
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion deviceClip = engine != nullptr ? engine->systemClip() : QRegion();
    if (deviceClip.isEmpty()) {
        return bounds;
    }
    const QTransform toLogical = painter.deviceTransform().inverted();
    QRegion logical;
    for (const QRect& rect : deviceClip) {
        // A scaled device may cut a point in two: take the whole point.
        logical += toLogical.mapRect(QRectF(rect)).toAlignedRect();
    }
    return logical & bounds;
}

} // namespace

ContentEffect::ContentEffect(QObject* parent) : QGraphicsEffect(parent) {}

void ContentEffect::setAppearance(double opacity, double blurRadius, double scale) {
    if (opacity == m_opacity && blurRadius == m_blurRadius && scale == m_scale) {
        return;
    }
    m_opacity = opacity;
    m_blurRadius = blurRadius;
    m_scale = scale;
    update();
}

void ContentEffect::setClip(const QPainterPath& outline) {
    if (outline == m_clip) {
        return;
    }
    m_clip = outline;
    update();
}

void ContentEffect::draw(QPainter* painter) {
    if (m_opacity <= 0) {
        return;
    }
    auto* content = qobject_cast<QWidget*>(parent());
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_clip.isEmpty()) {
        painter->setClipPath(m_clip, Qt::IntersectClip);
    }

    if (content != nullptr && m_opacity >= 1 && m_scale == 1 && m_blurRadius < 0.25) {
        // At rest the content is drawn straight onto the bubble: nothing to compose, so no
        // copy of it is made on every frame. Only the part being repainted is drawn: a caret's
        // blink or the glow's turn must not lay out every line of text again.
        const QPoint origin = bounds.topLeft().toPoint();
        const QRegion source = repaintedPart(*painter, bounds.toAlignedRect());
        if (!source.isEmpty()) {
            content->render(painter, origin + source.boundingRect().topLeft(),
                            source.translated(-origin), QWidget::DrawChildren);
        }
        painter->restore();
        return;
    }

    painter->setOpacity(painter->opacity() * std::min(m_opacity, 1.0));
    if (m_scale != 1) {
        const QPointF anchor(bounds.center().x(), bounds.top());
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
    }

    if (m_blurRadius < 0.25 || content == nullptr) {
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, pixmap);
    } else {
        // Blurred at reduced resolution, drawn there directly: the blur removes the detail that
        // is lost.
        const double pixelsPerPoint = 1 / std::clamp(m_blurRadius / 2, 1.0, 4.0);
        const QSize small(
            std::max(1, static_cast<int>(std::ceil(bounds.width() * pixelsPerPoint))),
            std::max(1, static_cast<int>(std::ceil(bounds.height() * pixelsPerPoint))));
        // The buffer is kept from frame to frame of the appearance: a fresh one faults in every
        // page.
        if (m_reduced.size() != small) {
            m_reduced = QImage(small, QImage::Format_ARGB32_Premultiplied);
        }
        QImage& image = m_reduced;
        image.fill(Qt::transparent);
        {
            QPainter reduced(&image);
            reduced.setRenderHint(QPainter::Antialiasing);
            reduced.setRenderHint(QPainter::TextAntialiasing);
            reduced.scale(pixelsPerPoint, pixelsPerPoint);
            content->render(&reduced, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        blurImage(image, m_blurRadius * pixelsPerPoint);
        painter->drawImage(QRectF(bounds.topLeft(), QSizeF(small) / pixelsPerPoint), image);
    }
    painter->restore();
}
