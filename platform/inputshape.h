#pragma once

#include <QList>
#include <QRect>
#include <qwindowdefs.h>

#include <optional>

// The part of a window that takes pointer input, through the X SHAPE extension's input kind:
// clicks elsewhere go to the windows below. Unlike a bounding shape (which is what
// QWindow::setMask sets on X11) it leaves everything the window draws visible.
//
// It remembers what it last set, so asking again for the same rectangles costs nothing. Outside
// X11, or on a server without the extension, it does nothing.
class InputShape {
public:
    // Whether the application's display can shape input.
    static bool isSupported();

    // Only `rects` (device pixels, relative to the window's origin) take input; none at all
    // when `rects` is empty.
    void set(WId window, const QList<QRect>& rects);
    // The whole window takes input again.
    void clear(WId window);

private:
    WId m_window = 0;
    // What the window was last given; none while it is unshaped.
    std::optional<QList<QRect>> m_rects;
};
