#pragma once

#include "x11client.h"

#include <QPoint>
#include <QRect>

#include <optional>

// A plain window of another program on the test's display, on a connection of its own, that
// records the pointer buttons pressed in it.
class OtherWindow {
public:
    OtherWindow();
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    bool isConnected() const { return m_client.isConnected(); }
    xcb_window_t id() const { return m_window; }

    // Maps the window (undecorated) at `where`, in root coordinates, and waits until it shows
    // there.
    bool show(const QRect& where);
    // Asks the window manager to make it the active window and waits until it is.
    bool activate();
    // Takes it off the screen and waits until the window manager has let it go.
    bool hide();
    // Its rectangle on the screen, in root coordinates.
    QRect geometry() const;
    // Where the next button press within `timeoutMs` landed (window coordinates); none without.
    std::optional<QPoint> waitForPress(int timeoutMs);
    // The X server's time now: what a user's action would carry to the window manager.
    quint32 serverTime();
    // Drops the events so far.
    void forgetEvents();

private:
    X11Client m_client;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};
