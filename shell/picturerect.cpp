/*
 * Works out the antialiased coverage of a scaled rectangle once, in the constructor, and answers
 * row by row from what it stored. The constructor clips the rectangle's centre line, turns it
 * upright, and keeps up to three horizontal coverages with the top and bottom in fixed point.
 * spansOfRow() then multiplies each horizontal coverage by the share of the row that lies between
 * top and bottom. A constructor that returns early leaves the object empty, and every row then
 * yields no spans.
 */
#include "shell/picturerect.h"

#include <QPointF>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <utility>

// The arithmetic below is the raster engine's, in its order: a reordered sum or product may round
// another way and move a side's coverage by one.
namespace {

constexpr std::int64_t one = 1 << 16;

std::int64_t fromInt(int value) {
    return static_cast<std::int64_t>(value) * one;
}

int toInt(std::int64_t value) {
    return static_cast<int>(value >> 16);
}

// Both factors carry 16 bits of fraction, so their product carries 32 and is shifted back to 16.
std::int64_t multiply(std::int64_t a, std::int64_t b) {
    return (a * b) >> 16;
}

// Limits the value before the cast, which would be undefined out of range, then truncates toward
// zero: 1.5 becomes 98304.
std::int64_t fromReal(qreal value) {
    const qreal scaled = value * one;
    if (scaled > qreal(INT_MAX) * one) {
        return static_cast<std::int64_t>(INT_MAX) * one;
    }
    if (scaled < qreal(INT_MIN) * one) {
        return static_cast<std::int64_t>(INT_MIN) * one;
    }
    return static_cast<std::int64_t>(scaled);
}

// The cast drops the fraction, so two values less than 1/64 apart in either direction count as the
// same.
bool sameIn26Dot6(qreal a, qreal b) {
    return static_cast<int>((b - a) * 64.) == 0;
}

// Clips the line from (a1, b1) to (a2, b2) to `min` <= a <= `max`, moving b along; returns true
// when the whole line is clipped away.
bool clipAlong(qreal& a1, qreal& b1, qreal& a2, qreal& b2, qreal min, qreal max) {
    if (a1 < min) {
        if (a2 <= min) {
            return true;
        }
        // b moves before a, since the slope needs the old a1: from (0, 0) to (10, 20) with `min`
        // 4, b1 becomes 8 and then a1 becomes 4.
        b1 += (b2 - b1) / (a2 - a1) * (min - a1);
        a1 = min;
    } else if (a1 > max) {
        if (a2 >= max) {
            return true;
        }
        b1 += (b2 - b1) / (a2 - a1) * (max - a1);
        a1 = max;
    }
    if (a2 < min) {
        b2 += (b2 - b1) / (a2 - a1) * (min - a2);
        a2 = min;
    } else if (a2 > max) {
        b2 += (b2 - b1) / (a2 - a1) * (max - a2);
        a2 = max;
    }
    return false;
}

// Returns true when the whole line is clipped away.
bool clipLine(QPointF* pt1, QPointF* pt2, const QRectF& clip) {
    qreal& x1 = pt1->rx();
    qreal& y1 = pt1->ry();
    qreal& x2 = pt2->rx();
    qreal& y2 = pt2->ry();
    // A NaN would fail every comparison in clipAlong() and pass through as if inside.
    if (!qIsFinite(x1) || !qIsFinite(y1) || !qIsFinite(x2) || !qIsFinite(y2)) {
        return true;
    }
    return clipAlong(x1, y1, x2, y2, clip.left(), clip.right()) ||
           clipAlong(y1, x1, y2, x2, clip.top(), clip.bottom());
}

} // namespace

PictureRect::PictureRect(const QRectF& rect, const QTransform& toDevice, const QRect& clip) {
    const QRectF normal = rect.normalized();
    const QRect& clipRect = clip;
    const QPointF a = toDevice.map((normal.topLeft() + normal.bottomLeft()) * 0.5f);
    const QPointF b = toDevice.map((normal.topRight() + normal.bottomRight()) * 0.5f);
    qreal width = normal.height() / normal.width();
    m_valid = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    // Written as !(width > 0.0) so that a NaN ratio, from 0 / 0, is turned away too. `m_valid` is
    // already set here: a rectangle can be valid and still empty.
    if (!m_valid || a == b || !(width > 0.0) || clipRect.isEmpty()) {
        return;
    }
    QPointF pa = a;
    QPointF pb = b;
    // Half the line's thickness, at right angles to it. The clip grows by this much because a
    // centre line outside the clip may still have an edge inside.
    const QPointF offs = QPointF(qAbs(b.y() - a.y()), qAbs(b.x() - a.x())) * width * 0.5;
    const QRectF lineClip(clipRect.topLeft() - offs, clipRect.bottomRight() + QPoint(1, 1) + offs);
    if (clipLine(&pa, &pb, lineClip)) {
        return;
    }
    {
        const QPointF d0 = a - b;
        const qreal w0 = d0.x() * d0.x() + d0.y() * d0.y();
        const QPointF d = pa - pb;
        const qreal w = d.x() * d.x() + d.y() * d.y();
        if (w == 0) {
            return;
        }
        // `width` is thickness over length, so a line shortened by clipping needs a larger ratio
        // to stay as thick: 0.2 of 100 is 20, and cut to 50 the ratio becomes 0.4.
        width *= qSqrt(w0 / w);
    }
    // A horizontal line, turned into a vertical one of the same extent.
    if (sameIn26Dot6(pa.y(), pb.y())) {
        // For a 10 by 4 rectangle at the origin, the line (0, 2) to (10, 2) with ratio 0.4 becomes
        // (5, 0) to (5, 4) with ratio 2.5.
        const qreal x = (pa.x() + pb.x()) * 0.5f;
        const qreal dx = qAbs(pb.x() - pa.x()) * 0.5f;
        const qreal y = pa.y();
        const qreal dy = width * dx;
        pa = QPointF(x, y - dy);
        pb = QPointF(x, y + dy);
        width = 1 / width;
    }
    if (!sameIn26Dot6(pa.x(), pb.x())) {
        m_valid = false;
        return;
    }
    if (pa.y() > pb.y()) {
        std::swap(pa, pb);
    }
    const qreal dy = pb.y() - pa.y();
    // Taken from the full height, before the ends are held to the clip below; a shortened `dy`
    // would narrow the rectangle.
    const qreal halfWidth = 0.5f * width * dy;
    qreal left = pa.x() - halfWidth;
    qreal right = pa.x() + halfWidth;
    left = qBound(qreal(clipRect.left()), left, qreal(clipRect.right() + 1));
    right = qBound(qreal(clipRect.left()), right, qreal(clipRect.right() + 1));
    pa.ry() = qBound(qreal(clipRect.top()), pa.y(), qreal(clipRect.bottom() + 1));
    pb.ry() = qBound(qreal(clipRect.top()), pb.y(), qreal(clipRect.bottom() + 1));
    if (sameIn26Dot6(left, right) || sameIn26Dot6(pa.y(), pb.y())) {
        return;
    }

    const int iLeft = static_cast<int>(left);
    const int iRight = static_cast<int>(right);
    const std::int64_t leftWidth = fromInt(iLeft + 1) - fromReal(left);
    const std::int64_t rightWidth = fromReal(right) - fromInt(iRight);
    int n = 1;
    if (iLeft == iRight) {
        // Both sides fall in one pixel column: from 2.25 to 2.75 both widths are 0.75, and their
        // sum less one gives the 0.5 covered.
        m_coverage[0] = leftWidth == one ? rightWidth * 255 : (rightWidth + leftWidth - one) * 255;
        m_x[0] = iLeft;
        m_length[0] = 1;
    } else {
        m_coverage[0] = leftWidth * 255;
        m_x[0] = iLeft;
        m_length[0] = 1;
        // A left side on a pixel boundary joins the full columns in one span: 2.0 to 5.5 gives
        // columns 2 to 4 in full and column 5 by half. From 2.25, column 2 stands alone and
        // columns 3 and 4 follow in full.
        if (leftWidth == one) {
            m_length[0] = iRight - iLeft;
        } else if (iRight - iLeft > 1) {
            m_coverage[1] = fromInt(255);
            m_x[1] = iLeft + 1;
            m_length[1] = iRight - iLeft - 1;
            ++n;
        }
        if (rightWidth != 0) {
            m_coverage[n] = rightWidth * 255;
            m_x[n] = iRight;
            m_length[n] = 1;
            ++n;
        }
    }
    m_count = n;
    m_firstRow = fromInt(static_cast<int>(pa.y()));
    m_lastRow = fromInt(static_cast<int>(pb.y()));
    m_topFixed = fromReal(pa.y());
    m_bottomFixed = fromReal(pb.y());
    m_clipBottom = clipRect.bottom();
    m_empty = false;
}

int PictureRect::top() const {
    return m_empty ? 0 : toInt(m_firstRow);
}

int PictureRect::bottom() const {
    // The lower side may lie at the clip's far edge, one row past its last, hence the limit. When
    // empty, -1 lies below top()'s 0, so a loop between them does not run.
    return m_empty ? -1 : std::min(toInt(m_lastRow), m_clipBottom);
}

int PictureRect::spansOfRow(int y, Span* spans) const {
    if (m_empty || y < top() || y > bottom()) {
        return 0;
    }
    const std::int64_t row = fromInt(y);
    // The part of the row covered: a top of 1.25 and a bottom of 1.75 give row 1 a height of 0.5,
    // and a full column there gets 127. A bottom of exactly 4 gives row 4 no height, so its spans
    // drop out below.
    const std::int64_t rowHeight = std::min(row + one, m_bottomFixed) - std::max(row, m_topFixed);
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        const int coverage = toInt(multiply(rowHeight, m_coverage[i]));
        if (coverage != 0 && m_length[i] != 0) {
            spans[count++] = {m_x[i], m_length[i], coverage};
        }
    }
    return count;
}
