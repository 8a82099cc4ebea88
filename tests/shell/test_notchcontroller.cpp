#include "account/accountmodel.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "account/leaderboardview.h"
#include "engine/typingengine.h"
#include "game/gamecontroller.h"
#include "shell/bubblemotion.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/notchcontroller.h"
#include "shell/notchpanel.h"
#include "shell/screens.h"
#include "support/testbackend.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(BubbleScreen)

namespace {

const QString password = QStringLiteral("correct horse battery");

QCoro::Task<QString> attempt(QCoro::Task<> task) {
    try {
        co_await std::move(task);
        co_return QString();
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
}

template <typename T>
QCoro::Task<QString> attemptValue(QCoro::Task<T> task) {
    try {
        T value = co_await std::move(task);
        Q_UNUSED(value);
        co_return QString();
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
}

bool press(QWidget* target, int key, const QString& text = {},
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// The screen as the controller left it once everything queued for now has run.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class NotchControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<BackendClient> m_client;
    QString m_email;
    double m_now = 100;
    std::unique_ptr<NotchController> m_controller;

    // A controller as the application makes it, over the shared client, with no screen widgets.
    NotchController& make() {
        m_controller = std::make_unique<NotchController>(
            new AccountModel(*m_client), [](BubbleScreen, NotchController&) { return nullptr; },
            [this] { return m_now; });
        return *m_controller;
    }

    // A controller with the application's own screens, signed in.
    void makeWithScreens() {
        m_controller = std::make_unique<NotchController>(new AccountModel(*m_client),
                                                         NotchController::ScreenFactory(),
                                                         [this] { return m_now; });
        QVERIFY(waitForStatus(AccountStatus::Kind::signedIn));
    }

    // Lets whatever moves come to rest, and what the controller does at rest run.
    void rest() {
        m_now += 2;
        m_controller->view()->advanceFrame();
        settle();
    }

    bool waitForStatus(AccountStatus::Kind kind) {
        return QTest::qWaitFor(
            [this, kind] { return m_controller->account()->status().kind() == kind; }, 20000);
    }

    void signIn() {
        QCOMPARE(QCoro::waitFor(attempt(m_controller->account()->signIn(m_email, password))),
                 QString());
        QVERIFY(waitForStatus(AccountStatus::Kind::signedIn));
    }

    // Opens a signed-in bubble and lets the opening step run.
    void openSignedIn() {
        make();
        QVERIFY(waitForStatus(AccountStatus::Kind::signedIn));
        m_controller->open();
        settle();
    }

    void startTest() {
        QVERIFY(m_controller->game()->handle(
            QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"))));
        QCOMPARE(m_controller->game()->engine()->phase(), TestPhase::running);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("conf"));
        if (!TestBackend::configured()) {
            QSKIP("needs the backend fixture");
        }
        m_backend = std::make_unique<TestBackend>();
        m_client = std::make_unique<BackendClient>(
            m_backend->url(), m_backend->publishableKey(),
            std::make_unique<FileSessionStorage>(QDir(m_dir.filePath("session"))));
        // One account for the whole run, signed in through the client's session.
        AccountModel model(*m_client);
        m_email = m_backend->uniqueEmail(QStringLiteral("notch"));
        QCOMPARE(QCoro::waitFor(attemptValue(model.signUp(
                     m_backend->uniqueUsername(QStringLiteral("notch")), m_email, password))),
                 QString());
    }

    void cleanup() {
        m_controller.reset();
        settle();
    }

    void constructionPreRendersHidden() {
        NotchController& controller = make();
        QVERIFY(!controller.wantsOpen());
        QVERIFY(controller.panel()->isVisible());
        QCOMPARE(controller.panel()->windowOpacity(), 0.0);
        settle();
        QVERIFY(!controller.panel()->isVisible());
        QCOMPARE(controller.panel()->windowOpacity(), 1.0);
        QVERIFY(!controller.state()->isOpen());

        const auto flags = controller.panel()->windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!flags.testFlag(Qt::BypassWindowManagerHint));
        QVERIFY(controller.panel()->testAttribute(Qt::WA_TranslucentBackground));
    }

    void layoutUnderTheTopCentre() {
        NotchController& controller = make();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double notchHeight =
            std::max(24, screen->availableGeometry().top() - screen->geometry().top());
        QCOMPARE(controller.state()->notchSize(), QSizeF(180, notchHeight));
        const QRect frame = controller.panel()->geometry();
        QCOMPARE(frame.width(), 940);
        QCOMPARE(frame.height(), int(notchHeight) + 460);
        QCOMPARE(frame.top(), screen->geometry().top());
        QCOMPARE(frame.left(), int(std::lround(screen->geometry().left() +
                                               screen->geometry().width() / 2.0 - 470)));
        QCOMPARE(controller.game()->engine()->charsPerLine(),
                 qsizetype(std::floor(732 / controller.metrics().charWidth)));
    }

    void openAndCloseWhileSignedIn() {
        openSignedIn();
        NotchController& controller = *m_controller;
        QVERIFY(controller.wantsOpen());
        QVERIFY(controller.panel()->isVisible());
        QVERIFY(controller.state()->isOpen());
        QCOMPARE(controller.state()->screen(), BubbleScreen::game);

        startTest();
        controller.close();
        QVERIFY(!controller.wantsOpen());
        QVERIFY(!controller.state()->isOpen());
        QCOMPARE(controller.game()->engine()->phase(), TestPhase::idle);
        // Visible while the outline shuts, gone after.
        QVERIFY(controller.panel()->isVisible());
        QVERIFY(controller.isHidePending());
        controller.close(); // already closing: nothing
        QVERIFY(controller.isHidePending());
        QTRY_VERIFY(!controller.panel()->isVisible());
        QVERIFY(!controller.isHidePending());
    }

    void reopenWithinTheHideKeepsTheScreen() {
        openSignedIn();
        NotchController& controller = *m_controller;
        controller.show(BubbleScreen::leaderboard);
        controller.close();
        controller.open();
        QVERIFY(!controller.isHidePending());
        QCOMPARE(controller.state()->screen(), BubbleScreen::leaderboard);
        settle();
        QVERIFY(controller.state()->isOpen());
        QVERIFY(controller.panel()->isVisible());
    }

    void reopenAfterTheHideStartsOnTheGame() {
        openSignedIn();
        NotchController& controller = *m_controller;
        controller.show(BubbleScreen::leaderboard);
        controller.close();
        QTRY_VERIFY(!controller.panel()->isVisible());
        controller.open();
        QCOMPARE(controller.state()->screen(), BubbleScreen::game);
        QVERIFY(!controller.state()->isOpen());
        settle();
        QVERIFY(controller.state()->isOpen());
    }

    void closeBeforeTheOpeningStepStaysClosed() {
        openSignedIn();
        NotchController& controller = *m_controller;
        controller.close();
        QTRY_VERIFY(!controller.panel()->isVisible());
        controller.open();
        controller.close();
        settle();
        QVERIFY(!controller.state()->isOpen());
    }

    void gateFollowsSignInAndOut() {
        NotchController& controller = make();
        // Still loading: only the auth screen.
        QCOMPARE(controller.gate(BubbleScreen::game), BubbleScreen::auth);
        QVERIFY(waitForStatus(AccountStatus::Kind::signedIn));
        controller.open();
        settle();
        QCOMPARE(controller.gate(BubbleScreen::auth), BubbleScreen::game);
        QCOMPARE(controller.gate(BubbleScreen::leaderboard), BubbleScreen::leaderboard);
        controller.show(BubbleScreen::auth);
        QCOMPARE(controller.state()->screen(), BubbleScreen::game);

        startTest();
        QCOMPARE(QCoro::waitFor(attempt(controller.account()->signOut())), QString());
        QVERIFY(waitForStatus(AccountStatus::Kind::signedOut));
        QCOMPARE(controller.state()->screen(), BubbleScreen::auth);
        QCOMPARE(controller.game()->engine()->phase(), TestPhase::idle);
        controller.show(BubbleScreen::leaderboard);
        QCOMPARE(controller.state()->screen(), BubbleScreen::auth);

        // Signing in switches the open bubble by itself.
        signIn();
        QCOMPARE(controller.state()->screen(), BubbleScreen::game);
        QVERIFY(controller.wantsOpen());
    }

    void routing_data() {
        QTest::addColumn<BubbleScreen>("screen");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<bool>("open");
        QTest::addColumn<BubbleScreen>("after");

        QTest::newRow("game: escape closes") << BubbleScreen::game << int(Qt::Key_Escape)
                                             << QString() << true << false << BubbleScreen::game;
        QTest::newRow("game: a letter types")
            << BubbleScreen::game << int(Qt::Key_A) << "a" << true << true << BubbleScreen::game;
        QTest::newRow("leaderboard: escape goes back")
            << BubbleScreen::leaderboard << int(Qt::Key_Escape) << QString() << true << true
            << BubbleScreen::game;
        QTest::newRow("leaderboard: a letter passes")
            << BubbleScreen::leaderboard << int(Qt::Key_A) << "a" << false << true
            << BubbleScreen::leaderboard;
        QTest::newRow("auth: escape closes") << BubbleScreen::auth << int(Qt::Key_Escape)
                                             << QString() << true << false << BubbleScreen::auth;
        QTest::newRow("auth: a letter passes to the field")
            << BubbleScreen::auth << int(Qt::Key_A) << "a" << false << true << BubbleScreen::auth;
        QTest::newRow("auth: tab passes") << BubbleScreen::auth << int(Qt::Key_Tab) << QString()
                                          << false << true << BubbleScreen::auth;
    }

    void routing() {
        QFETCH(BubbleScreen, screen);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, consumed);
        QFETCH(bool, open);
        QFETCH(BubbleScreen, after);

        openSignedIn();
        NotchController& controller = *m_controller;
        if (screen == BubbleScreen::auth) {
            QCOMPARE(QCoro::waitFor(attempt(controller.account()->signOut())), QString());
            QVERIFY(waitForStatus(AccountStatus::Kind::signedOut));
        } else {
            controller.show(screen);
        }
        QCOMPARE(controller.state()->screen(), screen);

        // Through the panel, as the window system delivers it.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCOMPARE(controller.route(event), consumed);
        QCOMPARE(controller.wantsOpen(), open);
        QCOMPARE(controller.state()->screen(), after);

        if (screen == BubbleScreen::auth) {
            signIn();
        }
    }

    void panelGivesKeysToTheRouterFirst() {
        openSignedIn();
        NotchController& controller = *m_controller;
        press(controller.panel(), Qt::Key_B, QStringLiteral("b"));
        QCOMPARE(controller.game()->engine()->phase(), TestPhase::running);
        press(controller.panel(), Qt::Key_Escape);
        QVERIFY(!controller.wantsOpen());
    }

    void leaderboardAbandonsARunningTest() {
        openSignedIn();
        NotchController& controller = *m_controller;
        startTest();
        controller.show(BubbleScreen::leaderboard);
        QCOMPARE(controller.game()->engine()->phase(), TestPhase::idle);
        controller.show(BubbleScreen::game);
        startTest();
        controller.show(BubbleScreen::game); // unchanged: nothing is reset
        QCOMPARE(controller.game()->engine()->phase(), TestPhase::running);
    }

    void losingFocusCloses() {
        openSignedIn();
        NotchController& controller = *m_controller;
        QEvent deactivate(QEvent::WindowDeactivate);
        // Right after opening: the window manager settling, not the user.
        m_now += 0.01;
        QApplication::sendEvent(controller.panel(), &deactivate);
        QVERIFY(controller.wantsOpen());
        m_now += 1;
        QApplication::sendEvent(controller.panel(), &deactivate);
        QVERIFY(!controller.wantsOpen());
    }

    // A screen prepared ahead for the next switch is built again once what it was built from
    // changes: the leaderboard opens on the test's mode as it is at the switch.
    void preparedScreensFollowTheModeTheyWereBuiltFrom() {
        makeWithScreens();
        NotchController& controller = *m_controller;
        controller.open();
        settle();
        rest();

        const TestMode chosen = controller.game()->engine()->mode() == TestMode::words(50)
                                    ? TestMode::time(60)
                                    : TestMode::words(50);
        // The mode as the test's engine takes it (the game sets it once its words have faded).
        controller.game()->engine()->setMode(chosen);
        settle();
        controller.show(BubbleScreen::leaderboard);
        auto* leaderboard = qobject_cast<LeaderboardView*>(controller.view()->screenWidget());
        QVERIFY(leaderboard != nullptr);
        QCOMPARE(leaderboard->shownMode(), chosen);
    }

    // However the screens prepared ahead came about (after launch with the panel hidden, or at
    // rest), the bubble shows one screen: the panel showing again shows no prepared one.
    void onlyTheCurrentScreenShows() {
        makeWithScreens();
        NotchController& controller = *m_controller;
        settle();
        const auto shownScreens = [&controller] {
            QWidget* content = controller.view()->screenWidget()->parentWidget();
            int shown = 0;
            for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                shown += child->isVisible() ? 1 : 0;
            }
            return shown;
        };
        for (int opening = 0; opening < 2; ++opening) {
            controller.open();
            settle();
            rest();
            QCOMPARE(shownScreens(), 1);
            controller.show(BubbleScreen::leaderboard);
            rest();
            QCOMPARE(shownScreens(), 1);
            controller.close();
            rest();
            rest();
        }
    }

    void gameRequestsReachTheController() {
        openSignedIn();
        NotchController& controller = *m_controller;
        controller.actions().show(BubbleScreen::leaderboard);
        QCOMPARE(controller.state()->screen(), BubbleScreen::leaderboard);
        controller.actions().close();
        QVERIFY(!controller.wantsOpen());
    }

    // With KEYGLIDE_SCREENSHOTS set: the bubble with the application's screens, signed in,
    // closed, half-way through opening and open on each screen, at device pixel ratio 2 over a
    // plain desktop-like backdrop so that the shadow and the glass show.
    void screenshots() {
        const QString folder = qEnvironmentVariable("KEYGLIDE_SCREENSHOTS");
        if (folder.isEmpty()) {
            QSKIP("KEYGLIDE_SCREENSHOTS names no folder");
        }
        m_controller = std::make_unique<NotchController>(new AccountModel(*m_client),
                                                         NotchController::ScreenFactory{},
                                                         [this] { return m_now; });
        QVERIFY(waitForStatus(AccountStatus::Kind::signedIn));
        settle();
        NotchController& controller = *m_controller;
        BubbleState& state = *controller.state();
        constexpr double notchHeight = 37;
        state.setNotchSize({180, notchHeight});
        state.setScreen(BubbleScreen::game);

        // A view of the controller's state on a clock of its own, so frames can be chosen.
        double now = 1000;
        BubbleView view(
            &state,
            [&controller](BubbleScreen screen) { return Screens::build(screen, controller); },
            nullptr, [&now] { return now; });
        view.resize(NotchController::panelWidth,
                    static_cast<int>(notchHeight) + NotchController::panelExtraHeight);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();

        const auto save = [&](const QString& name) {
            const double dpr = 2;
            const QSizeF size(view.size());
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            {
                QPainter painter(&image);
                QLinearGradient backdrop(0, 0, 0, size.height());
                backdrop.setColorAt(0, QColor(58, 74, 102));
                backdrop.setColorAt(1, QColor(120, 96, 128));
                painter.fillRect(QRectF(QPointF(), size), backdrop);
            }
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        };
        const auto run = [&](double seconds) {
            for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
                now += 1.0 / 60;
                view.advanceFrame();
                QCoreApplication::processEvents();
            }
        };

        QVERIFY(save(QStringLiteral("closed")));
        state.animate(BubbleMotion::open, [&state] { state.setIsOpen(true); });
        run(0.1);
        QVERIFY(save(QStringLiteral("opening")));
        run(1);
        QVERIFY(save(QStringLiteral("open-game")));

        state.animate(BubbleMotion::resize,
                      [&state] { state.setScreen(BubbleScreen::leaderboard); });
        run(1);
        auto* board = qobject_cast<LeaderboardView*>(view.screenWidget());
        QVERIFY(board);
        QTRY_VERIFY(!board->isLoading());
        run(0.5);
        QVERIFY(save(QStringLiteral("open-leaderboard")));

        state.animate(BubbleMotion::resize, [&state] { state.setScreen(BubbleScreen::auth); });
        run(1);
        QVERIFY(save(QStringLiteral("open-auth")));
    }
};

QTEST_MAIN(NotchControllerTest)
#include "test_notchcontroller.moc"
