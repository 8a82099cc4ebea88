#include "account/accountmodel.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "otherwindow.h"
#include "platform/x11.h"
#include "shell/bubblehitarea.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/notchcontroller.h"
#include "shell/notchpanel.h"
#include "testdesktop.h"
#include "x11client.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QRegion>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <xcb/shape.h>

namespace {

constexpr int waitMs = 10000;
constexpr int userPauseMs = 300;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Counts the mouse presses that reach a window.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    PressCounter(const PressCounter&) = delete;
    PressCounter& operator=(const PressCounter&) = delete;

    int presses() const { return m_presses; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once per press: the window first, then the widget under the pointer and its parents.
        if (event->type() == QEvent::MouseButtonPress && watched == m_window->windowHandle()) {
            ++m_presses;
        }
        return false;
    }

private:
    QWidget* m_window;
    int m_presses = 0;
};

bool click(QPoint point) {
    return XvfbDisplay::run(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(point.x()),
                             QString::number(point.y()), QStringLiteral("click"),
                             QStringLiteral("1")});
}

// A round-trip on the application's own connection: the server has handled every request the
// application sent before it.
void syncApplication() {
    xcb_connection_t* connection = X11::connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

// The panel is larger than the bubble; with a compositor only the bubble takes clicks, and a
// click beside it reaches the window below. Under openbox and xcompmgr on a private Xvfb, with
// the shape read back from the X server as another client sees it.
class InputShapeTest : public QObject {
    Q_OBJECT

public:
    explicit InputShapeTest(const XvfbDisplay& display) : m_display(display) {}

private:
    const XvfbDisplay& m_display;
    QTemporaryDir m_home;
    std::unique_ptr<TestDesktop> m_desktop;
    std::unique_ptr<X11Client> m_observer;
    std::unique_ptr<OtherWindow> m_other;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<NotchController> m_controller;

    // A controller as the application makes it; nobody is signed in, so it shows the auth
    // screen, and the screens themselves are left out.
    NotchController& make() {
        m_controller = std::make_unique<NotchController>(
            new AccountModel(*m_client), [](BubbleScreen, NotchController&) { return nullptr; });
        return *m_controller;
    }

    xcb_window_t panelWindow() const {
        return static_cast<xcb_window_t>(m_controller->panel()->winId());
    }

    double ratio() const { return m_controller->panel()->devicePixelRatioF(); }

    // The panel's input shape as the server holds it, in device pixels of the window.
    QRegion inputShape() const {
        syncApplication();
        xcb_connection_t* connection = m_observer->connection();
        const Reply<xcb_shape_get_rectangles_reply_t> reply(
            xcb_shape_get_rectangles_reply(
                connection, xcb_shape_get_rectangles(connection, panelWindow(), XCB_SHAPE_SK_INPUT),
                nullptr),
            &std::free);
        QRegion region;
        if (!reply) {
            return region;
        }
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i) {
            region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        return region;
    }

    // What the shape should be for the outline as the view has it now.
    QRegion expectedShape() const {
        const BubbleView* view = m_controller->view();
        const NotchShape shape{view->topRadius(), view->bottomRadius(), true, 0};
        QRegion region;
        for (const QRect& rect :
             BubbleHitArea::of(view->bubbleRect().translated(view->pos()), shape, ratio())) {
            region += rect;
        }
        return region;
    }

    // The panel's window in device pixels, at its place on the screen.
    QRect panelOnScreen() const {
        xcb_connection_t* connection = m_observer->connection();
        const Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(
                connection,
                xcb_translate_coordinates(connection, panelWindow(), m_observer->root(), 0, 0),
                nullptr),
            &std::free);
        const Reply<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, panelWindow()),
                                   nullptr),
            &std::free);
        if (!origin || !size) {
            return {};
        }
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }

    // A point of the panel (device-independent pixels) on the screen.
    QPoint onScreen(QPointF point) const {
        return panelOnScreen().topLeft() +
               QPoint(static_cast<int>(std::lround(point.x() * ratio())),
                      static_cast<int>(std::lround(point.y() * ratio())));
    }

    QRectF openRect() const {
        const QSizeF notch = m_controller->state()->notchSize();
        return {0, 0, BubbleView::openWidth,
                notch.height() + BubbleView::contentHeight(BubbleScreen::auth)};
    }

    // Springs at rest report their targets exactly.
    bool isSettledOpen() const {
        const BubbleView* view = m_controller->view();
        return view->bubbleRect().size() == openRect().size() && view->topRadius() == 16 &&
               view->bottomRadius() == 38;
    }

    // Opens the bubble and waits until the outline has settled.
    void openAndSettle() {
        m_controller->open(m_other->serverTime());
        QTRY_VERIFY_WITH_TIMEOUT(isSettledOpen(), waitMs);
    }

    void waitUntilHidden() {
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isVisible(), waitMs);
    }

private slots:
    void initTestCase() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        QVERIFY(m_home.isValid());
        m_desktop = std::make_unique<TestDesktop>(m_home.filePath(QStringLiteral("home")));
        if (!m_desktop->problem().isEmpty()) {
            QSKIP(qPrintable(m_desktop->problem()));
        }
        QVERIFY(m_desktop->startCompositor());
        QVERIFY(X11::isCompositing());

        m_observer = std::make_unique<X11Client>();
        QVERIFY(m_observer->isConnected());
        // Another program's window under the whole panel and more.
        m_other = std::make_unique<OtherWindow>();
        QVERIFY(m_other->isConnected());
        const QRect screen = QApplication::primaryScreen()->geometry();
        QVERIFY(m_other->show(QRect(0, 0, static_cast<int>(screen.width() * ratio0()),
                                    static_cast<int>(screen.height() * ratio0() * 3 / 4))));

        m_client = std::make_unique<BackendClient>(
            QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
            std::make_unique<FileSessionStorage>(QDir(m_home.filePath(QStringLiteral("session")))));
    }

    void init() {
        make();
        waitUntilHidden();
        // The other program works in the foreground, once the panel's hidden first showing
        // is over.
        QVERIFY(m_other->activate());
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isActiveWindow(), waitMs);
        m_other->forgetEvents();
    }

    void cleanup() {
        m_controller.reset();
        QCoreApplication::processEvents();
    }

    void clickBesideTheBubbleReachesTheWindowBelow_data() {
        // A point of the open bubble's frame (fractions of its size) and an offset from it.
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("left margin") << QPointF(0, 0.5) << QPointF(-30, 0);
        QTest::newRow("right margin") << QPointF(1, 0.5) << QPointF(30, 0);
        QTest::newRow("below") << QPointF(0.5, 1) << QPointF(0, 60);
        // Inside the frame, outside the rounded corner (wall 16 in, corner radius 38).
        QTest::newRow("beside a rounded corner") << QPointF(0, 1) << QPointF(16 + 4, -4);
    }

    void clickBesideTheBubbleReachesTheWindowBelow() {
        QFETCH(QPointF, anchor);
        QFETCH(QPointF, offset);
        openAndSettle();
        // Focus is what a click elsewhere takes away.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel()->isActiveWindow(), waitMs);
        const QRectF bubble =
            m_controller->view()->bubbleRect().translated(m_controller->view()->pos());
        PressCounter counter(m_controller->panel());

        // A click on the bubble stays in it: the panel sees it, the window below does not.
        QVERIFY(click(onScreen(bubble.center())));
        QTRY_COMPARE_WITH_TIMEOUT(counter.presses(), 1, waitMs);
        QVERIFY(m_controller->wantsOpen());

        const QPointF beside(bubble.left() + anchor.x() * bubble.width() + offset.x(),
                             bubble.top() + anchor.y() * bubble.height() + offset.y());
        QVERIFY(m_controller->panel()->rect().contains(beside.toPoint()));
        const QPoint target = onScreen(beside);
        QVERIFY(click(target));
        // The first press the window below sees is this one, not the click on the bubble.
        const std::optional<QPoint> press = m_other->waitForPress(waitMs);
        QVERIFY(press.has_value());
        QCOMPARE(*press + m_other->geometry().topLeft(), target);
        QCOMPARE(counter.presses(), 1);
        // It took the focus, so the bubble closed.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->wantsOpen(), waitMs);
    }

    // The shape covers the bubble and nothing around it, follows the outline through opening,
    // closing and a later opening, and never cuts off what the window draws.
    void shapeFollowsTheOutline() {
        const QRect window(QPoint(0, 0), panelOnScreen().size());
        // Before any opening it is the closed outline, not the whole window.
        QCOMPARE(inputShape(), expectedShape());
        QVERIFY(inputShape().boundingRect().width() < window.width() / 2);

        m_controller->open(m_other->serverTime());
        bool sawMotion = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QCoreApplication::processEvents();
                const QRegion now = inputShape();
                if (now != expectedShape()) {
                    return false;
                }
                sawMotion = sawMotion || !isSettledOpen();
                return isSettledOpen();
            }(),
            waitMs);
        QVERIFY(sawMotion);

        // At rest: the whole open bubble and nothing of the margins.
        const QRegion shape = inputShape();
        const QRectF bubble = m_controller->view()->bubbleRect();
        const auto device = [this](QPointF point) {
            return QPoint(static_cast<int>(point.x() * ratio()),
                          static_cast<int>(point.y() * ratio()));
        };
        const double flare = m_controller->view()->topRadius();
        for (const QPointF inside :
             {bubble.center(), QPointF(bubble.left() + 1, 1), QPointF(bubble.right() - 1, 1),
              QPointF(bubble.left() + flare + 1, bubble.center().y()),
              QPointF(bubble.center().x(), bubble.bottom() - 1)}) {
            QVERIFY2(shape.contains(device(inside)), qPrintable(QString::number(inside.x())));
        }
        for (const QPointF outside :
             {QPointF(bubble.left() - 2, bubble.center().y()),
              QPointF(bubble.right() + 2, bubble.center().y()),
              QPointF(bubble.center().x(), bubble.bottom() + 2), QPointF(2, 2),
              QPointF(m_controller->panel()->width() - 2, m_controller->panel()->height() - 2)}) {
            QVERIFY2(!shape.contains(device(outside)), qPrintable(QString::number(outside.x())));
        }

        // Only the input kind: the window's bounding shape is still the whole window, so the
        // shadow and glow are drawn.
        xcb_connection_t* connection = m_observer->connection();
        const Reply<xcb_shape_query_extents_reply_t> extents(
            xcb_shape_query_extents_reply(
                connection, xcb_shape_query_extents(connection, panelWindow()), nullptr),
            &std::free);
        QVERIFY(extents);
        QCOMPARE(extents->bounding_shaped, uint8_t(0));

        // Closing shrinks it with the outline; the hidden panel keeps the closed outline.
        m_controller->close();
        waitUntilHidden();
        QCOMPARE(inputShape(), expectedShape());
        QVERIFY(inputShape().boundingRect().width() < window.width() / 2);

        // A fresh opening fits it again.
        openAndSettle();
        QCOMPARE(inputShape(), expectedShape());
    }

    // Frames that only turn the glow leave the shape alone; a moving outline sends it anew.
    void restingFramesSendNothing() {
        openAndSettle();
        xcb_connection_t* connection = m_observer->connection();
        xcb_shape_select_input(connection, panelWindow(), 1);
        syncApplication();
        m_observer->atom("sync");
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            std::free(event);
        }

        const auto shapeNotices = [&] {
            syncApplication();
            // A round-trip of the observer's own: every notice sent so far has arrived.
            m_observer->atom("sync");
            const uint8_t notify =
                xcb_get_extension_data(connection, &xcb_shape_id)->first_event + XCB_SHAPE_NOTIFY;
            int count = 0;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                count += (event->response_type & 0x7f) == notify ? 1 : 0;
                std::free(event);
            }
            return count;
        };

        QVERIFY(m_controller->view()->isFrameClockRunning());
        for (int i = 0; i < 10; ++i) {
            m_controller->view()->advanceFrame();
            QCoreApplication::processEvents();
        }
        QCOMPARE(shapeNotices(), 0);

        const QRegion open = inputShape();
        m_controller->close();
        QTRY_VERIFY_WITH_TIMEOUT(inputShape() != open, waitMs);
        QVERIFY(shapeNotices() > 0);
    }

    // Every opening takes the keyboard from the program the user worked in, also one that no
    // key press came with (the tray, a command from another process, the desktop portal), and
    // also when the panel was shown before and is only shown again.
    void everyOpeningTakesTheFocus_data() {
        QTest::addColumn<bool>("withKeyPress");
        QTest::newRow("with a key press") << true;
        QTest::newRow("without a key press") << false;
    }

    void everyOpeningTakesTheFocus() {
        QFETCH(bool, withKeyPress);
        for (int opening = 1; opening <= 3; ++opening) {
            QVERIFY(m_other->activate());
            QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isActiveWindow(), waitMs);
            // The user works there a moment: an opening within a few tens of milliseconds
            // of the panel's hiding is not seen as active by Qt's own focus bookkeeping.
            QTest::qWait(userPauseMs);
            m_controller->open(withKeyPress ? m_other->serverTime() : 0);
            QTRY_VERIFY2_WITH_TIMEOUT(m_controller->panel()->isActiveWindow(),
                                      qPrintable(QStringLiteral("opening %1").arg(opening)),
                                      waitMs);
            m_controller->close();
            waitUntilHidden();
        }
    }

    // Qt may report the panel deactivated while the X server still gives it the keyboard (a
    // focus change out and back in whose second half it missed): the bubble stays open and keys
    // still reach it. A real loss of the keyboard closes it.
    void deactivationCountsOnlyWhenTheKeyboardLeaves() {
        openAndSettle();
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel()->isActiveWindow(), waitMs);
        QTest::qWait(userPauseMs);
        QWidget* panel = m_controller->panel();
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!panel->isActiveWindow());
        QCoreApplication::processEvents();
        QVERIFY(m_controller->wantsOpen());
        QVERIFY(panel->isActiveWindow());

        QVERIFY(m_other->activate());
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->wantsOpen(), waitMs);
    }

    // Without a compositor the surroundings are painted black and take clicks like the bubble;
    // once one runs again, only the bubble does.
    void withoutACompositorTheWholePanelTakesClicks() {
        QVERIFY(m_desktop->stopCompositor());
        // The next test wants its compositor back, even after a failure here.
        const auto restart = qScopeGuard([this] {
            if (!X11::isCompositing()) {
                m_desktop->startCompositor();
            }
        });
        openAndSettle();
        QVERIFY(m_controller->view()->isOpaqueOutside());
        QCOMPARE(inputShape(), QRegion(QRect(QPoint(0, 0), panelOnScreen().size())));
        m_controller->close();
        waitUntilHidden();

        QVERIFY(m_desktop->startCompositor());
        openAndSettle();
        QVERIFY(!m_controller->view()->isOpaqueOutside());
        QCOMPARE(inputShape(), expectedShape());
    }

private:
    // The ratio before any panel exists.
    static double ratio0() { return QApplication::primaryScreen()->devicePixelRatio(); }
};

int main(int argc, char* argv[]) {
    // Room for the panel at a device pixel ratio of 2, too.
    XvfbDisplay display(QSize(2560, 1600));
    if (!display.isRunning()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    InputShapeTest test(display);
    return QTest::qExec(&test, argc, argv);
}

#include "test_inputshape.moc"
