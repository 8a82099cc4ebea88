#include "platform/windowactivation.h"

#include "platform/x11.h"
#include "platform/x11servertime.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// _NET_ACTIVE_WINDOW's source indication for a request on the user's direct behalf.
constexpr uint32_t sourceUserAction = 2;

// Whether a window manager that understands _NET_ACTIVE_WINDOW is running.
bool managerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = X11::atom("_NET_SUPPORTED");
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

void askWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindow,
                      xcb_window_t id, quint32 timestamp) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = activeWindow;
    event.data.data32[0] = sourceUserAction;
    event.data.data32[1] = timestamp;
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// A window manager ignores a request for a window it does not manage yet, and a window just
// shown is managed only once the manager has handled its map request: ask once more when the
// window is first exposed.
class AskAgainOnExpose : public QObject {
public:
    static constexpr const char* lookupName = "keyglide-activation-on-expose";

    AskAgainOnExpose(QWindow* window, std::function<void()> ask)
        : QObject(window), m_window(window), m_ask(std::move(ask)) {
        setObjectName(QLatin1String(lookupName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            m_ask();
            deleteLater();
        }
        return false;
    }

private:
    QWindow* m_window;
    std::function<void()> m_ask;
};

} // namespace

void WindowActivation::activate(QWidget* window, quint32 timestamp) {
    if (window == nullptr) {
        return;
    }
    window->raise();
    xcb_connection_t* connection = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    const xcb_atom_t activeWindow = X11::atom("_NET_ACTIVE_WINDOW");
    if (connection == nullptr || root == XCB_WINDOW_NONE) {
        window->activateWindow();
        return;
    }
    // Without a user's key press (the tray, a command, the desktop portal) the request carries
    // the server's time now: CurrentTime is what focus-stealing prevention refuses.
    if (timestamp == 0) {
        timestamp = X11ServerTime::now();
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (activeWindow == XCB_ATOM_NONE || !managerSupports(connection, root, activeWindow)) {
        // No window manager to ask: take the focus directly, with the press's time (Qt would
        // use the time of the last event it saw, which may predate the press).
        if (window->isVisible()) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, timestamp);
            xcb_flush(connection);
        }
        return;
    }
    askWindowManager(connection, root, activeWindow, id, timestamp);
    QWindow* handle = window->windowHandle();
    if (handle != nullptr && !handle->isExposed()) {
        delete handle->findChild<QObject*>(QLatin1String(AskAgainOnExpose::lookupName),
                                           Qt::FindDirectChildrenOnly);
        new AskAgainOnExpose(handle, [connection, root, activeWindow, id, timestamp] {
            askWindowManager(connection, root, activeWindow, id, timestamp);
        });
    }
}
