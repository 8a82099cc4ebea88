#pragma once

#include <QtGlobal>

class QWidget;

// Gives a shown window keyboard focus at once. On X11 the window manager is asked with the
// timestamp of the user's key press (source: direct user action), so its focus-stealing
// prevention lets the request through; a timestamp of 0 (no key press came with the request)
// stands for the server's time now. A window not yet mapped is asked for again once exposed.
// With no window manager the window takes the focus itself. Elsewhere it is Qt's own
// activateWindow().
class WindowActivation {
public:
    static void activate(QWidget* window, quint32 timestamp);
};
