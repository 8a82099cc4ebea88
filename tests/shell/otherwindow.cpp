#include "otherwindow.h"

#include "xvfbdisplay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

// Bounds a window manager that does not react; not a pause.
constexpr int reactionTimeoutMs = 20000;
constexpr int remapMs = 500;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

OtherWindow::OtherWindow() {
    if (!m_client.isConnected()) {
        return;
    }
    xcb_connection_t* connection = m_client.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    m_window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const QByteArray title("another program");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.constData());
    // No frame from the window manager, so the window stands exactly where it is put.
    const xcb_atom_t motifHints = m_client.atom("_MOTIF_WM_HINTS");
    const uint32_t noDecorations[] = {2, 0, 0, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_window, motifHints, motifHints, 32, 5,
                        noDecorations);
    xcb_flush(connection);
}

OtherWindow::~OtherWindow() {
    if (m_window != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_client.connection(), m_window);
        xcb_flush(m_client.connection());
    }
}

QRect OtherWindow::geometry() const {
    xcb_connection_t* connection = m_client.connection();
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, m_window),
                                        nullptr),
        &std::free);
    const Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, m_window), nullptr),
        &std::free);
    const Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, m_window, m_client.root(), 0, 0),
            nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !size || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, size->width, size->height};
}

bool OtherWindow::show(const QRect& where) {
    xcb_connection_t* connection = m_client.connection();
    const uint32_t size[] = {static_cast<uint32_t>(where.width()),
                             static_cast<uint32_t>(where.height())};
    xcb_configure_window(connection, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    xcb_map_window(connection, m_window);
    xcb_flush(connection);
    // The window manager places new windows itself; move this one where the test wants it. A
    // window manager still starting up may drop the request to map it: ask again meanwhile.
    const QString id = QString::number(m_window);
    QElapsedTimer sinceMap;
    sinceMap.start();
    return QTest::qWaitFor(
        [&] {
            const QRect now = geometry();
            if (now.isEmpty()) {
                if (sinceMap.elapsed() > remapMs) {
                    xcb_map_window(connection, m_window);
                    xcb_flush(connection);
                    sinceMap.restart();
                }
                return false;
            }
            if (now.topLeft() == where.topLeft()) {
                return true;
            }
            XvfbDisplay::run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowmove"), id, QString::number(where.x()),
                              QString::number(where.y())});
            return false;
        },
        reactionTimeoutMs);
}

bool OtherWindow::activate() {
    return XvfbDisplay::run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)});
}

bool OtherWindow::hide() {
    xcb_unmap_window(m_client.connection(), m_window);
    xcb_flush(m_client.connection());
    return QTest::qWaitFor([this] { return geometry().isEmpty(); }, reactionTimeoutMs);
}

std::optional<QPoint> OtherWindow::waitForPress(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const Reply<xcb_generic_event_t> event(
            m_client.waitForEvent(static_cast<int>(deadline.remainingTime())), &std::free);
        if (event && (event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
            return QPoint(press->event_x, press->event_y);
        }
    }
    return std::nullopt;
}

quint32 OtherWindow::serverTime() {
    return m_client.serverTime();
}

void OtherWindow::forgetEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_client.connection())) {
        std::free(event);
    }
}
