#pragma once

#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstdint>

// Which device pixels the paint engine covers, and how much (0 to 255), when it draws an image
// into `rect` through a transform that scales (and moves) it with antialiasing: it rasterises the
// rectangle as a thick line from the middle of its left side to the middle of its right, within
// the clip's bounds, and its coverage falls short of full along the rectangle's sides, even
// whole-pixel ones, by the rounding of that line's arithmetic. Worked out here as Qt 6.4's raster
// engine (QRasterizer::rasterizeLine) does, step for step, so that an image laid on by hand covers
// exactly the pixels the engine's own drawing would.
class PictureRect {
public:
    struct Span {
        int x;
        int length;
        int coverage;
    };

    // `rect` in the painter's coordinates, `toDevice` the painter's transform to device pixels
    // (no rotation or shear), `clip` the device pixels the engine's clip lies within.
    PictureRect(const QRectF& rect, const QTransform& toDevice, const QRect& clip);

    // Whether the engine draws the rectangle so: a transform that rotates, shears or mirrors
    // takes another way.
    bool isValid() const { return m_valid; }

    // The spans of device row `y`, left to right, written to `spans` (three at most); returns
    // how many. Spans of no coverage are left out, as the engine leaves them out.
    int spansOfRow(int y, Span* spans) const;

    // The rows that may have spans.
    int top() const;
    int bottom() const;

private:
    // In the engine's fixed point: 16 bits of fraction.
    using Fixed = std::int64_t;

    bool m_valid = false;
    bool m_empty = true;
    int m_count = 0;
    int m_x[3] = {};
    int m_length[3] = {};
    Fixed m_coverage[3] = {};
    Fixed m_topFixed = 0;
    Fixed m_bottomFixed = 0;
    Fixed m_firstRow = 0;
    Fixed m_lastRow = 0;
    int m_clipBottom = 0;
};
