#include "shell/rasterdevice.h"

#include "shell/processor.h"
#include "shell/widepixels.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QVersionNumber>
#include <QtGlobal>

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
// Eight premultiplied pixels `s` over `d`, the sum taken byte by byte, as the paint engine's AVX2
// code takes it.
[[gnu::target("avx2")]] inline __m256i overWide(__m256i s, __m256i d) {
    const __m256i alphaShuffle =
        _mm256_set_epi8(-1, 15, -1, 15, -1, 11, -1, 11, -1, 7, -1, 7, -1, 3, -1, 3, -1, 15, -1, 15,
                        -1, 11, -1, 11, -1, 7, -1, 7, -1, 3, -1, 3);
    const __m256i inverse =
        _mm256_sub_epi16(_mm256_set1_epi16(0xff), _mm256_shuffle_epi8(s, alphaShuffle));
    return _mm256_add_epi8(multiplyPixelsWide(d, inverse), s);
}

// The lanes of `mask` of the group at `at`, as the engine lays the ends of a span in full.
[[gnu::target("avx2")]] void overMaskedWide(std::uint32_t* dst, const std::uint32_t* src, int at,
                                            __m256i mask) {
    const __m256i alphas = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(0xff000000U)), mask);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + at), mask);
    if (_mm256_testz_si256(s, alphas) != 0) {
        return;
    }
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + at), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + at), mask,
                           _mm256_testc_si256(s, alphas) != 0 ? s : overWide(s, d));
}

// A pixel as the engine lays it at the ends of a span scaled by `alpha`.
void overScaled(std::uint32_t& d, std::uint32_t s, std::uint32_t alpha) {
    if (s != 0) {
        const std::uint32_t scaled = RasterDevice::multiplyPixel(s, alpha);
        d = scaled + RasterDevice::multiplyPixel(d, 255 - (scaled >> 24));
    }
}

// The paint engine's source-over of a span: comp_func_SourceOver_avx2 of Qt 6.4's qdrawhelper.
[[gnu::target("avx2")]] void blendSpanWide(std::uint32_t* dst, const std::uint32_t* src, int length,
                                           std::uint32_t constAlpha) {
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xff000000U));
    const auto misalignment = static_cast<int>((reinterpret_cast<std::uintptr_t>(dst) >> 2) & 0x7);
    int x = 0;
    if (constAlpha == 255) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // Masked groups at both ends: the first up to the destination's next 32-byte boundary.
        if (misalignment != 0 && x < length - 7) {
            overMaskedWide(dst, src, -misalignment,
                           _mm256_sub_epi32(_mm256_set1_epi32(misalignment - 1), lanes));
            x += 8 - misalignment;
        }
        for (; x < length - 7; x += 8) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            if (_mm256_testz_si256(s, alphaMask) == 0) {
                auto* out = reinterpret_cast<__m256i*>(dst + x);
                _mm256_storeu_si256(out, _mm256_testc_si256(s, alphaMask) != 0
                                             ? s
                                             : overWide(s, _mm256_loadu_si256(out)));
            }
        }
        if (x < length) {
            overMaskedWide(dst, src, x, _mm256_add_epi32(lanes, _mm256_set1_epi32(x - length)));
        }
        return;
    }
    // Pixel by pixel up to the destination's next 32-byte boundary and after the last group.
    const int prologue = std::min(length, (8 - misalignment) & 0x7);
    for (; x < prologue; ++x) {
        overScaled(dst[x], src[x], constAlpha);
    }
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(constAlpha));
    for (; x < length - 7; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        if (_mm256_testz_si256(s, alphaMask) == 0) {
            auto* out = reinterpret_cast<__m256i*>(dst + x);
            _mm256_storeu_si256(out,
                                overWide(multiplyPixelsWide(s, factor), _mm256_loadu_si256(out)));
        }
    }
    for (int i = 0; i < 7 && x < length; ++i, ++x) {
        overScaled(dst[x], src[x], constAlpha);
    }
}
#endif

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

std::optional<RasterDevice> RasterDevice::of(QPainter& painter, bool painterClip) {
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
    if (painterClip && painter.hasClipping()) {
        clip &= transform.map(painter.clipRegion());
    }
    clip &= image->rect();
    raster.m_clip.assign(clip.begin(), clip.end());
    return raster;
}

QRect RasterDevice::clipBounds() const {
    QRect bounds;
    for (const QRect& rect : m_clip) {
        bounds |= rect;
    }
    return bounds;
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

std::uint32_t* RasterDevice::row(int y) const {
    // Through the image's own buffer, as blendRow() writes.
    return reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(m_image->constScanLine(y)));
}

void RasterDevice::blendSpan(std::uint32_t* destination, const std::uint32_t* source, int count,
                             std::uint32_t alpha) {
#if defined(__x86_64__)
    if (alpha > 0 && count > 0) {
        blendSpanWide(destination, source, count, alpha);
    }
#else
    Q_UNUSED(destination);
    Q_UNUSED(source);
    Q_UNUSED(count);
    Q_UNUSED(alpha);
#endif
}

bool RasterDevice::paintEngineBlendsWide() {
    // The blends and fetches done by hand follow Qt 6.4's raster engine; another release, or
    // processor features switched off for Qt (QT_NO_CPU_FEATURE), leaves the drawing to the
    // painter.
    static const bool wide = [] {
        const QVersionNumber running = QVersionNumber::fromString(QLatin1String(qVersion()));
        return running.majorVersion() == 6 && running.minorVersion() == 4 &&
               qEnvironmentVariableIsEmpty("QT_NO_CPU_FEATURE") && Processor::hasHaswellFeatures();
    }();
    return wide;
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
