#include "platform/windowactivation.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

constexpr int waitMs = 10000;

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

    // A window manager that supports _NET_ACTIVE_WINDOW is asked, with the press's timestamp,
    // as on the user's direct behalf.
    void asksTheWindowManager() {
        X11Client manager;
        QVERIFY(manager.isConnected());
        const xcb_atom_t activeWindow = manager.atom("_NET_ACTIVE_WINDOW");
        const xcb_atom_t supported = manager.atom("_NET_SUPPORTED");
        const uint32_t redirect =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> refused(
            xcb_request_check(manager.connection(), xcb_change_window_attributes_checked(
                                                        manager.connection(), manager.root(),
                                                        XCB_CW_EVENT_MASK, &redirect)),
            &std::free);
        QVERIFY(!refused);
        xcb_change_property(manager.connection(), XCB_PROP_MODE_REPLACE, manager.root(), supported,
                            XCB_ATOM_ATOM, 32, 1, &activeWindow);
        xcb_flush(manager.connection());

        QWidget window;
        const auto id = static_cast<xcb_window_t>(window.winId());
        WindowActivation::activate(&window, 123456);

        bool seen = false;
        while (!seen) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
                manager.waitForEvent(waitMs), &std::free);
            QVERIFY2(event, "no activation request reached the window manager");
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type != activeWindow) {
                continue;
            }
            QCOMPARE(message->window, id);
            QCOMPARE(message->format, uint8_t{32});
            QCOMPARE(message->data.data32[0], 2u);
            QCOMPARE(message->data.data32[1], 123456u);
            seen = true;
        }
        xcb_delete_property(manager.connection(), manager.root(), supported);
        xcb_flush(manager.connection());
    }

private:
    const XvfbDisplay& m_display;
};

KEYGLIDE_XVFB_TEST_MAIN(TestWindowActivation)
#include "tst_windowactivation.moc"
