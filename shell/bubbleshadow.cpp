#include "shell/bubbleshadow.h"

#include "shell/imageblur.h"
#include "shell/notchshape.h"

#include <QPainter>

#include <cmath>

namespace {
// The shadow is a wide blur: a quarter of the resolution is plenty before scaling it up.
constexpr double blurScale = 0.25;
// The blurred edge reaches about three radii out.
constexpr double margin = 3 * BubbleShadow::blurRadius;
} // namespace

void BubbleShadow::prepare(const Key& key, bool forDevice) {
    if (key == m_key && !m_small.isNull()) {
        if (forDevice && m_image.isNull()) {
            scaleUp();
        }
        return;
    }
    m_key = key;
    m_small = QImage();
    m_image = QImage();
    if (key.frame.width() <= 0 || key.frame.height() <= 0 || key.devicePixelRatio <= 0) {
        return;
    }
    m_box = QSizeF(key.frame.width() + 2 * margin, key.frame.height() + 2 * margin);
    m_small = QImage(static_cast<int>(std::ceil(m_box.width() * blurScale)),
                     static_cast<int>(std::ceil(m_box.height() * blurScale)),
                     QImage::Format_ARGB32_Premultiplied);
    m_small.fill(Qt::transparent);
    {
        QPainter painter(&m_small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(blurScale, blurScale);
        const NotchShape shape{key.topRadius, key.bottomRadius, true, 0};
        painter.fillPath(shape.path(QRectF(QPointF(margin, margin), key.frame)), Qt::black);
    }
    blurImage(m_small, blurRadius * blurScale);
    if (forDevice) {
        scaleUp();
    }
}

void BubbleShadow::scaleUp() {
    const double dpr = m_key.devicePixelRatio;
    m_image = m_small.scaled(static_cast<int>(std::ceil(m_box.width() * dpr)),
                             static_cast<int>(std::ceil(m_box.height() * dpr)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_image.setDevicePixelRatio(dpr);
}

void BubbleShadow::paint(QPainter& painter, QPointF frameOrigin, double opacity) const {
    if (m_small.isNull() || opacity <= 0) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    const QPointF topLeft = frameOrigin + QPointF(-margin, offsetY - margin);
    if (!m_image.isNull()) {
        painter.drawImage(topLeft, m_image);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(topLeft, QSizeF(m_small.size()) / blurScale), m_small);
    }
    painter.restore();
}
