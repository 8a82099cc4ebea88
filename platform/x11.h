#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// The application's own X11 connection, shared with Qt so that replies and events arrive through
// Qt's event loop. Everything here is null or zero when the session is not X11.
class X11 {
public:
    static xcb_connection_t* connection();
    // The root window of the screen the application runs on.
    static xcb_window_t rootWindow();
    static xcb_atom_t atom(const QByteArray& name);
};
