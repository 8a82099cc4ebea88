#pragma once

#include "shell/notchshape.h"

#include <QRectF>

class QPainter;

// The bubble's dark body and its faint rim, reaching 6 points above the frame so the body
// joins the screen's top edge.
struct GlassBody {
    // Only the radii are used; the body is always closed, the rim always open at the top.
    NotchShape shape;
    // 0 closed, 1 open; values between come from the opening and closing springs.
    double openness = 0;

    static constexpr double topOverlap = 6;

    void paint(QPainter& painter, const QRectF& frame) const;
};
