#pragma once

#include <QtGlobal>

class QWidget;

// Gives a window keyboard focus at once. On X11 the request carries the timestamp of the user's
// key press (source: direct user action), so the window manager's focus-stealing prevention lets
// it through; elsewhere it is Qt's own activateWindow().
class WindowActivation {
public:
    static void activate(QWidget* window, quint32 timestamp);
};
