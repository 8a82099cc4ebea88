#include "shell/bubbleshadow.h"

#include "shell/imageblur.h"
#include "shell/notchshape.h"
#include "shell/rasterdevice.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {
// The shadow is a wide blur: a quarter of the resolution is plenty before scaling it up.
constexpr double blurScale = 0.25;
constexpr double margin = BubbleShadow::reach;
} // namespace

void BubbleShadow::prepare(const Key& key) {
    if (key == m_key && !m_alpha.isNull()) {
        return;
    }
    m_key = key;
    m_alpha = QImage();
    m_sameRowAs.clear();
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
    m_alpha = small
                  .scaled(static_cast<int>(std::ceil(box.width() * dpr)),
                          static_cast<int>(std::ceil(box.height() * dpr)), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_Alpha8);
    const auto rowBytes = static_cast<std::size_t>(m_alpha.width());
    m_sameRowAs.resize(static_cast<std::size_t>(m_alpha.height()));
    for (int y = 0; y < m_alpha.height(); ++y) {
        const bool same = y > 0 && std::memcmp(m_alpha.constScanLine(y),
                                               m_alpha.constScanLine(y - 1), rowBytes) == 0;
        m_sameRowAs[static_cast<std::size_t>(y)] =
            same ? m_sameRowAs[static_cast<std::size_t>(y - 1)] : y;
    }
}

OutlineWarp BubbleShadow::warpOnto(const OutlineWarp::Outline& outline) const {
    return {{m_key.frame, m_key.topRadius, m_key.bottomRadius},
            outline,
            margin,
            OutlineWarp::Stretch::repeat};
}

void BubbleShadow::paint(QPainter& painter, QPointF frameOrigin, double opacity,
                         const OutlineWarp& warp) const {
    if (m_alpha.isNull() || opacity <= 0) {
        return;
    }
    const QPointF origin = frameOrigin + QPointF(-margin, offsetY - margin);
    const double faded = painter.opacity() * opacity;
    if (const std::optional<RasterDevice> device = RasterDevice::of(painter)) {
        paintOnto(*device, origin, faded, warp);
        return;
    }
    painter.save();
    painter.setOpacity(faded);
    warp.draw(painter, origin, m_alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              QRectF(m_alpha.rect()), m_key.devicePixelRatio);
    painter.restore();
}

void BubbleShadow::paintOnto(const RasterDevice& device, QPointF origin, double opacity,
                             const OutlineWarp& warp) const {
    // The premultiplied black of every alpha at this opacity, as the painter would fade it.
    const int factor = RasterDevice::pictureAlpha(opacity);
    std::array<std::uint32_t, 256> black{};
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        black[alpha] = RasterDevice::multiply(alpha, static_cast<std::uint32_t>(factor)) << 24;
    }
    const QRect bounds = device.bounds();
    const OutlineWarp::PixelRun columns =
        warp.columns(device.transform(), origin.x(), 0, m_alpha.width(), m_key.devicePixelRatio,
                     m_alpha.width(), bounds.left(), bounds.right() + 1);
    const OutlineWarp::PixelRun rows =
        warp.rows(device.transform(), origin.y(), 0, m_alpha.height(), m_key.devicePixelRatio,
                  m_alpha.height(), bounds.top(), bounds.bottom() + 1);
    std::vector<std::uint32_t> pixels(columns.source.size());
    int shown = -1;
    for (std::size_t row = 0; row < rows.source.size(); ++row) {
        const int from = rows.source[row];
        if (from < 0) {
            continue;
        }
        const int same = m_sameRowAs[static_cast<std::size_t>(from)];
        if (same != shown) {
            const std::uint8_t* line = m_alpha.constScanLine(same);
            for (std::size_t column = 0; column < pixels.size(); ++column) {
                const int x = columns.source[column];
                pixels[column] = x >= 0 ? black[line[x]] : 0;
            }
            shown = same;
        }
        device.blendRow(columns.first, rows.first + static_cast<int>(row), pixels.data(),
                        static_cast<int>(pixels.size()));
    }
}
