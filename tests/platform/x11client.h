#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

// Another X client on the test's display (a second program, or a window manager), with its own
// connection: what the code under test must cope with.
class X11Client {
public:
    X11Client();
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const QByteArray& name) const;

    // Grabs a key on the root window; false when the server refuses.
    bool grabKey(uint8_t keycode, uint16_t modifiers);
    void ungrabKey(uint8_t keycode, uint16_t modifiers);
    // The next event within `timeoutMs`, or null; the caller frees it.
    xcb_generic_event_t* waitForEvent(int timeoutMs);
    // The X server's time now, as a client learns it: from the notice of a change on a window of
    // its own (other events that arrive meanwhile are dropped). CurrentTime (0) when none came.
    quint32 serverTime();

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_clockWindow = XCB_WINDOW_NONE;
};
