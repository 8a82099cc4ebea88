#include "x11client.h"

#include <QDeadlineTimer>

#include <cstdlib>
#include <memory>
#include <poll.h>

X11Client::X11Client() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen; ++i) {
        xcb_screen_next(&screens);
    }
    m_root = screens.data->root;
}

X11Client::~X11Client() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

xcb_atom_t X11Client::atom(const QByteArray& name) const {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool X11Client::grabKey(uint8_t keycode, uint16_t modifiers) {
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(m_connection,
                          xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    return !error;
}

void X11Client::ungrabKey(uint8_t keycode, uint16_t modifiers) {
    xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
    xcb_flush(m_connection);
}

xcb_generic_event_t* X11Client::waitForEvent(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            return event;
        }
        const auto remaining = static_cast<int>(deadline.remainingTime());
        if (remaining <= 0) {
            return nullptr;
        }
        pollfd reader{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        poll(&reader, 1, remaining);
    }
}
