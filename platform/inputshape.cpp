#include "platform/inputshape.h"

#include "platform/x11.h"

#include <algorithm>
#include <limits>
#include <vector>
#include <xcb/shape.h>

namespace {

xcb_connection_t* shapingConnection() {
    xcb_connection_t* connection = X11::connection();
    if (connection == nullptr) {
        return nullptr;
    }
    // Answered once per connection; xcb keeps the reply.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    return shape != nullptr && shape->present != 0 ? connection : nullptr;
}

int16_t coordinate(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

uint16_t extent(int value) {
    return static_cast<uint16_t>(std::clamp<int>(value, 0, std::numeric_limits<uint16_t>::max()));
}

} // namespace

bool InputShape::isSupported() {
    return shapingConnection() != nullptr;
}

void InputShape::set(WId window, const QList<QRect>& rects) {
    if (window == m_window && m_rects == rects) {
        return;
    }
    xcb_connection_t* connection = shapingConnection();
    if (connection == nullptr || window == 0) {
        return;
    }
    std::vector<xcb_rectangle_t> list;
    list.reserve(static_cast<std::size_t>(rects.size()));
    for (const QRect& rect : rects) {
        if (!rect.isEmpty()) {
            list.push_back({coordinate(rect.x()), coordinate(rect.y()), extent(rect.width()),
                            extent(rect.height())});
        }
    }
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(window), 0, 0,
                         static_cast<uint32_t>(list.size()), list.data());
    xcb_flush(connection);
    m_window = window;
    m_rects = rects;
}

void InputShape::clear(WId window) {
    if (window == m_window && !m_rects) {
        return;
    }
    xcb_connection_t* connection = shapingConnection();
    if (connection == nullptr || window == 0) {
        return;
    }
    // No mask at all is the unshaped window.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                   static_cast<xcb_window_t>(window), 0, 0, XCB_PIXMAP_NONE);
    xcb_flush(connection);
    m_window = window;
    m_rects.reset();
}
