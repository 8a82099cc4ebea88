#include "account/accountmodel.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "otherwindow.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/notchcontroller.h"
#include "shell/notchgeometry.h"
#include "shell/notchpanel.h"
#include "testdesktop.h"
#include "x11client.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

constexpr int waitMs = 10000;

// One X screen of 2560 × 1000 split into two monitors: "left", 1280 × 1000, and the primary
// "right", 1280 × 800 beside it, which leaves a corner below the right one on no monitor.
const QSize rootSize(2560, 1000);
const QRect leftMonitor(0, 0, 1280, 1000);
const QRect rightMonitor(1280, 0, 1280, 800);

enum class Active { none, otherOnLeft, otherOnRight, otherHidden, ownPanel };
enum class Monitor { left, right };

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool movePointer(QPoint point) {
    return XvfbDisplay::run(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

} // namespace

Q_DECLARE_METATYPE(Active)
Q_DECLARE_METATYPE(Monitor)

// With two monitors the bubble opens on the one the user works on: the one holding the active
// window, else the one under the pointer, else the primary. Two RandR monitors on one Xvfb,
// openbox keeping the active window, and a window of another program made active on either.
class WorkScreenTest : public QObject {
    Q_OBJECT

public:
    WorkScreenTest(const XvfbDisplay& display, bool monitors)
        : m_display(display), m_monitors(monitors) {}

private:
    const XvfbDisplay& m_display;
    const bool m_monitors;
    QTemporaryDir m_home;
    std::unique_ptr<TestDesktop> m_desktop;
    std::unique_ptr<X11Client> m_observer;
    std::unique_ptr<OtherWindow> m_other;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<NotchController> m_controller;

    NotchController& make() {
        m_controller = std::make_unique<NotchController>(
            new AccountModel(*m_client), [](BubbleScreen, NotchController&) { return nullptr; });
        return *m_controller;
    }

    static QScreen* screenOf(Monitor monitor) {
        const QRect wanted = monitor == Monitor::left ? leftMonitor : rightMonitor;
        for (QScreen* screen : QApplication::screens()) {
            if (screen->geometry() == wanted) {
                return screen;
            }
        }
        return nullptr;
    }

    xcb_window_t activeWindow() const {
        xcb_connection_t* connection = m_observer->connection();
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, m_observer->root(),
                                                    m_observer->atom("_NET_ACTIVE_WINDOW"),
                                                    XCB_ATOM_WINDOW, 0, 1),
                                   nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) {
            return XCB_WINDOW_NONE;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }

    // What a window manager says when a window becomes active, said by the test itself.
    void announceActive(xcb_window_t window) {
        xcb_connection_t* connection = m_observer->connection();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_observer->root(),
                            m_observer->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_flush(connection);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, waitMs);
    }

    void hideOther() { QVERIFY(m_other->hide()); }

    // The other program's window, active on `monitor`.
    void activateOtherOn(const QRect& monitor) {
        QVERIFY(m_other->show(QRect(monitor.center() - QPoint(200, 150), QSize(400, 300))));
        QVERIFY(m_other->activate());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_other->id(), waitMs);
    }

private slots:
    void initTestCase() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        if (!m_monitors) {
            QSKIP("xrandr cannot set monitors on this display");
        }
        QVERIFY(m_home.isValid());
        // Qt takes RandR 1.5 monitors as screens, the primary first.
        QCOMPARE(QApplication::screens().size(), 2);
        QCOMPARE(QApplication::primaryScreen(), screenOf(Monitor::right));
        QVERIFY(screenOf(Monitor::left) != nullptr);

        m_desktop = std::make_unique<TestDesktop>(m_home.filePath(QStringLiteral("home")));
        if (!m_desktop->problem().isEmpty()) {
            QSKIP(qPrintable(m_desktop->problem()));
        }
        m_observer = std::make_unique<X11Client>();
        QVERIFY(m_observer->isConnected());
        m_other = std::make_unique<OtherWindow>();
        QVERIFY(m_other->isConnected());
        m_client = std::make_unique<BackendClient>(
            QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
            std::make_unique<FileSessionStorage>(QDir(m_home.filePath(QStringLiteral("session")))));
    }

    void cleanup() {
        m_controller.reset();
        QCoreApplication::processEvents();
    }

    void opensWhereTheUserWorks_data() {
        QTest::addColumn<Active>("active");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<Monitor>("expected");

        const QPoint onLeft = leftMonitor.center();
        const QPoint onRight = rightMonitor.center();
        // Below the right monitor, on the left one's height: no monitor there.
        const QPoint nowhere(rightMonitor.center().x(), rightMonitor.bottom() + 100);

        QTest::newRow("active window on the left, pointer on the right")
            << Active::otherOnLeft << onRight << Monitor::left;
        QTest::newRow("active window on the right, pointer on the left")
            << Active::otherOnRight << onLeft << Monitor::right;
        QTest::newRow("no active window, pointer on the left")
            << Active::none << onLeft << Monitor::left;
        QTest::newRow("no active window, pointer on the right")
            << Active::none << onRight << Monitor::right;
        QTest::newRow("no active window, pointer on no monitor: the primary")
            << Active::none << nowhere << Monitor::right;
        QTest::newRow("active window since hidden: the pointer decides")
            << Active::otherHidden << onRight << Monitor::right;
        QTest::newRow("the bubble's own panel active: the pointer decides")
            << Active::ownPanel << onLeft << Monitor::left;
    }

    void opensWhereTheUserWorks() {
        QFETCH(Active, active);
        QFETCH(QPoint, pointer);
        QFETCH(Monitor, expected);

        make();
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isVisible(), waitMs);
        switch (active) {
        case Active::otherOnLeft:
            activateOtherOn(leftMonitor);
            break;
        case Active::otherOnRight:
            activateOtherOn(rightMonitor);
            break;
        case Active::none:
            hideOther();
            announceActive(XCB_WINDOW_NONE);
            break;
        case Active::otherHidden:
            activateOtherOn(leftMonitor);
            hideOther();
            announceActive(m_other->id());
            break;
        case Active::ownPanel:
            hideOther();
            announceActive(static_cast<xcb_window_t>(m_controller->panel()->winId()));
            break;
        }
        QVERIFY(movePointer(pointer));

        m_controller->open();
        QScreen* screen = screenOf(expected);
        const QRect panel = m_controller->panel()->geometry();
        QCOMPARE(panel.top(), screen->geometry().top());
        QCOMPARE(panel.left() + panel.width() / 2,
                 screen->geometry().left() + screen->geometry().width() / 2);
        QCOMPARE(m_controller->state()->notchSize(), NotchGeometry::of(screen).size);
        // The window is on that monitor, as the server has it.
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panel()->screen(), screen, waitMs);
        // The bubble hangs in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->state()->isOpen(), waitMs);
        const QRectF bubble = m_controller->view()->bubbleRect().translated(panel.topLeft());
        QCOMPARE(bubble.center().x(), screen->geometry().left() + screen->geometry().width() / 2.0);
    }

    // A display change while the bubble is open lays it out again where it is, even when the
    // pointer has gone to the other monitor.
    void staysPutWhileOpen() {
        make();
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isVisible(), waitMs);
        activateOtherOn(rightMonitor);
        m_controller->open();
        const QRect opened = m_controller->panel()->geometry();
        QVERIFY(rightMonitor.contains(opened.center()));

        QVERIFY(movePointer(leftMonitor.center()));
        emit screenOf(Monitor::left)->availableGeometryChanged(leftMonitor);
        QCOMPARE(m_controller->panel()->geometry(), opened);
        QVERIFY(m_controller->wantsOpen());

        // The next fresh opening asks again.
        m_controller->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel()->isVisible(), waitMs);
        hideOther();
        announceActive(XCB_WINDOW_NONE);
        m_controller->open();
        QVERIFY(leftMonitor.contains(m_controller->panel()->geometry().center()));
    }
};

int main(int argc, char* argv[]) {
    XvfbDisplay display(rootSize);
    // Held open so the server does not reset (and forget the monitors) between xrandr's runs.
    std::unique_ptr<X11Client> keeper;
    bool monitors = false;
    if (display.isRunning()) {
        keeper = std::make_unique<X11Client>();
        const auto monitor = [](const char* name, const QRect& rect, const char* output) {
            // Sizes in millimetres beside the pixels; about 96 dots per inch.
            const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                         .arg(rect.width())
                                         .arg(rect.width() * 254 / 960)
                                         .arg(rect.height())
                                         .arg(rect.height() * 254 / 960)
                                         .arg(rect.x())
                                         .arg(rect.y());
            return XvfbDisplay::run(QStringLiteral("xrandr"),
                                    {QStringLiteral("--setmonitor"), QString::fromLatin1(name),
                                     geometry, QString::fromLatin1(output)});
        };
        monitors = keeper->isConnected() && monitor("left", leftMonitor, "screen") &&
                   monitor("*right", rightMonitor, "none");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    WorkScreenTest test(display, monitors);
    return QTest::qExec(&test, argc, argv);
}

#include "test_workscreen.moc"
