#pragma once

#include "shell/notchshape.h"

#include <QList>
#include <QRect>
#include <QRectF>

// The part of the panel that answers the pointer: the bubble's outline as a few rectangles in
// device pixels, a little larger than the outline rather than smaller, so every pixel of the
// bubble takes clicks while the margins around it (shadow, glow, room for the springs) do not.
struct BubbleHitArea {
    // Strips that follow the flares at the top, and as many for the rounded bottom corners.
    static constexpr int steps = 4;

    // `frame` is the outline's rectangle in the window's device-independent pixels.
    static QList<QRect> of(const QRectF& frame, const NotchShape& shape, double devicePixelRatio);
};
