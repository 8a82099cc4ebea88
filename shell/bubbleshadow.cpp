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

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {
// The shadow is a wide blur: a quarter of the resolution is plenty before scaling it up.
constexpr double blurScale = 0.25;
constexpr double margin = BubbleShadow::reach;
// Stretches of the picture copied column for column at least this long are faded in bulk.
constexpr int bulk = 16;

// The premultiplied black of `count` alphas faded by `factor` (0 to 255), as the paint engine
// fades a picture.
void fadeBlack(const std::uint8_t* alphas, int count, std::uint32_t factor, std::uint32_t* out) {
    int i = 0;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by = _mm_set1_epi16(static_cast<short>(factor));
    const auto fade = [&](__m128i wide) {
        wide = _mm_mullo_epi16(wide, by);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(wide, _mm_srli_epi16(wide, 8)), half), 8);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphas + i));
        const __m128i faded =
            _mm_packus_epi16(fade(_mm_unpacklo_epi8(a, zero)), fade(_mm_unpackhi_epi8(a, zero)));
        // Each alpha into the top byte of its pixel.
        const __m128i low = _mm_unpacklo_epi8(zero, faded);
        const __m128i high = _mm_unpackhi_epi8(zero, faded);
        auto* to = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(zero, low));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(zero, low));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(zero, high));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(zero, high));
    }
#endif
    for (; i < count; ++i) {
        out[i] = RasterDevice::multiply(alphas[i], factor) << 24;
    }
}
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
    // Only the rows and columns the clip reaches: a paint of part of the window works out no more.
    const QRect bounds = device.clipBounds();
    const OutlineWarp::PixelRun columns =
        warp.columns(device.transform(), origin.x(), 0, m_alpha.width(), m_key.devicePixelRatio,
                     m_alpha.width(), bounds.left(), bounds.right() + 1);
    const OutlineWarp::PixelRun rows =
        warp.rows(device.transform(), origin.y(), 0, m_alpha.height(), m_key.devicePixelRatio,
                  m_alpha.height(), bounds.top(), bounds.bottom() + 1);
    // Where the columns are the picture's own, one after another, they are faded in bulk.
    struct Stretch {
        std::size_t column;
        int length;
    };
    std::vector<Stretch> stretches;
    for (std::size_t column = 0; column < columns.source.size();) {
        std::size_t end = column + 1;
        while (columns.source[column] >= 0 && end < columns.source.size() &&
               columns.source[end] == columns.source[end - 1] + 1) {
            ++end;
        }
        stretches.push_back({column, static_cast<int>(end - column)});
        column = end;
    }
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
            for (const Stretch& stretch : stretches) {
                const int x = columns.source[stretch.column];
                if (stretch.length >= bulk) {
                    fadeBlack(line + x, stretch.length, static_cast<std::uint32_t>(factor),
                              pixels.data() + stretch.column);
                } else {
                    for (std::size_t column = stretch.column;
                         column < stretch.column + static_cast<std::size_t>(stretch.length);
                         ++column) {
                        const int picture = columns.source[column];
                        pixels[column] = picture >= 0 ? black[line[picture]] : 0;
                    }
                }
            }
            shown = same;
        }
        device.blendRow(columns.first, rows.first + static_cast<int>(row), pixels.data(),
                        static_cast<int>(pixels.size()));
    }
}
