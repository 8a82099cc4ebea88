#include "game/monotonecurve.h"

namespace {

// Tangent at each point: zero at local extrema, otherwise a weighted harmonic mean of the two
// neighbouring slopes, which keeps every segment within the range of its two ends.
QList<double> tangents(const QList<QPointF>& p) {
    const qsizetype n = p.size();
    QList<double> slopes(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = p[i + 1].x() - p[i].x();
        slopes[i] = dx > 0 ? (p[i + 1].y() - p[i].y()) / dx : 0;
    }
    // The ends take the slope of their segment; the interior mean never exceeds three times the
    // smaller neighbouring slope, which is what keeps the curve monotone between samples.
    QList<double> m(n);
    m[0] = slopes[0];
    m[n - 1] = slopes[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double a = slopes[i - 1];
        const double b = slopes[i];
        if (a * b <= 0) {
            m[i] = 0;
            continue;
        }
        const double h0 = p[i].x() - p[i - 1].x();
        const double h1 = p[i + 1].x() - p[i].x();
        const double w0 = 2 * h1 + h0;
        const double w1 = h1 + 2 * h0;
        m[i] = (w0 + w1) / (w0 / a + w1 / b);
    }
    return m;
}

} // namespace

namespace MonotoneCurve {

void append(QPainterPath& path, const QList<QPointF>& points) {
    if (points.isEmpty()) {
        return;
    }
    if (path.elementCount() == 0) {
        path.moveTo(points.first());
    } else {
        path.lineTo(points.first());
    }
    if (points.size() < 2) {
        return;
    }
    const QList<double> m = tangents(points);
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[i + 1];
        const double third = (b.x() - a.x()) / 3;
        path.cubicTo(QPointF(a.x() + third, a.y() + m[i] * third),
                     QPointF(b.x() - third, b.y() - m[i + 1] * third), b);
    }
}

QPainterPath path(const QList<QPointF>& points) {
    QPainterPath result;
    append(result, points);
    return result;
}

} // namespace MonotoneCurve
