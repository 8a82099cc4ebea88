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

void BubbleShadow::prepare(const Key& key) {
    if (key == m_key && !m_image.isNull()) {
        return;
    }
    m_key = key;
    m_image = QImage();
    if (key.frame.width() <= 0 || key.frame.height() <= 0 || key.devicePixelRatio <= 0) {
        return;
    }
    const QSizeF box(key.frame.width() + 2 * margin, key.frame.height() + 2 * margin);
    QImage small(static_cast<int>(std::ceil(box.width() * blurScale)),
                 static_cast<int>(std::ceil(box.height() * blurScale)),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(blurScale, blurScale);
        const NotchShape shape{key.topRadius, key.bottomRadius, true, 0};
        painter.fillPath(shape.path(QRectF(QPointF(margin, margin), key.frame)), Qt::black);
    }
    blurImage(small, blurRadius * blurScale);
    const double dpr = key.devicePixelRatio;
    m_image = small.scaled(static_cast<int>(std::ceil(box.width() * dpr)),
                           static_cast<int>(std::ceil(box.height() * dpr)), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

OutlineWarp BubbleShadow::warpOnto(const OutlineWarp::Outline& outline) const {
    return {{m_key.frame, m_key.topRadius, m_key.bottomRadius},
            outline,
            margin,
            OutlineWarp::Stretch::repeat};
}

void BubbleShadow::paint(QPainter& painter, QPointF frameOrigin, double opacity,
                         const OutlineWarp& warp) const {
    if (m_image.isNull() || opacity <= 0) {
        return;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    warp.draw(painter, frameOrigin + QPointF(-margin, offsetY - margin), m_image,
              QRectF(m_image.rect()), m_key.devicePixelRatio);
    painter.restore();
}
