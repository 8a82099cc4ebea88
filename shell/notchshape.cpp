#include "shell/notchshape.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Distance of a control point from the corner's sharp point, as a fraction of the radius.
constexpr double inset = 0.38;
constexpr double handle = 1.0 - inset;

// One coordinate of a corner's cubic, in units of its radius, from 0 to 1 through the handles'
// coordinates p1 and p2.
double cornerPoint(double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

// Where along the cubic its coordinate with handles p1 and p2 (rising all the way) reaches
// `value`, from below: the other coordinate, rising too, is never overstated.
double cornerParameter(double value, double p1, double p2) {
    const double target = std::clamp(value, 0.0, 1.0);
    double low = 0;
    double high = 1;
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        (cornerPoint(mid, p1, p2) < target ? low : high) = mid;
    }
    return low;
}
} // namespace

NotchShape::Radii NotchShape::radiiIn(QSizeF body) const {
    const double t = std::max(0.0, std::min({topRadius, body.width() / 4, body.height() / 2}));
    const double b =
        std::max(0.0, std::min({bottomRadius, (body.width() - 2 * t) / 2, body.height() - t}));
    return {t, b};
}

double NotchShape::topFlareInset(double radius, double depth) {
    if (radius <= 0) {
        return 0;
    }
    // The flare is the corner's curve with its axes swapped.
    return cornerPoint(cornerParameter(depth / radius, 0, inset), handle, 1) * radius;
}

double NotchShape::bottomCornerInset(double radius, double depth) {
    if (radius <= 0) {
        return 0;
    }
    return cornerPoint(cornerParameter(depth / radius, handle, 1), 0, inset) * radius;
}

QRegion NotchShape::wellInside(const QRectF& rect) const {
    const double extension = std::clamp(topExtension, 0.0, std::max(rect.height(), 0.0));
    const QRectF body(rect.left(), rect.top() + extension, rect.width(), rect.height() - extension);
    const auto [t, b] = radiiIn(body.size());
    // The whole points of [from, to) a point away from both ends.
    const auto within = [](double from, double to) {
        return std::pair(static_cast<int>(std::ceil(from)) + 1,
                         static_cast<int>(std::floor(to)) - 1);
    };
    const auto box = [](std::pair<int, int> columns, std::pair<int, int> rows) {
        return columns.second > columns.first && rows.second > rows.first
                   ? QRegion(columns.first, rows.first, columns.second - columns.first,
                             rows.second - rows.first)
                   : QRegion();
    };
    const double left = body.left() + t;
    const double right = body.right() - t;
    // Between the walls down to the bottom corners, and between the corners down to the bottom.
    const auto upper = within(rect.top(), body.bottom() - b);
    const auto lower = std::pair(upper.second, within(0, body.bottom()).second);
    return box(within(left, right), upper) | box(within(left + b, right - b), lower);
}

std::array<QRect, 4> NotchShape::alongEdge(const QRectF& rect) const {
    // Each corner's curve stays within its square and the walls are straight; the rest of the
    // rectangle lies outside the outline.
    const double extension = std::clamp(topExtension, 0.0, std::max(rect.height(), 0.0));
    const QRectF body(rect.left(), rect.top() + extension, rect.width(), rect.height() - extension);
    const auto [t, b] = radiiIn(body.size());
    const auto floorOf = [](double v) { return static_cast<int>(std::floor(v)); };
    const auto ceilOf = [](double v) { return static_cast<int>(std::ceil(v)); };
    const int top = floorOf(rect.top()) - 1;
    const int bottom = ceilOf(body.bottom()) + 1;
    int flaresEnd = ceilOf(body.top() + t) + 1;
    int cornersStart = floorOf(body.bottom() - b) - 1;
    if (flaresEnd > cornersStart) {
        flaresEnd = cornersStart = std::max(flaresEnd, top);
    }
    const int left = floorOf(body.left()) - 1;
    const int right = ceilOf(body.right()) + 1;
    const double leftWall = body.left() + t;
    const double rightWall = body.right() - t;
    return {
        QRect(QPoint(left, top), QPoint(right - 1, flaresEnd - 1)),
        QRect(QPoint(floorOf(leftWall) - 1, cornersStart), QPoint(ceilOf(rightWall), bottom - 1)),
        QRect(QPoint(floorOf(leftWall) - 1, flaresEnd), QPoint(ceilOf(leftWall), cornersStart - 1)),
        QRect(QPoint(floorOf(rightWall) - 1, flaresEnd),
              QPoint(ceilOf(rightWall), cornersStart - 1)),
    };
}

QPainterPath NotchShape::path(const QRectF& rect) const {
    const double ext = std::clamp(topExtension, 0.0, std::max(rect.height(), 0.0));
    const QRectF body(rect.left(), rect.top() + ext, rect.width(), rect.height() - ext);

    const auto [t, b] = radiiIn(body.size());

    const double left = body.left();
    const double right = body.right();
    const double top = body.top();
    const double bottom = body.bottom();

    QPainterPath path;
    if (ext > 0) {
        path.moveTo(rect.left(), rect.top());
        path.lineTo(left, top);
    } else {
        path.moveTo(left, top);
    }
    path.cubicTo(left + handle * t, top, left + t, top + inset * t, left + t, top + t);
    path.lineTo(left + t, bottom - b);
    path.cubicTo(left + t, bottom - inset * b, left + t + inset * b, bottom, left + t + b, bottom);
    path.lineTo(right - t - b, bottom);
    path.cubicTo(right - t - inset * b, bottom, right - t, bottom - inset * b, right - t,
                 bottom - b);
    path.lineTo(right - t, top + t);
    path.cubicTo(right - t, top + inset * t, right - handle * t, top, right, top);
    if (ext > 0) {
        path.lineTo(rect.right(), rect.top());
    }
    if (closed) {
        path.closeSubpath();
    }
    return path;
}
