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

quint32 X11Client::serverTime() {
    if (m_clockWindow == XCB_WINDOW_NONE) {
        m_clockWindow = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_clockWindow, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    const xcb_atom_t clock = atom("KEYGLIDE_TEST_CLOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_clockWindow, clock, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(m_connection);
    // Long enough for a loaded machine.
    constexpr int timeoutMs = 20000;
    while (true) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            waitForEvent(timeoutMs), &std::free);
        if (!event) {
            return XCB_CURRENT_TIME;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == m_clockWindow && notify->atom == clock) {
                return notify->time;
            }
        }
    }
}
