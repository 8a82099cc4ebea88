#include "shell/bubblehitarea.h"

#include <cmath>

namespace {

// The smallest rectangle of whole device pixels that holds `rect`.
QRect devicePixels(double left, double top, double right, double bottom, double ratio) {
    const int x0 = static_cast<int>(std::floor(left * ratio));
    const int y0 = static_cast<int>(std::floor(top * ratio));
    const int x1 = static_cast<int>(std::ceil(right * ratio));
    const int y1 = static_cast<int>(std::ceil(bottom * ratio));
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

QList<QRect> BubbleHitArea::of(const QRectF& frame, const NotchShape& shape,
                               double devicePixelRatio) {
    if (frame.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    const auto [t, b] = shape.radiiIn(frame.size());
    const double left = frame.left();
    const double right = frame.right();
    const double top = frame.top();
    const double bottom = frame.bottom();

    QList<QRect> rects;
    rects.reserve(2 * steps + 1);
    // Strips as wide as the outline at their top edge: the flares widen toward the top, the
    // rounded corners toward the walls.
    for (int i = 0; i < steps; ++i) {
        const double upper = t * i / steps;
        const double inset = NotchShape::topFlareInset(t, upper);
        rects << devicePixels(left + inset, top + upper, right - inset, top + t * (i + 1) / steps,
                              devicePixelRatio);
    }
    rects << devicePixels(left + t, top + t, right - t, bottom - b, devicePixelRatio);
    for (int i = 0; i < steps; ++i) {
        const double upper = b * i / steps;
        const double inset = t + NotchShape::bottomCornerInset(b, upper);
        rects << devicePixels(left + inset, bottom - b + upper, right - inset,
                              bottom - b + b * (i + 1) / steps, devicePixelRatio);
    }
    return rects;
}
