/*
 * Runs AppDelegate against a desktop portal that the test controls, and follows the shortcut from
 * the portal to the bubble, the settings window and stderr. init() puts up a working portal, and a
 * test that wants it broken or missing from the start changes it before calling launch(). Replies
 * come in through the event loop, so the tests wait for the state of the shortcut before they look
 * at its results. cleanup() takes the application down before the portal and checks that no
 * settings window is left for the next row.
 */
#include "platform/globalshortcut.h"
#include "portalstandin.h"
#include "sessionbus.h"
#include "shell/appdelegate.h"
#include "shell/notchcontroller.h"
#include "shell/settingsview.h"
#include "shell/shortcutrecorder.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The upper limit for one wait. The waits end as soon as their condition holds, so a large value
// costs time only in a failing run.
constexpr int waitMs = 10000;
// Compared with the whole text of a label, so it has to match the window's wording exactly.
const QString commandIntro =
    QStringLiteral("To open and close the bubble with a key, bind this "
                   "command in your desktop's keyboard shortcut settings:");
// Serves both as the label expected in the window and as the text looked for in the lines on
// stderr.
const QString noPortal = QStringLiteral("The desktop portal is not running, so the desktop cannot "
                                        "give Keyglide a global shortcut.");

// QSettings cannot be copied; the object is built directly in the caller's place. Each call opens
// the same store, and a value set on the temporary is written out when it is destroyed.
QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

// Goes through the top-level widgets of the whole process, so it also finds windows that the
// application opened by itself. Their order is not fixed, so taking the first one is meaningful
// only when there is just one.
QList<SettingsView*> settingsWindows() {
    QList<SettingsView*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<SettingsView*>(widget)) {
            windows << view;
        }
    }
    return windows;
}

QStringList shownTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Hidden and empty labels do not count as shown.
        if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// Whatever the process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // Sends what is still buffered to the real stderr, so that it does not turn up in the
        // capture.
        std::fflush(stderr);
        // Keeps a second descriptor for the real stderr, because dup2() below closes the one it
        // replaces.
        m_saved = dup(STDERR_FILENO);
        // If the file cannot be opened, stderr stays as it is and text() has nothing to return.
        if (m_file.open()) {
            dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~StderrCapture() {
        // The flush has to come before the switch back, or captured text still in the buffer would
        // go to the real stderr.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QString text() {
        std::fflush(stderr);
        // The replaced stderr shares its file position with m_file. Reading from the start to the
        // end leaves that position at the end, where the next output belongs.
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// The shortcut through a stand-in desktop portal in a Wayland session, reaching the application
// as main() starts it: the bubble toggles, and the settings window tells what works.
class ShortcutPortalTest : public QObject {
    Q_OBJECT

public:
    // The paths are set while the test object is built, before any slot can launch the
    // application. Config, data and settings all land in m_home, which is deleted together with
    // the object.
    explicit ShortcutPortalTest(const SessionBus& bus) : m_sessionBus(bus) {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("settings")));
    }

private:
    // Held by reference; main() makes the bus first, so it outlives the test.
    const SessionBus& m_sessionBus;
    QTemporaryDir m_home;
    std::unique_ptr<PortalStandIn> m_portal;
    // Declared after the portal and so destroyed before it, the same order as in cleanup().
    std::unique_ptr<AppDelegate> m_delegate;

    // Starts the application as on a later run or as on a first one. The flags must be stored
    // before the launch. A first run opens the bubble as a greeting, which would upset tests that
    // expect it closed; for a first run the flags are simply left unset by init().
    AppDelegate& launch(bool launchedBefore) {
        if (launchedBefore) {
            settings().setValue(QStringLiteral("hasLaunchedBefore"), true);
            settings().setValue(QStringLiteral("migratedShortcutToShift4"), true);
        }
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }

    SettingsView* openSettings() {
        m_delegate->openSettings();
        // value(0) gives null for an empty list, so callers check the pointer before using it.
        return settingsWindows().value(0);
    }

private slots:
    void initTestCase() {
        if (!m_sessionBus.isRunning()) {
            // Skipping in initTestCase() skips all the tests of the class.
            QSKIP(qPrintable(m_sessionBus.problem()));
        }
        QVERIFY(m_home.isValid());
    }

    void init() {
        settings().clear();
        m_portal = std::make_unique<PortalStandIn>();
        QVERIFY(m_portal->isRegistered());
    }

    void cleanup() {
        // The delegate goes first, so it never sees its portal vanish during cleanup.
        m_delegate.reset();
        m_portal.reset();
        QCoreApplication::processEvents();
        QCOMPARE(settingsWindows().size(), 0);
    }

    void activatedTogglesTheBubble() {
        AppDelegate& delegate = launch(true);
        GlobalShortcut* shortcut = delegate.globalShortcut();
        QCOMPARE(shortcut->mechanism(), GlobalShortcut::Mechanism::portal);
        // The session is there to be picked up only once the shortcut is ready; first() must not
        // be called on an empty list.
        QTRY_COMPARE_WITH_TIMEOUT(shortcut->state(), GlobalShortcut::State::ready, waitMs);
        const QString session = m_portal->openSessions().first();

        m_portal->activate(session, QStringLiteral("toggleBubble"));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.notch()->wantsOpen(), waitMs);
        // The same activation now has to close the bubble. It is sent only after the bubble has
        // opened, so the two cannot run together.
        m_portal->activate(session, QStringLiteral("toggleBubble"));
        QTRY_VERIFY_WITH_TIMEOUT(!delegate.notch()->wantsOpen(), waitMs);
    }

    void settingsShowTheAssignedTrigger_data() {
        QTest::addColumn<uint>("version");
        QTest::newRow("version 1: recorded here, bound again") << 1u;
        QTest::newRow("version 2: changed in the desktop's dialog") << 2u;
    }

    void settingsShowTheAssignedTrigger() {
        QFETCH(uint, version);
        m_portal->version = version;
        AppDelegate& delegate = launch(true);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.globalShortcut()->state(), GlobalShortcut::State::ready,
                                  waitMs);
        SettingsView* view = openSettings();
        QVERIFY(view != nullptr);
        QStringList texts = shownTexts(*view);
        // The trigger is in the portal's wording, Shift+4, and not in the recorder's, which would
        // be shift + 4.
        QVERIFY2(texts.contains(QStringLiteral("Shortcut service: desktop portal (Global "
                                               "Shortcuts). The desktop assigned: Shift+4.")),
                 qPrintable(texts.join('|')));
        QVERIFY(!texts.contains(commandIntro));
        QVERIFY(!view->copyCommandButton()->isVisibleTo(view));

        if (version >= 2) {
            QVERIFY(!view->recorder()->isVisibleTo(view));
            QVERIFY(!texts.contains(ShortcutRecorder::hint));
            // This asks for a label that holds the trigger alone; the longer sentence above does
            // not match, since contains() on the list compares whole labels.
            QVERIFY(texts.contains(QStringLiteral("Shift+4")));
            QPushButton* change = view->changeInDesktopButton();
            QVERIFY(change->isVisibleTo(view));
            QCOMPARE(change->text(), QStringLiteral("Change\u2026"));
            // The click only asks the portal to show its dialog. The test then plays the user's
            // choice itself with changeShortcuts(), and the window has to follow that signal.
            change->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls("ConfigureShortcuts").size(), 1, waitMs);
            m_portal->changeShortcuts(m_portal->openSessions().first(), QStringLiteral("Super+F9"));
            QTRY_VERIFY_WITH_TIMEOUT(shownTexts(*view).contains(QStringLiteral("Super+F9")),
                                     waitMs);
            return;
        }
        QVERIFY(view->recorder()->isVisibleTo(view));
        QVERIFY(texts.contains(ShortcutRecorder::hint));
        QVERIFY(!view->changeInDesktopButton()->isVisibleTo(view));
        // A new binding recorded here goes to the desktop as the preferred trigger.
        m_portal->triggerDescription = QStringLiteral("Ctrl+Alt+K");
        view->recorder()->startRecording();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45, 0,
                        0, QStringLiteral("k"));
        QApplication::sendEvent(view->recorder(), &press);
        // The first bind came from the launch, the second from the recorder.
        QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls("BindShortcuts").size(), 2, waitMs);
        // The second argument of the call is the list of shortcuts, each an id with its options,
        // and has to be unpacked from its D-Bus form.
        const auto bound = qdbus_cast<QList<QPair<QString, QVariantMap>>>(
            m_portal->calls("BindShortcuts").last().arguments.value(1));
        // The trigger asked for is spelled with capital modifiers and a small key name, unlike the
        // description that comes back for display.
        QCOMPARE(bound.first().second.value("preferred_trigger").toString(),
                 QStringLiteral("CTRL+ALT+k"));
        QTRY_VERIFY_WITH_TIMEOUT(
            shownTexts(*view).contains(QStringLiteral("Shortcut service: desktop portal (Global "
                                                      "Shortcuts). The desktop assigned: "
                                                      "Ctrl+Alt+K.")),
            waitMs);
    }

    void problemsReachSettings_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no portal") << "no portal" << noPortal;
        // The digit at the end is the response code the portal gives to the bind request.
        QTest::newRow("bind cancelled") << "bind 1"
                                        << "The shortcut was cancelled in the desktop's dialog.";
        QTest::newRow("bind refused") << "bind 2"
                                      << "The desktop refused the global shortcut.";
        QTest::newRow("session closed while the window is open")
            << "closed"
            << "The desktop ended the global shortcut session, so the shortcut no longer works.";
    }

    void problemsReachSettings() {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        if (setup == QLatin1String("no portal")) {
            m_portal.reset();
        } else if (setup.startsWith(QLatin1String("bind"))) {
            // For "bind 2" the last character gives 2.
            m_portal->bindResponse = setup.back().digitValue();
        }
        AppDelegate& delegate = launch(true);
        GlobalShortcut* shortcut = delegate.globalShortcut();
        // The window is opened without waiting for the shortcut to settle, so a problem that
        // arrives later has to reach a window that is already open.
        SettingsView* view = openSettings();
        QVERIFY(view != nullptr);
        if (setup == QLatin1String("closed")) {
            QTRY_COMPARE_WITH_TIMEOUT(shortcut->state(), GlobalShortcut::State::ready, waitMs);
            // The command is absent while the shortcut works, so its appearance further down must
            // come from closing the session.
            QVERIFY(!shownTexts(*view).contains(commandIntro));
            m_portal->closeSession(m_portal->openSessions().first());
        }
        QTRY_COMPARE_WITH_TIMEOUT(shortcut->state(), GlobalShortcut::State::unavailable, waitMs);

        const QStringList texts = shownTexts(*view);
        QVERIFY2(texts.contains(problem), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Shortcut service: none.")));
        QVERIFY(texts.contains(commandIntro));
        QVERIFY(texts.contains(QStringLiteral("keyglide --toggle")));
        QVERIFY(view->copyCommandButton()->isVisibleTo(view));
    }

    void firstLaunchTellsTheCommand_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("told");
        QTest::newRow("no portal") << "no portal" << true;
        QTest::newRow("bind refused") << "bind 2" << true;
        QTest::newRow("portal works") << "" << false;
    }

    void firstLaunchTellsTheCommand() {
        QFETCH(QString, setup);
        QFETCH(bool, told);
        if (setup == QLatin1String("no portal")) {
            m_portal.reset();
        } else if (setup == QLatin1String("bind 2")) {
            m_portal->bindResponse = 2;
        }
        // Must exist before the launch, or lines printed during the start would be missed.
        StderrCapture errors;
        AppDelegate& delegate = launch(false);
        // The rows end in different states, so this waits for whichever one follows pending.
        QTRY_VERIFY_WITH_TIMEOUT(
            delegate.globalShortcut()->state() != GlobalShortcut::State::pending, waitMs);
        // The greeting comes either way.
        QTRY_VERIFY_WITH_TIMEOUT(delegate.notch()->wantsOpen(), waitMs);

        // Keeps only the lines that name the command, so other output on stderr does not disturb
        // the count.
        const QStringList lines =
            errors.text().split(QLatin1Char('\n')).filter(QStringLiteral("keyglide --toggle"));
        if (!told) {
            QCOMPARE(lines, QStringList());
            QCOMPARE(settingsWindows().size(), 0);
            return;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("keyglide: ") +
                                          delegate.globalShortcut()->problem()),
                 qPrintable(lines.first()));
        // No test code opened this window; on a first launch without a working shortcut the
        // application does it.
        QCOMPARE(settingsWindows().size(), 1);
        SettingsView* view = settingsWindows().first();
        QVERIFY(view->isVisible());
        QVERIFY(shownTexts(*view).contains(QStringLiteral("keyglide --toggle")));
    }

    void laterLaunchOnlyPrints() {
        m_portal.reset();
        StderrCapture errors;
        AppDelegate& delegate = launch(true);
        QTRY_COMPARE_WITH_TIMEOUT(delegate.globalShortcut()->state(),
                                  GlobalShortcut::State::unavailable, waitMs);
        // The line must appear once and not be repeated. Unlike on a first launch, no window comes
        // with it.
        QCOMPARE(errors.text().split(QLatin1Char('\n')).filter(noPortal).size(), 1);
        QCOMPARE(settingsWindows().size(), 0);
    }
};

// Written out by hand because the bus and the session type have to be in place before QApplication
// is made, and because the test object takes the bus as an argument.
int main(int argc, char* argv[]) {
    SessionBus bus;
    // The session the desktop portal serves.
    qputenv("XDG_SESSION_TYPE", "wayland");
    QApplication app(argc, argv);
    ShortcutPortalTest test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "test_shortcutportal.moc"
