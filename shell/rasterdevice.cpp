#include "shell/rasterdevice.h"

#include "shell/processor.h"
#include "shell/widepixels.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
// Eight pixels at a time where the processor has AVX2; returns how many were done.
[[gnu::target("avx2")]] int sourceOverWide(std::uint32_t* destination, const std::uint32_t* source,
                                           int count) {
    const __m256i full = _mm256_set1_epi16(0xff);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        if (_mm256_testz_si256(s, s) != 0) {
            continue;
        }
        auto* out = reinterpret_cast<__m256i*>(destination + i);
        const __m256i d = _mm256_loadu_si256(out);
        // Over nothing (a translucent window is cleared before it is painted) the source is
        // the result.
        if (_mm256_testz_si256(d, d) != 0) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i inverse =
            _mm256_sub_epi16(full, _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16)));
        _mm256_storeu_si256(out, _mm256_add_epi8(s, multiplyPixelsWide(d, inverse)));
    }
    return i;
}
#endif

// d = s + d * (255 - alpha of s) for each pixel: premultiplied source over.
void sourceOver(std::uint32_t* destination, const std::uint32_t* source, int count) {
    int i = 0;
#if defined(__x86_64__)
    if (Processor::hasAvx2()) {
        i = sourceOverWide(destination, source, count);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) {
            continue;
        }
        auto* out = reinterpret_cast<__m128i*>(destination + i);
        const __m128i d = _mm_loadu_si128(out);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, zero)) == 0xffff) {
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i inverse = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, lowBytes), inverse);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), inverse);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(lowBytes,
                              _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(out, _mm_add_epi8(s, _mm_or_si128(ag, rb)));
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t s = source[i];
        if (s != 0) {
            destination[i] = s + RasterDevice::multiplyPixel(destination[i], 255 - (s >> 24));
        }
    }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] int sourceOverColourWide(std::uint32_t* destination, std::uint32_t colour,
                                                 int count) {
    const __m256i s = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i inverse = _mm256_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* out = reinterpret_cast<__m256i*>(destination + i);
        const __m256i d = _mm256_loadu_si256(out);
        _mm256_storeu_si256(out, _mm256_testz_si256(d, d) != 0
                                     ? s
                                     : _mm256_add_epi8(s, multiplyPixelsWide(d, inverse)));
    }
    return i;
}
#endif

// The constant premultiplied `colour` over `count` pixels, as sourceOver() lays it.
void sourceOverColour(std::uint32_t* destination, std::uint32_t colour, int count) {
    if (colour >> 24 == 255) {
        std::fill_n(destination, count, colour);
        return;
    }
    int i = 0;
#if defined(__x86_64__)
    if (Processor::hasAvx2()) {
        i = sourceOverColourWide(destination, colour, count);
    }
#endif
    const std::uint32_t inverse = 255 - (colour >> 24);
    for (; i < count; ++i) {
        destination[i] = colour + RasterDevice::multiplyPixel(destination[i], inverse);
    }
}

} // namespace

std::optional<RasterDevice> RasterDevice::of(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return std::nullopt;
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return std::nullopt;
    }
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    if (image->format() != QImage::Format_ARGB32_Premultiplied ||
        transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0) {
        return std::nullopt;
    }
    RasterDevice raster(image);
    raster.m_transform = transform;
    QRegion clip = engine->systemClip();
    if (clip.isEmpty()) {
        clip = image->rect();
    }
    if (painter.hasClipping()) {
        clip &= transform.map(painter.clipRegion());
    }
    clip &= image->rect();
    raster.m_clip.assign(clip.begin(), clip.end());
    return raster;
}

int RasterDevice::pictureAlpha(double opacity) {
    const auto scaled = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    return scaled >= 256 ? 255 : (scaled * 255) >> 8;
}

std::span<const QRect> RasterDevice::clipOnRow(int y) const {
    // The rectangles come in bands of rows, top to bottom, each band's rectangles sharing their
    // top and bottom: the row's band is found by halving.
    const auto first = std::partition_point(m_clip.begin(), m_clip.end(),
                                            [y](const QRect& rect) { return rect.bottom() < y; });
    const auto last =
        std::find_if(first, m_clip.end(), [y](const QRect& rect) { return rect.top() > y; });
    return {first, last};
}

void RasterDevice::blendRow(int x, int y, const std::uint32_t* pixels, int count) const {
    for (const QRect& rect : clipOnRow(y)) {
        const int from = std::max(x, rect.left());
        const int to = std::min(x + count, rect.right() + 1);
        if (to > from) {
            // Written through the image's own buffer without detaching it: the paint engine
            // draws into that very buffer.
            auto* line =
                reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(m_image->constScanLine(y)));
            sourceOver(line + from, pixels + (from - x), to - from);
        }
    }
}

void RasterDevice::fill(const QRect& area, std::uint32_t colour) const {
    if (colour == 0) {
        return;
    }
    for (const QRect& rect : m_clip) {
        const QRect part = rect & area;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            // Through the image's own buffer, as blendRow() writes.
            auto* line =
                reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(m_image->constScanLine(y)));
            sourceOverColour(line + part.left(), colour, part.width());
        }
    }
}

void RasterDevice::copy(const QImage& image, QPoint at) const {
    const QRect placed(at, image.size());
    for (const QRect& rect : m_clip) {
        const QRect part = rect & placed;
        if (part.isEmpty()) {
            continue;
        }
        const auto bytes = static_cast<std::size_t>(part.width()) * sizeof(std::uint32_t);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            // Through the image's own buffer, as blendRow() writes.
            auto* line =
                reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(m_image->constScanLine(y)));
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(image.constScanLine(y - at.y()));
            std::memcpy(line + part.left(), source + (part.left() - at.x()), bytes);
        }
    }
}
