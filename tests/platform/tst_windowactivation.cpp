#include "platform/windowactivation.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr int waitMs = 10000;
constexpr int pollMs = 20;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A window manager of the test's own that supports _NET_ACTIVE_WINDOW and records what it is
// asked: it redirects the root's children, so windows map only when it maps them.
class RecordingManager {
public:
    RecordingManager() {
        if (!m_client.isConnected()) {
            return;
        }
        m_activeWindow = m_client.atom("_NET_ACTIVE_WINDOW");
        m_supported = m_client.atom("_NET_SUPPORTED");
        const uint32_t redirect =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const Reply<xcb_generic_error_t> refused(
            xcb_request_check(m_client.connection(), xcb_change_window_attributes_checked(
                                                         m_client.connection(), m_client.root(),
                                                         XCB_CW_EVENT_MASK, &redirect)),
            &std::free);
        if (refused) {
            return;
        }
        xcb_change_property(m_client.connection(), XCB_PROP_MODE_REPLACE, m_client.root(),
                            m_supported, XCB_ATOM_ATOM, 32, 1, &m_activeWindow);
        xcb_flush(m_client.connection());
        m_running = true;
    }

    ~RecordingManager() {
        if (m_running) {
            xcb_delete_property(m_client.connection(), m_client.root(), m_supported);
            xcb_flush(m_client.connection());
        }
    }

    RecordingManager(const RecordingManager&) = delete;
    RecordingManager& operator=(const RecordingManager&) = delete;

    bool isRunning() const { return m_running; }
    X11Client& client() { return m_client; }

    // The next _NET_ACTIVE_WINDOW request, while the application goes on handling its own
    // events; a map request on the way is remembered.
    std::optional<xcb_client_message_event_t> nextActivationRequest() {
        const QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const Reply<xcb_generic_event_t> event(m_client.waitForEvent(pollMs), &std::free);
            if (!event) {
                continue;
            }
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                m_mapRequested = reinterpret_cast<xcb_map_request_event_t*>(event.get())->window;
            }
            if (type != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type == m_activeWindow) {
                return *message;
            }
        }
        return std::nullopt;
    }

    // Maps the window whose map request it holds.
    bool mapRequestedWindow() {
        if (m_mapRequested == XCB_WINDOW_NONE) {
            return false;
        }
        xcb_map_window(m_client.connection(), m_mapRequested);
        xcb_flush(m_client.connection());
        return true;
    }

private:
    X11Client m_client;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_supported = XCB_ATOM_NONE;
    xcb_window_t m_mapRequested = XCB_WINDOW_NONE;
    bool m_running = false;
};

} // namespace

class TestWindowActivation : public QObject {
    Q_OBJECT
public:
    explicit TestWindowActivation(const XvfbDisplay& display) : m_display(display) {}

private slots:
    void init() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
    }

    // A window manager that supports _NET_ACTIVE_WINDOW is asked as on the user's direct
    // behalf, with the press's timestamp; without a press, with the server's time then, since
    // focus-stealing prevention refuses CurrentTime.
    void asksTheWindowManager_data() {
        QTest::addColumn<quint32>("pressTime");
        QTest::newRow("a key press") << 123456u;
        QTest::newRow("no key press") << 0u;
    }

    void asksTheWindowManager() {
        QFETCH(quint32, pressTime);
        RecordingManager manager;
        QVERIFY(manager.isRunning());
        const quint32 before = manager.client().serverTime();
        QVERIFY(before != XCB_CURRENT_TIME);

        QWidget window;
        const auto id = static_cast<xcb_window_t>(window.winId());
        WindowActivation::activate(&window, pressTime);

        const auto request = manager.nextActivationRequest();
        QVERIFY2(request, "no activation request reached the window manager");
        QCOMPARE(request->window, id);
        QCOMPARE(request->format, uint8_t{32});
        QCOMPARE(request->data.data32[0], 2u);
        if (pressTime != 0) {
            QCOMPARE(request->data.data32[1], pressTime);
        } else {
            const quint32 after = manager.client().serverTime();
            QVERIFY2(request->data.data32[1] >= before && request->data.data32[1] <= after,
                     qPrintable(QStringLiteral("%1 not within %2..%3")
                                    .arg(request->data.data32[1])
                                    .arg(before)
                                    .arg(after)));
        }
    }

    // A window manager ignores the request for a window it does not manage yet; a window just
    // shown is asked for again, with the same time, once it is mapped.
    void asksAgainOnceTheWindowIsMapped() {
        RecordingManager manager;
        QVERIFY(manager.isRunning());
        QWidget window;
        window.resize(100, 100);
        window.show();
        WindowActivation::activate(&window, 4242);

        const auto first = manager.nextActivationRequest();
        QVERIFY(first);
        QCOMPARE(first->data.data32[1], 4242u);
        QVERIFY(manager.mapRequestedWindow());
        const auto second = manager.nextActivationRequest();
        QVERIFY2(second, "no second request once the window was mapped");
        QCOMPARE(second->window, static_cast<xcb_window_t>(window.winId()));
        QCOMPARE(second->data.data32[1], 4242u);
    }

private:
    const XvfbDisplay& m_display;
};

KEYGLIDE_XVFB_TEST_MAIN(TestWindowActivation)
#include "tst_windowactivation.moc"
