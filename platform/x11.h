#pragma once

#include <QByteArray>
#include <QColor>

#include <optional>
#include <xcb/xcb.h>

// The application's own X11 connection, shared with Qt so that replies and events arrive through
// Qt's event loop. Everything here is null or zero when the session is not X11.
class X11 {
public:
    static xcb_connection_t* connection();
    // The root window of the screen the application runs on.
    static xcb_window_t rootWindow();
    static xcb_atom_t atom(const QByteArray& name);
    // Whether windows can be see-through: on X11, whether a compositing manager runs on the
    // application's screen (someone owns the selection _NET_WM_CM_S<screen>), asked anew on
    // each call with one round-trip, since one may start or stop at any time. Outside X11 the
    // display server composites itself, so the answer is true.
    static bool isCompositing();
    // Whether the X server's input focus is on `window` now (one round-trip). False outside X11.
    static bool holdsInputFocus(xcb_window_t window);
    // The colour the system tray of the application's screen wants its icons drawn in, which
    // follows the panel's theme: the foreground of _NET_SYSTEM_TRAY_COLORS on the window that owns
    // _NET_SYSTEM_TRAY_S<screen>. None without an X11 tray, or when the tray does not say.
    static std::optional<QColor> systemTrayForeground();

private:
    static int screenNumber();
};
