#include "platform/x11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

xcb_connection_t* X11::connection() {
    if (qGuiApp == nullptr) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

int X11::screenNumber() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return screen;
}

xcb_window_t X11::rootWindow() {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return XCB_WINDOW_NONE;
    }
    const int screen = screenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 1; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.data != nullptr ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t X11::atom(const QByteArray& name) {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool X11::isCompositing() {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return true;
    }
    const xcb_atom_t selection = atom("_NET_WM_CM_S" + QByteArray::number(screenNumber()));
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool X11::holdsInputFocus(xcb_window_t window) {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr || window == XCB_WINDOW_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    return reply && reply->focus == window;
}

std::optional<QColor> X11::systemTrayForeground() {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    const xcb_atom_t colours = atom("_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    // Foreground, error, warning and success, each as red, green and blue of 16 bits.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, owner->owner, colours, XCB_ATOM_CARDINAL, 0, 12),
            nullptr),
        &std::free);
    if (!property || property->format != 32 || property->value_len < 3) {
        return std::nullopt;
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    const auto channel = [values](int i) { return static_cast<int>((values[i] & 0xffff) >> 8); };
    return QColor(channel(0), channel(1), channel(2));
}
