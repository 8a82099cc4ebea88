#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

// A smooth curve through points in increasing x that never overshoots between them (monotone
// cubic interpolation after Fritsch and Carlson): a flat stretch stays flat, a peak stays at its
// sample. The chart draws its area and both lines with it.
namespace MonotoneCurve {

// Continues `path` through `points`: a line to the first point when the path already has
// elements, else a move to it; then one cubic segment per following point.
void append(QPainterPath& path, const QList<QPointF>& points);

// The curve alone, starting with a move to the first point.
QPainterPath path(const QList<QPointF>& points);

} // namespace MonotoneCurve
