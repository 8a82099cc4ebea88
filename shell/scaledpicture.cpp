#include "shell/scaledpicture.h"

#include "shell/outlinecoverage.h"
#include "shell/picturerect.h"
#include "shell/processor.h"
#include "shell/rasterdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The raster engine's fixed point, its buffer of pixels fetched at once, and its test for
// sampling in fixed point.
constexpr int fixedScale = 1 << 16;
constexpr int halfPoint = 1 << 15;
constexpr int bufferSize = 2048;

// A column of the picture interpolated between two rows, red and blue apart from alpha and green,
// eight bits of weight, rounded down: the engine's first step.
struct Column {
    std::uint32_t rb;
    std::uint32_t ag;
};

Column between(std::uint32_t top, std::uint32_t bottom, std::uint32_t weight) {
    const std::uint32_t inverse = 256 - weight;
    return {(((top & 0xff00ffU) * inverse + (bottom & 0xff00ffU) * weight) >> 8) & 0xff00ffU,
            ((((top >> 8) & 0xff00ffU) * inverse + ((bottom >> 8) & 0xff00ffU) * weight) >> 8) &
                0xff00ffU};
}

// Two interpolated columns, eight bits of weight toward the second: the engine's second step.
std::uint32_t across(Column left, Column right, std::uint32_t weight) {
    const std::uint32_t inverse = 256 - weight;
    const std::uint32_t rb = (left.rb * inverse + right.rb * weight) & 0xff00ff00U;
    const std::uint32_t ag = (left.ag * inverse + right.ag * weight) & 0xff00ff00U;
    return (rb >> 8) | ag;
}

#if defined(__x86_64__)
// The bits of `groups` groups of eight pixels from `row` on that hold anything, set in `bits`.
[[gnu::target("avx2")]] void markFilledWide(const std::uint32_t* row, int groups,
                                            std::uint64_t* bits) {
    for (int group = 0; group < groups; ++group) {
        const __m256i pixels = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(row + static_cast<std::ptrdiff_t>(group) * 8));
        if (_mm256_testz_si256(pixels, pixels) == 0) {
            bits[group / 64] |= std::uint64_t{1} << (group % 64);
        }
    }
}

// between() for eight columns from `column` on, into `rb` and `ag`.
[[gnu::target("avx2")]] void betweenWide(const std::uint32_t* top, const std::uint32_t* bottom,
                                         std::uint32_t weight, std::uint32_t* rb,
                                         std::uint32_t* ag) {
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i down = _mm256_set1_epi16(static_cast<short>(weight));
    const __m256i up = _mm256_set1_epi16(static_cast<short>(256 - weight));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    const __m256i sumRb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t, lowBytes), up),
                                           _mm256_mullo_epi16(_mm256_and_si256(b, lowBytes), down));
    const __m256i sumAg = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t, 8), up),
                                           _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), down));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rb), _mm256_srli_epi16(sumRb, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ag), _mm256_srli_epi16(sumAg, 8));
}

// across() for eight pixels whose first columns, counted in `rb` and `ag`, are `columns`, and
// whose weights toward the next are `weights`, in both 16-bit halves of each lane.
[[gnu::target("avx2")]] __m256i acrossWide(const std::uint32_t* rb, const std::uint32_t* ag,
                                           __m256i columns, __m256i weights) {
    const __m256i next = _mm256_add_epi32(columns, _mm256_set1_epi32(1));
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), weights);
    const __m256i high = _mm256_set1_epi32(static_cast<int>(0xff00ff00U));
    const auto* rbs = reinterpret_cast<const int*>(rb);
    const auto* ags = reinterpret_cast<const int*>(ag);
    const __m256i sumRb =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_i32gather_epi32(rbs, columns, 4), inverse),
                         _mm256_mullo_epi16(_mm256_i32gather_epi32(rbs, next, 4), weights));
    const __m256i sumAg =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_i32gather_epi32(ags, columns, 4), inverse),
                         _mm256_mullo_epi16(_mm256_i32gather_epi32(ags, next, 4), weights));
    return _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(sumRb, high), 8),
                           _mm256_and_si256(sumAg, high));
}

// Fetches `count` pixels from `fx` on, `fdx` apart, whose columns lie in [first, last] of the
// picture, from the columns interpolated in `rb` and `ag` (counted from `first`).
[[gnu::target("avx2")]] int fetchWide(std::uint32_t* out, int count, int fx, int fdx, int first,
                                      const std::uint32_t* rb, const std::uint32_t* ag) {
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(fdx));
    const __m256i base = _mm256_set1_epi32(first);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(fx + k * fdx), steps);
        const __m256i columns = _mm256_sub_epi32(_mm256_srai_epi32(at, 16), base);
        const __m256i weight = _mm256_and_si256(_mm256_srli_epi32(at, 8), _mm256_set1_epi32(0xff));
        const __m256i weights = _mm256_or_si256(weight, _mm256_slli_epi32(weight, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            acrossWide(rb, ag, columns, weights));
    }
    return k;
}
#endif

} // namespace

void ScaledPicture::markFilled(const QImage& picture) {
    const int groups = (picture.width() + 7) / 8;
    m_wordsPerRow = (groups + 63) / 64;
    m_filled.assign(static_cast<std::size_t>(m_wordsPerRow) * picture.height(), 0);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        std::uint64_t* bits = m_filled.data() + static_cast<std::size_t>(y) * m_wordsPerRow;
        int group = 0;
#if defined(__x86_64__)
        if (Processor::hasAvx2()) {
            group = picture.width() / 8;
            markFilledWide(row, group, bits);
        }
#endif
        for (; group < groups; ++group) {
            const int from = group * 8;
            const int to = std::min(from + 8, picture.width());
            std::uint32_t any = 0;
            for (int x = from; x < to; ++x) {
                any |= row[x];
            }
            if (any != 0) {
                bits[group / 64] |= std::uint64_t{1} << (group % 64);
            }
        }
    }
}

void ScaledPicture::fetch(const std::uint32_t* upper, const std::uint32_t* lower,
                          std::uint32_t weight, int width, int fx, int fdx, int count) {
    // In blocks: a block whose columns hold nothing in either row fetches clear pixels.
    constexpr int block = 64;
    for (int start = 0; start < count; start += block) {
        const int length = std::min(block, count - start);
        const int at = fx + start * fdx;
        const int first = std::clamp(at >> 16, 0, width - 1);
        const int last = std::clamp(((at + (length - 1) * fdx) >> 16) + 1, 0, width - 1);
        std::uint32_t* out = m_fetched.data() + start;
        if (!filled(m_upperRow, first, last) && !filled(m_lowerRow, first, last)) {
            std::fill_n(out, length, 0U);
            continue;
        }
        // The columns interpolated between the rows first, then across, as the engine does.
        const int columns = last - first + 1;
        m_rb.resize(static_cast<std::size_t>(columns) + 8);
        m_ag.resize(static_cast<std::size_t>(columns) + 8);
        int c = 0;
#if defined(__x86_64__)
        if (Processor::hasAvx2()) {
            for (; c + 8 <= columns && first + c + 8 <= width; c += 8) {
                betweenWide(upper + first + c, lower + first + c, weight, m_rb.data() + c,
                            m_ag.data() + c);
            }
        }
#endif
        for (; c < columns; ++c) {
            const Column column = between(upper[first + c], lower[first + c], weight);
            m_rb[static_cast<std::size_t>(c)] = column.rb;
            m_ag[static_cast<std::size_t>(c)] = column.ag;
        }
        // Pixels whose columns need no clamping go eight at a time.
        int k = 0;
#if defined(__x86_64__)
        if (Processor::hasAvx2() && at >= 0 && ((at + (length - 1) * fdx) >> 16) + 1 <= width - 1) {
            k = fetchWide(out, length, at, fdx, first, m_rb.data(), m_ag.data());
        }
#endif
        for (; k < length; ++k) {
            const int position = at + k * fdx;
            const int column = position >> 16;
            const auto left = static_cast<std::size_t>(std::clamp(column, 0, width - 1) - first);
            const auto right =
                static_cast<std::size_t>(std::clamp(column + 1, 0, width - 1) - first);
            out[k] = across({m_rb[left], m_ag[left]}, {m_rb[right], m_ag[right]},
                            static_cast<std::uint32_t>((position & 0xffff) >> 8));
        }
    }
}

bool ScaledPicture::filled(int row, int from, int to) const {
    const std::uint64_t* bits = m_filled.data() + static_cast<std::size_t>(row) * m_wordsPerRow;
    // The groups' bits tested a word at a time.
    const int first = from / 8;
    const int last = to / 8;
    for (int word = first / 64; word <= last / 64; ++word) {
        std::uint64_t groups = bits[word];
        if (word == first / 64) {
            groups &= ~std::uint64_t{0} << (first % 64);
        }
        if (word == last / 64) {
            groups &= ~std::uint64_t{0} >> (63 - last % 64);
        }
        if (groups != 0) {
            return true;
        }
    }
    return false;
}

bool ScaledPicture::draw(const RasterDevice& device, const OutlineCoverage& coverage,
                         const QTransform& toDevice, const QRectF& target, const QImage& picture,
                         double opacity) {
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) {
        return false;
    }
    if (target.isEmpty()) {
        return true;
    }
    // The engine's texture matrix: from the device's pixels to the picture's, nudged by 1/65536
    // so that its fixed point rounds as it should.
    const QRectF source(0, 0, picture.width(), picture.height());
    const bool stretched = target.width() != source.width() || target.height() != source.height();
    if (toDevice.type() <= QTransform::TxTranslate && !stretched) {
        return false;
    }
    QTransform matrix = toDevice;
    matrix.translate(target.x(), target.y());
    if (stretched) {
        matrix.scale(target.width() / source.width(), target.height() / source.height());
    }
    matrix.translate(-source.x(), -source.y());
    QTransform nudge;
    nudge.translate(1.0 / 65536, 1.0 / 65536);
    const QTransform inverse = (nudge * matrix).inverted();
    const qreal m11 = inverse.m11();
    const qreal m12 = inverse.m12();
    const qreal m21 = inverse.m21();
    const qreal m22 = inverse.m22();
    const qreal dx = inverse.dx();
    const qreal dy = inverse.dy();
    const qreal f1 = m11 * m11 + m21 * m21;
    const qreal f2 = m12 * m12 + m22 * m22;
    const bool fastMatrix = inverse.isAffine() && f1 < 1e4 && f2 < 1e4 && f1 > (1.0 / 65536) &&
                            f2 > (1.0 / 65536) && std::abs(dx) < 1e4 && std::abs(dy) < 1e4;
    const int fdx = static_cast<int>(m11 * fixedScale);
    const int fdy = static_cast<int>(m12 * fixedScale);
    // A picture moved only is blended as it is, and one scaled down by more than half, or turned,
    // is fetched another way.
    if (inverse.type() <= QTransform::TxTranslate || !fastMatrix || fdy != 0 || fdx <= 0 ||
        fdx > 2 * fixedScale) {
        return false;
    }
    // Far inside the engine's fixed point everywhere on the device.
    const QRect bounds = device.bounds();
    for (const QPointF corner :
         {QPointF(bounds.topLeft()), QPointF(bounds.bottomRight()) + QPointF(bufferSize, 1)}) {
        const qreal fx = (m21 * corner.y() + m11 * corner.x() + dx) * fixedScale;
        const qreal fy = (m22 * corner.y() + m12 * corner.x() + dy) * fixedScale;
        if (std::abs(fx) > qreal(std::numeric_limits<int>::max()) / 2 ||
            std::abs(fy) > qreal(std::numeric_limits<int>::max()) / 2) {
            return false;
        }
    }
    const int alpha = RasterDevice::imageOpacity(opacity);
    const PictureRect rect(target, toDevice, coverage.boundsWithin(device) & device.clipBounds());
    if (!rect.isValid()) {
        return false;
    }
    if (alpha <= 0) {
        return true;
    }
    markFilled(picture);
    m_fetched.resize(bufferSize);
    const int width = picture.width();
    const int height = picture.height();
    std::vector<OutlineCoverage::EngineSpan> spans;
    for (int y = std::max(rect.top(), bounds.top()); y <= std::min(rect.bottom(), bounds.bottom());
         ++y) {
        coverage.spansOfRow(device, y, &rect, bounds, spans);
        std::uint32_t* line = device.row(y);
        std::size_t next = 0;
        while (next < spans.size()) {
            // Spans that meet are fetched together, up to a buffer's worth at a time.
            std::size_t last = next + 1;
            while (last < spans.size() && spans[last].left == spans[last - 1].right) {
                ++last;
            }
            for (int from = spans[next].left; from < spans[last - 1].right; from += bufferSize) {
                const int to = std::min(from + bufferSize, spans[last - 1].right);
                const qreal cx = from + qreal(0.5);
                const qreal cy = y + qreal(0.5);
                const int fx =
                    static_cast<int>((m21 * cy + m11 * cx + dx) * fixedScale) - halfPoint;
                const int fy =
                    static_cast<int>((m22 * cy + m12 * cx + dy) * fixedScale) - halfPoint;
                int top = fy >> 16;
                int bottom = top + 1;
                if (top < 0) {
                    top = bottom = 0;
                } else if (top >= height - 1) {
                    top = bottom = height - 1;
                }
                const auto weight = static_cast<std::uint32_t>((fy & 0xffff) >> 8);
                const auto* upper =
                    reinterpret_cast<const std::uint32_t*>(picture.constScanLine(top));
                const auto* lower =
                    reinterpret_cast<const std::uint32_t*>(picture.constScanLine(bottom));
                const int firstColumn = std::clamp(fx >> 16, 0, width - 1);
                const int lastColumn =
                    std::clamp(((fx + (to - from - 1) * fdx) >> 16) + 1, 0, width - 1);
                if (!filled(top, firstColumn, lastColumn) &&
                    !filled(bottom, firstColumn, lastColumn)) {
                    continue;
                }
                m_upperRow = top;
                m_lowerRow = bottom;
                fetch(upper, lower, weight, width, fx, fdx, to - from);
                for (std::size_t i = next; i < last; ++i) {
                    const int left = std::max(spans[i].left, from);
                    const int right = std::min(spans[i].right, to);
                    if (left < right) {
                        RasterDevice::blendSpan(
                            line + left, m_fetched.data() + (left - from), right - left,
                            static_cast<std::uint32_t>((spans[i].coverage * alpha) >> 8));
                    }
                }
            }
            next = last;
        }
    }
    return true;
}
