#include "platform/activescreen.h"

#include "platform/x11.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>

#include <cstdlib>
#include <memory>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

// The screen holding `point`, given in the root window's pixels. A screen's geometry keeps the
// native position of its top left corner, while its size is in device-independent pixels.
QScreen* screenAtNative(QPoint point) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect native(geometry.topLeft(), geometry.size() * screen->devicePixelRatio());
        if (native.contains(point)) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace

QScreen* ActiveScreen::ofActiveWindow(WId ignored) {
    xcb_connection_t* connection = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    const xcb_atom_t property = X11::atom("_NET_ACTIVE_WINDOW");
    if (connection == nullptr || root == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) {
        return nullptr;
    }
    const auto active = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!active || active->format != 32 || xcb_get_property_value_length(active.get()) < 4) {
        return nullptr;
    }
    const xcb_window_t window =
        *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    if (window == XCB_WINDOW_NONE || window == root || window == ignored) {
        return nullptr;
    }
    // All asked at once; a window gone in the meantime answers none. One hidden since is not
    // where the user works, though the window manager may still name it.
    const xcb_get_window_attributes_cookie_t state = xcb_get_window_attributes(connection, window);
    const xcb_get_geometry_cookie_t size = xcb_get_geometry(connection, window);
    const xcb_translate_coordinates_cookie_t origin =
        xcb_translate_coordinates(connection, window, root, 0, 0);
    const auto attributes = reply(xcb_get_window_attributes_reply(connection, state, nullptr));
    const auto geometry = reply(xcb_get_geometry_reply(connection, size, nullptr));
    const auto translated = reply(xcb_translate_coordinates_reply(connection, origin, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry ||
        !translated) {
        return nullptr;
    }
    return screenAtNative(
        QPoint(translated->dst_x + geometry->width / 2, translated->dst_y + geometry->height / 2));
}

QScreen* ActiveScreen::underPointer() {
    xcb_connection_t* connection = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    if (connection == nullptr || root == XCB_WINDOW_NONE) {
        return nullptr;
    }
    const auto pointer =
        reply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    // same_screen is false while the pointer is on another X screen of the display.
    if (!pointer || pointer->same_screen == 0) {
        return nullptr;
    }
    return screenAtNative(QPoint(pointer->root_x, pointer->root_y));
}
