/*
 * Builds each of the two cubic curves once, on first use, and hands out that same curve on later
 * calls.
 */
#include "ui/easing.h"

#include <QPointF>

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly; ending at (1, 1) completes the animation.
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

namespace Easing {

QEasingCurve easeOut() {
    static const QEasingCurve curve = bezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve;
}

QEasingCurve easeIn() {
    static const QEasingCurve curve = bezier(QPointF(0.42, 0), QPointF(1, 1));
    return curve;
}

} // namespace Easing
