/*
 * Turns a clip path into sorted coverage spans for each device row, and blends pictures through
 * them. prepare() gathers spans from two sources, small painted pictures of the edge zones and the
 * region known to be fully covered, then orders them by row and column. The readers go through
 * forEachRun() and depend on that order. drawPicture() has spansOfRow() combine the spans with the
 * device's clip and the picture's rectangle, then blends each result. It reuses a mutable buffer
 * although it is const, so one object must not draw on two threads at once.
 */
#include "shell/outlinecoverage.h"

#include "shell/picturerect.h"
#include "shell/rasterdevice.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <span>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// x / 255 rounded as the paint engine rounds it.
int divideBy255(int x) {
    // Stays exact at the top of the range: 255 * 255 = 65025 becomes (65025 + 254 + 128) >> 8 =
    // 255, so full coverage times full coverage remains full.
    return (x + (x >> 8) + 0x80) >> 8;
}

// The first of `row`'s bytes from `x` on, before `end`, that is not `value`; `end` if none is.
// The edge's coverage is mostly long runs of nothing or of everything: sixteen bytes a step.
int firstOther(const std::uint8_t* row, int x, int end, std::uint8_t value) {
#if defined(__x86_64__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; x + 16 <= end; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
        if (same != 0xffff) {
            // The mask has a set bit for each equal byte, so the lowest set bit of its inverse is
            // the first differing byte: 0xfff7 inverts to 8, which gives x + 3. The inverse cannot
            // be zero here, which __builtin_ctz requires.
            return x + __builtin_ctz(static_cast<unsigned>(~same) & 0xffffU);
        }
    }
#endif
    // Handles the last bytes that do not fill a step of sixteen, or the whole range on other
    // processors.
    while (x < end && row[x] == value) {
        ++x;
    }
    return x;
}

} // namespace

void OutlineCoverage::prepare(const QPainterPath& path, const NotchShape& shape,
                              const QRectF& frame, const QTransform& toDevice, const QRect& area) {
    m_area = area;
    m_spans.clear();
    m_partial.clear();
    m_gathered.clear();
    // One entry more than there are rows, all zero, so every row reads as empty until spans are
    // counted in.
    m_rowStart.assign(static_cast<std::size_t>(std::max(area.height(), 0)) + 1, 0);
    if (area.isEmpty()) {
        return;
    }
    // The horizontal scale serves both axes and fractions are dropped, so the transform must scale
    // x and y alike by a whole number and shift by whole pixels.
    const auto scale = static_cast<int>(toDevice.m11());
    const QPoint offset(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));

    // The edge's rows and walls are asked of the painter (see NotchShape::alongEdge()); the rest
    // of the well-inside points are covered in full for certain.
    const std::array<QRect, 4> zones = shape.alongEdge(frame);
    QRegion inside = shape.wellInside(frame);
    for (const QRect& zone : zones) {
        // Keeps the two sources apart: a pixel gathered from both would be blended twice by
        // drawPicture().
        inside -= zone;
    }

    // The edge's coverage as the painter clips to the path: filled opaque through the clip, a
    // pixel's alpha is its coverage.
    std::vector<std::uint8_t> coverage;
    for (const QRect& zone : zones) {
        // With a scale of 2 and an offset of (100, 0), a zone at (10, 0) of 40 by 8 points becomes
        // pixels at (120, 0), 80 by 16. The whole zone is painted even if the area holds just part
        // of it, since cutting its left side could change the coverage; addPartial() does the
        // cutting.
        const QRect pixels(zone.topLeft() * scale + offset, zone.size() * scale);
        if (zone.isEmpty() || !pixels.intersects(area)) {
            continue;
        }
        // Cleared for each zone, because the buffer still holds the previous one and uncovered
        // pixels must read as alpha 0.
        m_scratch.assign(static_cast<std::size_t>(pixels.width()) * pixels.height(), 0);
        {
            // The image borrows m_scratch without owning it. The enclosing block ends the painter
            // and then the image before the pixels are read.
            QImage picture(reinterpret_cast<uchar*>(m_scratch.data()), pixels.width(),
                           pixels.height(), static_cast<qsizetype>(pixels.width()) * 4,
                           QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // The left factor applies first: points go to device pixels, then the zone's corner
            // moves to the picture's origin.
            painter.setTransform(toDevice *
                                 QTransform::fromTranslate(-pixels.left(), -pixels.top()));
            painter.setClipPath(path);
            // The clip keeps the place it was given under the earlier transform, so the fill can
            // now be stated in the picture's own pixels.
            painter.resetTransform();
            painter.fillRect(picture.rect(), Qt::black);
        }
        coverage.resize(m_scratch.size());
        std::transform(m_scratch.begin(), m_scratch.end(), coverage.begin(),
                       [](std::uint32_t pixel) { return static_cast<std::uint8_t>(pixel >> 24); });
        addPartial(pixels, coverage, m_gathered);
    }
    for (const QRect& points : inside) {
        // Where the two do not meet, the result is a null rectangle whose bottom lies above its
        // top, and the loop adds nothing.
        const QRect pixels = QRect(points.topLeft() * scale + offset, points.size() * scale) & area;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            m_gathered.push_back({y - area.top(), {pixels.left(), pixels.right() + 1, -1}});
        }
    }

    // Row by row, left to right.
    for (const RowSpan& gathered : m_gathered) {
        // Counts go one slot ahead so that the running sum yields starts: rows with 2, 0 and 3
        // spans give 0, 2, 0, 3 and then 0, 2, 2, 5.
        ++m_rowStart[static_cast<std::size_t>(gathered.row) + 1];
    }
    for (std::size_t row = 1; row < m_rowStart.size(); ++row) {
        m_rowStart[row] += m_rowStart[row - 1];
    }
    m_spans.resize(m_gathered.size());
    // A working copy of the starts, each advanced as a span is placed in its row; m_rowStart
    // itself must stay as it is for the readers.
    std::vector<int> next(m_rowStart.begin(), m_rowStart.end() - 1);
    for (const RowSpan& gathered : m_gathered) {
        m_spans[static_cast<std::size_t>(next[static_cast<std::size_t>(gathered.row)]++)] =
            gathered.span;
    }
    // Spans arrive zone by zone and then from the region, so within a row they are not yet in
    // order. spansOfRow() joins neighbours only when they come left to right.
    for (std::size_t row = 0; row + 1 < m_rowStart.size(); ++row) {
        std::sort(m_spans.begin() + m_rowStart[row], m_spans.begin() + m_rowStart[row + 1],
                  [](const Span& a, const Span& b) { return a.left < b.left; });
    }
}

void OutlineCoverage::addPartial(const QRect& pixels, const std::vector<std::uint8_t>& coverage,
                                 std::vector<RowSpan>& spans) {
    const auto width = static_cast<std::size_t>(pixels.width());
    // From here on x and y count from the corner of `pixels`, the coverage buffer's origin, and
    // are limited to the part inside the area.
    const QRect within = pixels & m_area;
    for (int y = within.top() - pixels.top(); y <= within.bottom() - pixels.top(); ++y) {
        const std::uint8_t* row = coverage.data() + static_cast<std::size_t>(y) * width;
        int x = within.left() - pixels.left();
        const int end = within.right() + 1 - pixels.left();
        while (true) {
            x = firstOther(row, x, end, 0);
            if (x >= end) {
                break;
            }
            // Runs in full apart from runs in part, so that the former are laid on at once.
            const bool full = row[x] == 255;
            const int start = x;
            if (full) {
                x = firstOther(row, x, end, 255);
            } else {
                // A few pixels across the edge.
                while (x < end && row[x] != 0 && row[x] != 255) {
                    ++x;
                }
            }
            // Columns go back to device pixels, while the row stored below counts from the area's
            // top, as m_rowStart does.
            Span span{pixels.left() + start, pixels.left() + x, -1};
            if (!full) {
                span.partial = static_cast<int>(m_partial.size());
                m_partial.insert(m_partial.end(), row + start, row + x);
            }
            spans.push_back({pixels.top() + y - m_area.top(), span});
        }
    }
}

void OutlineCoverage::coverageOfRow(int y, int left, int right, std::uint8_t* coverage) const {
    std::fill(coverage, coverage + (right - left), std::uint8_t{0});
    forEachRun(y, [&](int from, int to, const std::uint8_t* partial) {
        for (int x = std::max(from, left); x < std::min(to, right); ++x) {
            // `partial` belongs to the run's own left end, not to the window's, hence x - from for
            // reading and x - left for writing.
            coverage[x - left] = partial == nullptr ? 255 : partial[x - from];
        }
    });
}

QRect OutlineCoverage::boundsWithin(const RasterDevice& device) const {
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
        const std::span<const QRect> clip = device.clipOnRow(y);
        forEachRun(y, [&](int from, int to, const std::uint8_t*) {
            for (const QRect& rect : clip) {
                const int l = std::max(from, rect.left());
                const int r = std::min(to, rect.right() + 1);
                if (l < r) {
                    left = std::min(left, l);
                    right = std::max(right, r);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        });
    }
    // If nothing was found, left is still INT_MAX and right INT_MIN, and the result is a null
    // rectangle. Otherwise `right` is exclusive and QRect's corner is inclusive, hence the - 1.
    return left < right ? QRect(QPoint(left, top), QPoint(right - 1, bottom)) : QRect();
}

void OutlineCoverage::spansOfRow(const RasterDevice& device, int y, const PictureRect* rect,
                                 const QRect& placed, std::vector<EngineSpan>& spans) const {
    spans.clear();
    PictureRect::Span rectSpans[3];
    int rectCount = 1;
    if (rect != nullptr) {
        rectCount = rect->spansOfRow(y, rectSpans);
    } else {
        // Without a rectangle of its own, the picture covers its pixels in full, as a single span.
        rectSpans[0] = {placed.left(), placed.width(), 255};
    }
    if (rectCount == 0 || y < placed.top() || y > placed.bottom()) {
        return;
    }
    const std::span<const QRect> clips = device.clipOnRow(y);
    // A span of the clip's (one coverage), cut by the region the clip was made in and by the
    // picture's rectangle's spans, at the product of the two coverages, rounded as the engine
    // rounds it.
    const auto add = [&](int from, int to, int coverage) {
        for (const QRect& clip : clips) {
            for (int i = 0; i < rectCount; ++i) {
                const int left = std::max({from, clip.left(), placed.left(), rectSpans[i].x});
                const int right = std::min({to, clip.right() + 1, placed.right() + 1,
                                            rectSpans[i].x + rectSpans[i].length});
                if (left < right) {
                    // For example, coverages 200 and 128 multiply to 25600 and give 100.
                    spans.push_back({left, right, divideBy255(rectSpans[i].coverage * coverage)});
                }
            }
        }
    };
    // The clip's spans as the rasteriser gives them: runs of one coverage, the longest.
    int spanLeft = 0;
    int spanRight = 0;
    int spanCoverage = -1;
    const auto extend = [&](int x, int length, int coverage) {
        // Joins touching stretches of equal coverage even across stored spans: full spans [10, 20)
        // and [20, 50) from different sources become one [10, 50). The starting coverage of -1
        // matches no real one, so the first stretch always opens a new run.
        if (coverage == spanCoverage && x == spanRight) {
            spanRight += length;
            return;
        }
        // Drops the initial placeholder as well as runs of coverage 0, which would blend nothing.
        if (spanCoverage > 0) {
            add(spanLeft, spanRight, spanCoverage);
        }
        spanLeft = x;
        spanRight = x + length;
        spanCoverage = coverage;
    };
    forEachRun(y, [&](int left, int right, const std::uint8_t* partial) {
        if (partial == nullptr) {
            extend(left, right - left, 255);
            return;
        }
        for (int x = left; x < right; ++x) {
            extend(x, 1, partial[x - left]);
        }
    });
    // The last run is still pending, as extend() passes a run on only when a different one
    // follows.
    if (spanCoverage > 0) {
        add(spanLeft, spanRight, spanCoverage);
    }
}

void OutlineCoverage::drawPicture(const RasterDevice& device, const QImage& picture, QPoint at,
                                  double opacity, const PictureRect* rect) const {
    const int alpha = RasterDevice::imageOpacity(opacity);
    if (alpha <= 0 || picture.isNull()) {
        return;
    }
    // Limits the rows and columns to those that the picture, the device and the area share, so the
    // row lookups below stay within all three.
    const QRect placed = QRect(at, picture.size()) & device.bounds() & m_area;
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        spansOfRow(device, y, rect, placed, m_spansOfRow);
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - at.y())) - at.x();
        std::uint32_t* line = device.row(y);
        for (const EngineSpan& span : m_spansOfRow) {
            // The opacity scales the rounded coverage and the shift truncates: an alpha of 128
            // turns 255 into 127, while 256 would leave it unchanged.
            RasterDevice::blendSpan(line + span.left, source + span.left, span.right - span.left,
                                    static_cast<std::uint32_t>((span.coverage * alpha) >> 8));
        }
    }
}
