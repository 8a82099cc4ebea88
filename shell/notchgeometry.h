#pragma once

#include <QSizeF>
#include <qwindowdefs.h>

class QScreen;

// Where the bubble grows from. Linux screens have no camera notch, so this is the substitute
// area: 180 wide, as tall as the top panel (at least 24), centred on the screen the user works on.
struct NotchGeometry {
    static constexpr double width = 180;
    static constexpr double minimumHeight = 24;

    QScreen* screen = nullptr;
    QSizeF size;
    double centerX = 0;

    // The area on the screen the user works on, or, with no screen at all, a default at the
    // origin.
    static NotchGeometry current(WId ignored = 0);
    static NotchGeometry of(QScreen* screen);
    // With more than one screen, the one holding the active window (unless that is `ignored`,
    // the bubble's own), else the one under the pointer; else the primary screen, or the first.
    static QScreen* workScreen(WId ignored = 0);
};
