#include "platform/x11globalshortcut.h"
#include "shell/appdelegate.h"
#include "shell/notchcontroller.h"
#include "shell/settingsview.h"
#include "shell/shortcutrecorder.h"
#include "shell/trayicon.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"
#include "xvfbtestmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<KeyBinding>)

namespace {

constexpr int waitMs = 10000;
constexpr std::uint32_t fourKey = 13;
constexpr std::uint32_t fiveKey = 14;

QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

KeyBinding fourWith(Qt::KeyboardModifiers modifiers) {
    return {fourKey, modifiers, QStringLiteral("4")};
}

QList<SettingsView*> settingsWindows() {
    QList<SettingsView*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<SettingsView*>(widget)) {
            windows << view;
        }
    }
    return windows;
}

} // namespace

// The application as main() starts it: the real controller, shortcut, tray and settings, with
// the settings, autostart folder and session files in a folder of the test's own.
class AppDelegateTest : public QObject {
    Q_OBJECT

public:
    explicit AppDelegateTest(const XvfbDisplay& display) : m_display(display) {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("settings")));
        // The X11 session the private Xvfb stands for, whatever session runs the tests.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
    }

private:
    const XvfbDisplay& m_display;
    QTemporaryDir m_home;
    std::unique_ptr<AppDelegate> m_delegate;

    // A launch after the first one: no greeting to wait for.
    AppDelegate& launchAgain() {
        settings().setValue(QStringLiteral("hasLaunchedBefore"), true);
        settings().setValue(QStringLiteral("migratedShortcutToShift4"), true);
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }

    void skipWithoutX11() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed");
        }
    }

    QAction* menuItem(const QString& text) const {
        for (QAction* action : m_delegate->tray()->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

private slots:
    void init() {
        QVERIFY(m_home.isValid());
        settings().clear();
    }

    void cleanup() {
        m_delegate.reset();
        QCoreApplication::processEvents();
        QCOMPARE(settingsWindows().size(), 0);
    }

    void launchSequence_data() {
        QTest::addColumn<bool>("launchedBefore");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<std::optional<KeyBinding>>("stored");
        QTest::addColumn<std::optional<KeyBinding>>("expected");

        const KeyBinding shiftFour = ShortcutName::toggleBubble().defaultBinding;
        const KeyBinding superFour = fourWith(Qt::MetaModifier);
        const KeyBinding superShiftFour = fourWith(Qt::MetaModifier | Qt::ShiftModifier);
        const KeyBinding superFive{fiveKey, Qt::MetaModifier, QStringLiteral("5")};
        using Binding = std::optional<KeyBinding>;

        QTest::newRow("first launch, super+4 migrates")
            << false << false << Binding(superFour) << Binding(shiftFour);
        QTest::newRow("first launch, super+shift+4 stays")
            << false << false << Binding(superShiftFour) << Binding(superShiftFour);
        QTest::newRow("first launch, super+5 stays")
            << false << false << Binding(superFive) << Binding(superFive);
        QTest::newRow("first launch, never bound")
            << false << false << Binding() << Binding(shiftFour);
        QTest::newRow("first launch, cleared stays cleared")
            << false << true << Binding() << Binding();
        QTest::newRow("second launch, super+4 stays")
            << true << false << Binding(superFour) << Binding(superFour);
    }

    void launchSequence() {
        QFETCH(bool, launchedBefore);
        QFETCH(bool, cleared);
        QFETCH(std::optional<KeyBinding>, stored);
        QFETCH(std::optional<KeyBinding>, expected);

        if (launchedBefore) {
            settings().setValue(QStringLiteral("hasLaunchedBefore"), true);
            settings().setValue(QStringLiteral("migratedShortcutToShift4"), true);
        }
        if (stored || cleared) {
            ShortcutRegistry().setBinding(ShortcutName::toggleBubble(), stored);
        }

        m_delegate = std::make_unique<AppDelegate>();
        QCOMPARE(AppDelegate::shared(), nullptr);
        QCOMPARE(m_delegate->notch(), nullptr);
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        m_delegate->applicationDidFinishLaunching();

        QCOMPARE(AppDelegate::shared(), m_delegate.get());
        QVERIFY(m_delegate->notch() != nullptr);
        QCOMPARE(settings().value(QStringLiteral("hasLaunchedBefore")).toBool(), true);
        QCOMPARE(settings().value(QStringLiteral("migratedShortcutToShift4")).toBool(), true);
        QCOMPARE(m_delegate->shortcuts()->binding(ShortcutName::toggleBubble()), expected);
        QCOMPARE(ShortcutRegistry().binding(ShortcutName::toggleBubble()), expected);
        QVERIFY(!m_delegate->notch()->wantsOpen());

        if (launchedBefore) {
            // The greeting's moment passes and nothing opens.
            QTest::qWait(AppDelegate::greetingDelayMs + 300);
            QVERIFY(!m_delegate->notch()->wantsOpen());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_delegate->notch()->wantsOpen(), waitMs);
            // A single-shot timer never fires early.
            QVERIFY(sinceLaunch.elapsed() >= AppDelegate::greetingDelayMs);
        }
    }

    // An X11 display gets the key grab; without one nothing carries the shortcut, and the
    // command is all there is.
    void shortcutMechanismFollowsTheSession() {
        AppDelegate& delegate = launchAgain();
        GlobalShortcut* shortcut = delegate.globalShortcut();
        if (m_display.isRunning()) {
            QCOMPARE(shortcut->mechanism(), GlobalShortcut::Mechanism::x11Grab);
            QCOMPARE(shortcut->state(), GlobalShortcut::State::ready);
            QCOMPARE(shortcut->assignedTrigger(), QStringLiteral("shift + 4"));
        } else {
            QCOMPARE(shortcut->mechanism(), GlobalShortcut::Mechanism::none);
            QCOMPARE(shortcut->state(), GlobalShortcut::State::unavailable);
        }
        QCOMPARE(shortcut->editing(), GlobalShortcut::Editing::recorder);
    }

    // The tray icon needs nothing of the bubble: it is up before the bubble's window is built,
    // which follows once the event loop turns, or at once for whatever asks for it first.
    void trayIconComesBeforeTheBubble() {
        AppDelegate& delegate = launchAgain();
        QVERIFY(delegate.tray() != nullptr);
        QVERIFY(delegate.tray()->icon()->isVisible());
        QCOMPARE(delegate.findChildren<NotchController*>().size(), 0);
        QTRY_COMPARE(delegate.findChildren<NotchController*>().size(), 1);

        AppDelegate& asking = launchAgain();
        NotchController* notch = asking.notch();
        QVERIFY(notch != nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(asking.findChildren<NotchController*>(), QList<NotchController*>{notch});
        QCOMPARE(asking.notch(), notch);
    }

    void greetingIsDroppedWithTheDelegate() {
        auto delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        QPointer<NotchController> notch = delegate->notch();
        delegate.reset();
        QVERIFY(notch.isNull());
        QCOMPARE(AppDelegate::shared(), nullptr);
        QTest::qWait(AppDelegate::greetingDelayMs + 300);
    }

    // A first launch whose bubble the user has already opened (the menu's entry opens it) and
    // closed is not reopened by the greeting.
    void greetingLeavesAnEarlierOpeningAlone() {
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        m_delegate->open();
        QVERIFY(m_delegate->notch()->wantsOpen());
        m_delegate->toggle();
        QVERIFY(!m_delegate->notch()->wantsOpen());
        QTest::qWait(AppDelegate::greetingDelayMs + 300);
        QVERIFY(!m_delegate->notch()->wantsOpen());
    }

    void shortcutTogglesOnIntent_data() {
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("wantsOpen");
        QTest::newRow("once opens") << 1 << true;
        QTest::newRow("twice quickly closes while still opening") << 2 << false;
        QTest::newRow("three times reopens while closing") << 3 << true;
    }

    void shortcutTogglesOnIntent() {
        QFETCH(int, presses);
        QFETCH(bool, wantsOpen);
        skipWithoutX11();
        AppDelegate& delegate = launchAgain();
        QVERIFY(delegate.globalShortcut()->isAvailable());
        QCOMPARE(delegate.globalShortcut()->problem(), QString());
        QSignalSpy activated(delegate.globalShortcut(), &GlobalShortcut::activated);

        // All presses in one go: each next one arrives while the bubble still moves.
        QStringList keys{QStringLiteral("key")};
        for (int i = 0; i < presses; ++i) {
            keys << QStringLiteral("shift+4");
        }
        QVERIFY(XvfbDisplay::run(QStringLiteral("xdotool"), keys));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), presses, waitMs);
        QCOMPARE(delegate.notch()->wantsOpen(), wantsOpen);
    }

    void shortcutFollowsTheSettingsWindow() {
        skipWithoutX11();
        AppDelegate& delegate = launchAgain();
        delegate.openSettings();
        QCOMPARE(settingsWindows().size(), 1);
        ShortcutRecorder* recorder = settingsWindows().first()->recorder();

        // Ctrl+5 recorded in the settings window, as X11 delivers the key press to it.
        recorder->startRecording();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier, fiveKey, 0, 0,
                        QStringLiteral("5"));
        QApplication::sendEvent(recorder, &press);
        QCOMPARE(delegate.shortcuts()->binding(ShortcutName::toggleBubble()),
                 std::optional(KeyBinding{fiveKey, Qt::ControlModifier, QStringLiteral("5")}));

        QSignalSpy activated(delegate.globalShortcut(), &GlobalShortcut::activated);
        QVERIFY(XvfbDisplay::run(QStringLiteral("xdotool"), {"key", "shift+4", "ctrl+5"}));
        // X delivers in order: had Shift+4 still counted, it would be seen first.
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(activated.count(), 1);
        QVERIFY(delegate.notch()->wantsOpen());
    }

    void trayMenuItems() {
        AppDelegate& delegate = launchAgain();
        QCOMPARE(delegate.tray()->icon()->toolTip(), QStringLiteral("Keyglide"));
        QVERIFY(!delegate.tray()->icon()->icon().isNull());
        QCOMPARE(delegate.tray()->icon()->contextMenu(), delegate.tray()->menu());

        const QList<QAction*> items = delegate.tray()->menu()->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0]->text(), QStringLiteral("Open Keyglide"));
        QCOMPARE(items[0]->shortcut(), QKeySequence());
        QVERIFY(items[1]->isSeparator());
        QCOMPARE(items[2]->text(), QStringLiteral("Settings\u2026"));
        QCOMPARE(items[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(items[3]->text(), QStringLiteral("Quit Keyglide"));
        QCOMPARE(items[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    }

    // In a real tray: a click on the icon shows the menu, and its first item opens the bubble.
    void trayIconClickShowsTheMenu() {
        skipWithoutX11();
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty()) {
            QSKIP("trayer is not installed");
        }
        QProcess tray;
        tray.setStandardOutputFile(QProcess::nullDevice());
        tray.setStandardErrorFile(QProcess::nullDevice());
        tray.start(trayer,
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        QVERIFY(tray.waitForStarted());
        const auto stopTray = qScopeGuard([&tray] {
            tray.kill();
            tray.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), waitMs);

        AppDelegate& delegate = launchAgain();
        QSystemTrayIcon* icon = delegate.tray()->icon();
        QMenu* menu = delegate.tray()->menu();
        // The tray stands at the screen's top right; an icon not yet embedded sits at the origin.
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty() && icon->geometry().left() > 0,
                                 waitMs);
        const QPoint centre = icon->geometry().center();

        QVERIFY(XvfbDisplay::run(
            QStringLiteral("xdotool"),
            {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), waitMs);

        QAction* open = menuItem(QStringLiteral("Open Keyglide"));
        const QPoint item = menu->mapToGlobal(menu->actionGeometry(open).center());
        QVERIFY(
            XvfbDisplay::run(QStringLiteral("xdotool"), {"mousemove", QString::number(item.x()),
                                                         QString::number(item.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.notch()->wantsOpen(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), waitMs);
    }

    void openKeyglideOnlyOpens() {
        AppDelegate& delegate = launchAgain();
        QAction* open = menuItem(QStringLiteral("Open Keyglide"));
        QVERIFY(open != nullptr);
        open->trigger();
        QVERIFY(delegate.notch()->wantsOpen());
        // Unlike the shortcut, the item never closes the bubble.
        open->trigger();
        QVERIFY(delegate.notch()->wantsOpen());
        QCoreApplication::processEvents();
        QVERIFY(delegate.notch()->wantsOpen());
    }

    void settingsItemShowsOneWindow() {
        launchAgain();
        QAction* item = menuItem(QStringLiteral("Settings\u2026"));
        QVERIFY(item != nullptr);
        item->trigger();
        QCOMPARE(settingsWindows().size(), 1);
        SettingsView* window = settingsWindows().first();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Keyglide Settings"));

        // Again while it is open: the same window, brought forward.
        item->trigger();
        QCOMPARE(settingsWindows(), QList<SettingsView*>{window});

        // Closed, it is gone; the item makes a fresh one.
        QVERIFY(window->close());
        QTRY_COMPARE(settingsWindows().size(), 0);
        item->trigger();
        QCOMPARE(settingsWindows().size(), 1);
        QVERIFY(settingsWindows().first()->isVisible());
    }

    // Last: it ends the application's event loop.
    void quitItemEndsTheEventLoop() {
        launchAgain();
        m_delegate->notch()->open();
        m_delegate->openSettings();
        QAction* quit = menuItem(QStringLiteral("Quit Keyglide"));
        QVERIFY(quit != nullptr);
        QTimer::singleShot(0, quit, &QAction::trigger);
        // Bounds a quit that does not happen; not a pause.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        guard.start(waitMs);
        QCOMPARE(QApplication::exec(), 0);
    }
};

KEYGLIDE_XVFB_TEST_MAIN(AppDelegateTest)
#include "test_appdelegate.moc"
