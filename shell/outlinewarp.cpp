#include "shell/outlinewarp.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Segment {
    double target0;
    double target1;
    double source0;
    double source1;
};

// One direction of a drawing: where a picture's point lands on the device, and how the bands
// along it are cut into pieces to draw.
struct Axis {
    double scale;
    double offset;
    double origin;
    double pixelsPerPoint;
    bool onPixels;

    double place(double target) const {
        const double at = scale * (origin + target) + offset;
        return onPixels ? std::round(at) : at;
    }

    // Appends the pieces of the source stretch [low, high] (points) mapped through the bands
    // `from` -> `to`; the band `repeated` is cut from its middle and repeated instead.
    template <std::size_t N>
    void cut(const std::array<double, N>& from, const std::array<double, N>& to, double low,
             double high, std::size_t repeated, std::vector<Segment>& out) const;
};

// Piecewise-linear map of `value` from the bands `from` onto the bands `to`.
template <std::size_t N>
double mapThrough(const std::array<double, N>& from, const std::array<double, N>& to,
                  double value) {
    if (value <= from.front()) {
        return to.front() + (value - from.front());
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (value <= from[i + 1]) {
            const double span = from[i + 1] - from[i];
            const double f = span > 0 ? (value - from[i]) / span : 0;
            return to[i] + f * (to[i + 1] - to[i]);
        }
    }
    return to.back() + (value - from.back());
}

template <std::size_t N>
void Axis::cut(const std::array<double, N>& from, const std::array<double, N>& to, double low,
               double high, std::size_t repeated, std::vector<Segment>& out) const {
    const bool sameResolution = onPixels && std::abs(scale - pixelsPerPoint) < 1e-9;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const double p0 = i == 0 ? low : std::max(low, from[i]);
        const double p1 = i + 2 == N ? high : std::min(high, from[i + 1]);
        if (p1 <= p0) {
            continue;
        }
        const double t0 = place(mapThrough(from, to, p0));
        const double t1 = place(mapThrough(from, to, p1));
        if (t1 <= t0) {
            continue;
        }
        const double s0 = p0 * pixelsPerPoint;
        const double s1 = p1 * pixelsPerPoint;
        if (!sameResolution) {
            out.push_back({t0, t1, s0, s1});
            continue;
        }
        if (i == repeated) {
            // The band's two ends are kept, so whatever reaches into it from its neighbours stays
            // in place; the middle, the same all along, is cut out or repeated.
            const double length = t1 - t0;
            const double from = std::round(s0);
            const double to = std::round(s1);
            const double kept = std::min(length, to - from);
            const double head = std::floor(kept / 2);
            const double tail = kept - head;
            out.push_back({t0, t0 + head, from, from + head});
            const double chunk = std::max(1.0, std::floor((to - from) / 2));
            const double centre = std::round((from + to - chunk) / 2);
            const double gap = t1 - tail - (t0 + head);
            const auto copies = static_cast<int>(std::ceil(std::max(0.0, gap) / chunk));
            for (int i = 0; i < copies; ++i) {
                const double t = t0 + head + i * chunk;
                const double piece = std::min(chunk, t1 - tail - t);
                out.push_back({t, t + piece, centre, centre + piece});
            }
            out.push_back({t1 - tail, t1, to - tail, to});
            continue;
        }
        if (std::abs((s1 - s0) - (t1 - t0)) < 1) {
            // Unstretched: a copy, its source snapped to whole pixels.
            const double start = std::round(s0);
            out.push_back({t0, t1, start, start + (t1 - t0)});
        } else {
            out.push_back({t0, t1, s0, s1});
        }
    }
}

// The device pixels of `segments` (whole pixels, in order) within [low, high), each with the
// picture's pixel the paint engine takes for it: it steps through a piece's source in 16.16
// fixed point from the middle of its first pixel, which for an unstretched piece on whole pixels
// is a plain copy.
OutlineWarp::PixelRun toPixels(const std::vector<Segment>& segments, int extent, int low,
                               int high) {
    OutlineWarp::PixelRun run;
    if (segments.empty()) {
        return run;
    }
    run.first = std::max(low, static_cast<int>(segments.front().target0));
    const int last = std::min(high, static_cast<int>(segments.back().target1));
    if (last <= run.first) {
        return run;
    }
    run.source.assign(static_cast<std::size_t>(last - run.first), -1);
    for (const Segment& segment : segments) {
        const auto t0 = static_cast<int>(segment.target0);
        const auto t1 = static_cast<int>(segment.target1);
        const int from = std::max(t0, run.first);
        const int to = std::min(t1, last);
        if (to <= from) {
            continue;
        }
        const double scale = (segment.source1 - segment.source0) / (t1 - t0);
        const auto step = static_cast<std::int64_t>(static_cast<int>(65536 * scale));
        const auto start =
            static_cast<std::int64_t>(static_cast<std::uint32_t>(segment.source0 * 65536)) +
            static_cast<int>(std::ceil((from + 0.5 - t0) * scale * 65536)) - 1;
        for (int t = from; t < to; ++t) {
            const auto index = static_cast<int>((start + (t - from) * step) >> 16);
            if (index >= 0 && index < extent) {
                run.source[static_cast<std::size_t>(t - run.first)] = index;
            }
        }
    }
    return run;
}

NotchShape::Radii radiiOf(const OutlineWarp::Outline& outline) {
    return NotchShape{outline.topRadius, outline.bottomRadius, false, 0}.radiiIn(outline.frame);
}

} // namespace

OutlineWarp::OutlineWarp(const Outline& from, const Outline& to, double margin, Stretch stretch)
    : m_stretch(stretch)
    , m_fromX(xKnots(from, margin))
    , m_toX(xKnots(to, margin))
    , m_fromY(yKnots(from, margin))
    , m_toY(yKnots(to, margin)) {
    m_identity = m_fromX == m_toX && m_fromY == m_toY;
}

OutlineWarp::XKnots OutlineWarp::xKnots(const Outline& outline, double margin) {
    const auto [t, b] = radiiOf(outline);
    const double w = outline.frame.width();
    return {
        0,          margin,        margin + t, margin + t + b, margin + w - t - b, margin + w - t,
        margin + w, 2 * margin + w};
}

OutlineWarp::YKnots OutlineWarp::yKnots(const Outline& outline, double margin) {
    const auto [t, b] = radiiOf(outline);
    const double h = outline.frame.height();
    return {0, margin, margin + t, margin + h - b, margin + h, 2 * margin + h};
}

QPointF OutlineWarp::map(QPointF source) const {
    if (m_identity) {
        return source;
    }
    return {mapThrough(m_fromX, m_toX, source.x()), mapThrough(m_fromY, m_toY, source.y())};
}

OutlineWarp::PixelRun OutlineWarp::columns(const QTransform& device, double originX, double left,
                                           double right, double pixelsPerPoint, int extent, int low,
                                           int high) const {
    const Axis x{device.m11(), device.dx(), originX, pixelsPerPoint, true};
    std::vector<Segment> segments;
    x.cut(m_fromX, m_toX, left / pixelsPerPoint, right / pixelsPerPoint,
          m_stretch == Stretch::repeat ? 3 : m_fromX.size(), segments);
    return toPixels(segments, extent, low, high);
}

OutlineWarp::PixelRun OutlineWarp::rows(const QTransform& device, double originY, double top,
                                        double bottom, double pixelsPerPoint, int extent, int low,
                                        int high) const {
    const Axis y{device.m22(), device.dy(), originY, pixelsPerPoint, true};
    std::vector<Segment> segments;
    y.cut(m_fromY, m_toY, top / pixelsPerPoint, bottom / pixelsPerPoint,
          m_stretch == Stretch::repeat ? 2 : m_fromY.size(), segments);
    return toPixels(segments, extent, low, high);
}

void OutlineWarp::draw(QPainter& painter, QPointF origin, const QImage& image, const QRectF& source,
                       double pixelsPerPoint) const {
    // Drawn in device pixels where the painter allows: a piece whose size does not change is
    // then a plain copy, which is several times faster than a scaled one even at scale 1.
    const QTransform device = painter.deviceTransform();
    const bool onPixels =
        device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
    const QRectF points(source.topLeft() / pixelsPerPoint, source.size() / pixelsPerPoint);
    Axis x{onPixels ? device.m11() : 1, onPixels ? device.dx() : 0, origin.x(), pixelsPerPoint,
           onPixels};
    Axis y{onPixels ? device.m22() : 1, onPixels ? device.dy() : 0, origin.y(), pixelsPerPoint,
           onPixels};
    const bool repeat = m_stretch == Stretch::repeat;
    std::vector<Segment> columns;
    std::vector<Segment> rows;
    x.cut(m_fromX, m_toX, points.left(), points.right(), repeat ? 3 : m_fromX.size(), columns);
    y.cut(m_fromY, m_toY, points.top(), points.bottom(), repeat ? 2 : m_fromY.size(), rows);

    painter.save();
    if (onPixels) {
        painter.setWorldTransform(device.inverted() * painter.worldTransform());
    }
    for (const Segment& row : rows) {
        for (const Segment& column : columns) {
            painter.drawImage(
                QRectF(QPointF(column.target0, row.target0), QPointF(column.target1, row.target1)),
                image,
                QRectF(QPointF(column.source0, row.source0), QPointF(column.source1, row.source1)));
        }
    }
    painter.restore();
}
