#pragma once

#include <QSizeF>

class QScreen;

// Where the bubble grows from. Linux screens have no camera notch, so this is the substitute
// area: 180 wide, as tall as the top panel (at least 24), centred on the primary screen.
struct NotchGeometry {
    static constexpr double width = 180;
    static constexpr double minimumHeight = 24;

    QScreen* screen = nullptr;
    QSizeF size;
    double centerX = 0;

    // The primary screen's area, or, with no screen at all, a default at the origin.
    static NotchGeometry current();
    static NotchGeometry of(QScreen* screen);
};
