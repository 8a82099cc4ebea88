#include "shell/contenteffect.h"

#include "shell/imageblur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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
    // The source's own pixmap is cached until the content changes, so the glow's frames only
    // blit it.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_clip.isEmpty()) {
        painter->setClipPath(m_clip, Qt::IntersectClip);
    }
    painter->setOpacity(painter->opacity() * std::min(m_opacity, 1.0));
    if (m_scale != 1) {
        const QPointF anchor(bounds.center().x(), bounds.top());
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
    }

    if (m_blurRadius < 0.25) {
        painter->drawPixmap(offset, pixmap);
    } else {
        // Blurred at reduced resolution: the blur removes the detail that is lost.
        const double dpr = pixmap.devicePixelRatio();
        const double reduction = std::clamp(m_blurRadius / 2, 1.0, 4.0) * dpr;
        const QSize small(std::max(1, static_cast<int>(pixmap.width() / reduction)),
                          std::max(1, static_cast<int>(pixmap.height() / reduction)));
        QImage image = pixmap.toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                           .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        blurImage(image, m_blurRadius * dpr / reduction);
        painter->drawImage(QRectF(offset, QSizeF(pixmap.size()) / dpr), image);
    }
    painter->restore();
}
