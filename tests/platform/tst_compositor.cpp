#include "platform/x11.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QTest>

// Whether a compositing manager runs is asked of the X server each time: none on a bare Xvfb,
// one as soon as another client takes the manager's selection, none again once it lets go.
class TestCompositor : public QObject {
    Q_OBJECT
public:
    explicit TestCompositor(const XvfbDisplay& display) : m_display(display) {}

private slots:
    void init() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
    }

    void followsTheSelectionOwner() {
        QVERIFY(!X11::isCompositing());

        X11Client compositor;
        QVERIFY(compositor.isConnected());
        xcb_connection_t* connection = compositor.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, compositor.root(), 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = compositor.atom("_NET_WM_CM_S0");
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
        // A round-trip of its own, so the server has seen the claim before the question.
        QCOMPARE(compositor.atom("_NET_WM_CM_S0"), selection);
        QVERIFY(X11::isCompositing());

        xcb_destroy_window(connection, window);
        QCOMPARE(compositor.atom("_NET_WM_CM_S0"), selection);
        QVERIFY(!X11::isCompositing());
    }

    // Another screen's manager is not ours.
    void otherScreensDoNotCount() {
        X11Client other;
        QVERIFY(other.isConnected());
        xcb_connection_t* connection = other.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, other.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = other.atom("_NET_WM_CM_S1");
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
        QCOMPARE(other.atom("_NET_WM_CM_S1"), selection);
        QVERIFY(!X11::isCompositing());
    }

private:
    const XvfbDisplay& m_display;
};

KEYGLIDE_XVFB_TEST_MAIN(TestCompositor)
#include "tst_compositor.moc"
