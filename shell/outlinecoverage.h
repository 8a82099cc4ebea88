#pragma once

#include "shell/notchshape.h"

#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <vector>

class PictureRect;
class QImage;
class RasterDevice;

// The antialiased coverage of a clip to the bubble's outline on a device, as the paint engine
// rasterises the clip, made for one frame of a moving outline on the painting thread. The
// outline's well-inside points are covered in full; only a narrow band along its edge (the flares,
// the walls, the bottom corners) is asked of the painter, in small pictures. OutlineClip, made once
// for the outline at rest, pictures the whole area instead, far too slow for every frame.
class OutlineCoverage {
public:
    // `path` is the clip exactly as the painter is given it, `shape.path(frame)` in coordinates
    // that `toDevice` takes to device pixels: a whole number of pixels a point, and a whole
    // pixel's offset. Only device pixels in `area` are asked about.
    void prepare(const QPainterPath& path, const NotchShape& shape, const QRectF& frame,
                 const QTransform& toDevice, const QRect& area);

    // Calls `run(left, right, partial)` for the pixels [left, right) of row `y` that the clip
    // covers, left to right: in full where `partial` is nullptr, else by `partial[x - left]`
    // (which may be 0). Rows outside the area have none.
    template <typename Run>
    void forEachRun(int y, Run&& run) const {
        const int row = y - m_area.top();
        if (row < 0 || row >= m_area.height()) {
            return;
        }
        const auto first = static_cast<std::size_t>(m_rowStart[static_cast<std::size_t>(row)]);
        const auto last = static_cast<std::size_t>(m_rowStart[static_cast<std::size_t>(row) + 1]);
        for (std::size_t i = first; i < last; ++i) {
            const Span& span = m_spans[i];
            run(span.left, span.right,
                span.partial < 0 ? nullptr : m_partial.data() + span.partial);
        }
    }

    // Lets go of the memory kept from frame to frame; prepare() makes it again.
    void release() { *this = OutlineCoverage(); }

    // The coverage (0 to 255) of the pixels [left, right) of row `y`.
    void coverageOfRow(int y, int left, int right, std::uint8_t* coverage) const;

    // The device pixels that the clip spans within `device`'s clip: the bounds the paint engine
    // keeps for it.
    QRect boundsWithin(const RasterDevice& device) const;

    // Lays `picture` (premultiplied ARGB, pixel for pixel with the device, its top-left pixel at
    // device pixel `at`) onto `device` at `opacity`, through the clip: what the painter's
    // drawImage() does with the painter clipped to the path and at that opacity, to the bit.
    // The painter covers the picture's rectangle in full, or as `rect` says where it draws
    // through a scaling transform with antialiasing.
    void drawPicture(const RasterDevice& device, const QImage& picture, QPoint at, double opacity,
                     const PictureRect* rect) const;

    // A span of a row that the engine blends at once: pixels [left, right) at `coverage`.
    struct EngineSpan {
        int left;
        int right;
        int coverage;
    };
    // The spans the engine blends on device row `y` when it draws a picture over the device
    // pixels `placed` through the clip, left to right: the picture's rectangle covered as `rect`
    // says (in full where it is nullptr), cut by the clip's spans and the device's clip.
    void spansOfRow(const RasterDevice& device, int y, const PictureRect* rect, const QRect& placed,
                    std::vector<EngineSpan>& spans) const;

private:
    struct Span {
        int left;
        int right;
        // Where the span's coverage begins in m_partial; -1 when covered in full.
        int partial;
    };
    struct RowSpan {
        int row;
        Span span;
    };
    // Adds the spans of `coverage` (one byte a pixel, `pixels` wide) for device pixels `pixels`.
    void addPartial(const QRect& pixels, const std::vector<std::uint8_t>& coverage,
                    std::vector<RowSpan>& spans);

    QRect m_area;
    std::vector<Span> m_spans;
    // Where each row's spans begin in m_spans, and one past the last row's.
    std::vector<int> m_rowStart;
    std::vector<std::uint8_t> m_partial;
    // Kept from frame to frame, so that each frame does not allocate them again.
    std::vector<std::uint32_t> m_scratch;
    std::vector<RowSpan> m_gathered;
    mutable std::vector<EngineSpan> m_spansOfRow;
};
