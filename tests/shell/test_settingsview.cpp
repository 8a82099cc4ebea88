/*
 * Builds a SettingsView in each test and checks what its labels, buttons and checkbox show and
 * what using them changes. Before every test row, init() empties the settings store, makes a new
 * registry and points XDG_CONFIG_HOME at a new folder, so a binding or autostart entry left by one
 * row cannot reach the next. The window is then compared with the state it stands for: the stored
 * binding, the autostart entry on disk, or the problem reported by the global shortcut object.
 * Tests of real key grabs need the display given to the constructor, and skip or take another
 * branch when it is not running.
 */
#include "platform/autostart.h"
#include "platform/noglobalshortcut.h"
#include "platform/x11globalshortcut.h"
#include "shell/settingsview.h"
#include "shell/shortcutrecorder.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// These are keycodes, which name physical keys. fourKey has to be the key of the default binding,
// shift + 4, or the foreign grab in grabErrorLine() would not collide with it.
constexpr std::uint32_t fourKey = 13;
constexpr std::uint32_t fiveKey = 14;
// The Shift bit as X11 counts modifiers, which is a different number from Qt::ShiftModifier.
constexpr std::uint16_t shiftMask = 1;

// The labels the window shows now, in no particular order.
QStringList shownTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the window did, so the answer does
        // not depend on the window really being on a screen. Empty labels are left out, so a
        // message that was set back to an empty string counts as gone.
        if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// The checks return from this helper only. A failure marks the running test as failed, but the
// caller still goes on with its next line.
void writeFile(const QString& path, const QByteArray& content) {
    // The config folder is new for each row, so the autostart folder has to be made first;
    // mkpath() also succeeds when it is already there.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// An entry that counts as turned on. It must end in a newline, because one row appends a
// Hidden=true line to it.
const QByteArray plainEntry = "[Desktop Entry]\nType=Application\nName=Keyglide\nExec=keyglide\n";

} // namespace

class SettingsViewTest : public QObject {
    Q_OBJECT

public:
    explicit SettingsViewTest(const XvfbDisplay& display) : m_display(display) {}

private:
    // Held by reference, so the display must outlive the test object.
    const XvfbDisplay& m_display;
    // One folder for the whole run, holding the QSettings files; init() empties the settings
    // instead of replacing the folder.
    QTemporaryDir m_settings;
    std::unique_ptr<QTemporaryDir> m_config;
    // Views get this as a bare pointer. They are locals of the tests, so they are gone before
    // cleanup() resets the registry.
    std::unique_ptr<ShortcutRegistry> m_registry;

    // Without an argument the window has no global shortcut object at all, which is a different
    // case from passing a NoGlobalShortcut.
    std::unique_ptr<SettingsView> makeView(GlobalShortcut* shortcut = nullptr) {
        auto view = std::make_unique<SettingsView>(m_registry.get(), shortcut,
                                                   Autostart(QStringLiteral("/usr/bin/keyglide")));
        view->show();
        return view;
    }

    // Worked out from filePath() on every call, since each row has its own config home.
    static QString autostartFolder() { return QFileInfo(Autostart::filePath()).absolutePath(); }

    // What keeps the autostart entry from changing; answers false when it cannot be set up.
    static bool obstruct(const QString& obstacle) {
        if (obstacle == QLatin1String("autostart is a file")) {
            // A plain file sits where the folder belongs, so the folder cannot be created. The
            // open fails if a folder is already there, and the caller then sees false.
            QFile file(autostartFolder());
            return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
        }
        // Any other obstacle name ends here. The folder can be listed and entered but not written,
        // so an existing entry stays readable while nothing in the folder can be created or
        // removed.
        return QDir().mkpath(autostartFolder()) &&
               QFile::setPermissions(autostartFolder(), QFile::ReadOwner | QFile::ExeOwner);
    }

    // Takes back what obstruct() did for the same name, so that the next click can succeed.
    static void clear(const QString& obstacle) {
        if (obstacle == QLatin1String("autostart is a file")) {
            QFile::remove(autostartFolder());
        } else {
            QFile::setPermissions(autostartFolder(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(m_settings.isValid());
        // setPath() has no effect on QSettings objects that already exist, so it has to run before
        // the first one is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    void init() {
        // With nothing stored, the registry made next answers with the default binding, shift + 4.
        QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear();
        m_registry = std::make_unique<ShortcutRegistry>();
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    }

    void cleanup() {
        // A test that fails halfway can leave the autostart folder read-only, and QTemporaryDir
        // could not empty it then. cleanup() runs after failed tests too, so the rights are given
        // back here before the folder is deleted.
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), m_config->path()});
        m_config.reset();
        m_registry.reset();
    }

    void showsItsTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("recorder label") << QStringLiteral("Open typing bubble:");
        QTest::newRow("footer") << QStringLiteral("In the bubble: Tab then Enter restarts, Esc "
                                                  "closes.");
        QTest::newRow("recorder hint") << ShortcutRecorder::hint;
    }

    void showsItsTexts() {
        QFETCH(QString, text);
        const auto view = makeView();
        // On failure the message lists all shown labels, separated by a bar.
        QVERIFY2(shownTexts(*view).contains(text), qPrintable(shownTexts(*view).join('|')));
        QCOMPARE(view->windowTitle(), QStringLiteral("Keyglide Settings"));
        QCOMPARE(view->launchAtLoginToggle()->text(), QStringLiteral("Launch at login"));
    }

    // Where nothing carries the shortcut, the window gives the command to bind instead.
    void showsTheCommandWhereNothingWorks() {
        NoGlobalShortcut none;
        const auto view = makeView(&none);
        const QStringList texts = shownTexts(*view);
        QVERIFY2(texts.contains(QStringLiteral("keyglide --toggle")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral(
            "To open and close the bubble with a key, bind this command in your desktop's "
            "keyboard shortcut settings:")));
        QVERIFY(texts.contains(QStringLiteral("Shortcut service: none.")));
        QVERIFY(texts.contains(QStringLiteral("Global shortcuts need an X11 session or a desktop "
                                              "with the global shortcuts portal.")));
        QPushButton* copy = view->copyCommandButton();
        QVERIFY(copy->isVisibleTo(view.get()));
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        // Emptied first, so that the text found after the click can only come from the button.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keyglide --toggle"));
        // The binding can still be recorded, for a session where it works.
        QVERIFY(view->recorder()->isVisibleTo(view.get()));
        QVERIFY(!view->changeInDesktopButton()->isVisibleTo(view.get()));
    }

    void showsTheX11Grab() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        // Declared before the view, which gets its address. Locals are destroyed in reverse order,
        // so the view goes first.
        X11GlobalShortcut shortcut(m_registry.get(), ShortcutName::toggleBubble());
        const auto view = makeView(&shortcut);
        const QStringList texts = shownTexts(*view);
        QVERIFY2(texts.contains(QStringLiteral("Shortcut service: X11 key grab.")),
                 qPrintable(texts.join('|')));
        QVERIFY(!texts.contains(QStringLiteral("keyglide --toggle")));
        QVERIFY(!view->copyCommandButton()->isVisibleTo(view.get()));
    }

    void displayNotice() {
        const auto view = makeView();
        const QString notice = QStringLiteral("XWayland is not installed: windows open natively.");
        view->setDisplayNotice(notice);
        QVERIFY(shownTexts(*view).contains(notice));
        // An empty notice takes the line away.
        view->setDisplayNotice({});
        QVERIFY(!shownTexts(*view).contains(notice));
    }

    void recorderShowsAndChangesTheBinding() {
        const auto view = makeView();
        ShortcutRecorder* recorder = view->recorder();
        QCOMPARE(recorder->displayText(), QStringLiteral("shift + 4"));

        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        // The event is built by hand because the fourth argument, the native scan code, is what
        // ends up as the keycode of the binding: 14 here, with Control and Alt.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, fiveKey,
                        0, 0, QStringLiteral("5"));
        QApplication::sendEvent(recorder, &press);
        QVERIFY(!recorder->isRecording());
        const KeyBinding ctrlAltFive{fiveKey, Qt::ControlModifier | Qt::AltModifier,
                                     QStringLiteral("5")};
        // A new registry is asked instead of m_registry, so the binding must have reached the
        // settings store.
        QCOMPARE(ShortcutRegistry().binding(ShortcutName::toggleBubble()),
                 std::optional(ctrlAltFive));
        QCOMPARE(recorder->displayText(), QStringLiteral("ctrl + alt + 5"));

        // A fresh window shows what is stored.
        const auto again = makeView();
        QCOMPARE(again->recorder()->displayText(), QStringLiteral("ctrl + alt + 5"));
    }

    void launchAtLoginReadsTheEntry_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("checked");
        // An empty entry means that no file is written, so this row starts without an autostart
        // folder too.
        QTest::newRow("no entry") << QByteArray() << false;
        QTest::newRow("entry") << plainEntry << true;
        // The file exists here but has to read as off, so the mere presence of the file is not
        // enough.
        QTest::newRow("entry turned off") << plainEntry + "Hidden=true\n" << false;
    }

    void launchAtLoginReadsTheEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, checked);
        if (!entry.isEmpty()) {
            writeFile(Autostart::filePath(), entry);
        }
        const auto view = makeView();
        QCOMPARE(view->launchAtLoginToggle()->isChecked(), checked);
        QCOMPARE(view->launchAtLogin(), checked);
        // Showing the window changes nothing.
        QCOMPARE(QFile::exists(Autostart::filePath()), !entry.isEmpty());
    }

    void launchAtLoginWritesTheEntry() {
        const auto view = makeView();
        QCheckBox* toggle = view->launchAtLoginToggle();
        toggle->click();
        QVERIFY(toggle->isChecked());
        // A separate Autostart object reads the state back, so the check does not rest on what the
        // window remembers.
        QVERIFY(Autostart().isEnabled());
        QCOMPARE(view->loginError(), QString());

        toggle->click();
        QVERIFY(!toggle->isChecked());
        // Turning off deletes the file; it does not leave an entry marked as hidden.
        QVERIFY(!QFile::exists(Autostart::filePath()));
        QCOMPARE(view->loginError(), QString());
    }

    // There is no row for turning off with a file in place of the folder, since no entry could
    // exist there to begin with.
    void launchAtLoginFailure_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("wasEnabled");
        QTest::newRow("autostart is a file, turning on") << "autostart is a file" << false;
        QTest::newRow("read-only folder, turning on") << "read-only folder" << false;
        QTest::newRow("read-only folder, turning off") << "read-only folder" << true;
    }

    void launchAtLoginFailure() {
        QFETCH(QString, obstacle);
        QFETCH(bool, wasEnabled);
        if (obstacle == QLatin1String("read-only folder") && geteuid() == 0) {
            QSKIP("permissions do not bind root");
        }
        if (wasEnabled) {
            // The entry must be in place before obstruct() takes away the right to write to the
            // folder.
            writeFile(Autostart::filePath(), plainEntry);
        }
        QVERIFY(obstruct(obstacle));
        const auto view = makeView();
        QCheckBox* toggle = view->launchAtLoginToggle();
        QCOMPARE(toggle->isChecked(), wasEnabled);

        toggle->click();
        const QString error = view->loginError();
        QVERIFY2(error.startsWith(QLatin1String("Couldn't update login item: ")),
                 qPrintable(error));
        // The prefix alone would pass the check above, so this one demands a reason after it.
        QVERIFY(error.size() > QStringLiteral("Couldn't update login item: ").size());
        if (obstacle == QLatin1String("autostart is a file")) {
            QCOMPARE(error,
                     QStringLiteral("Couldn't update login item: cannot create the folder ") +
                         autostartFolder());
        }
        QVERIFY2(shownTexts(*view).contains(error), qPrintable(shownTexts(*view).join('|')));
        // The toggle shows the real state, and the failure stays on screen.
        QCOMPARE(toggle->isChecked(), wasEnabled);
        QCOMPARE(Autostart().isEnabled(), wasEnabled);
        // Lets queued events run, so a message that is wiped just after the click would be
        // noticed.
        QCoreApplication::processEvents();
        QCOMPARE(view->loginError(), error);

        // Once the obstacle is gone the same click works and the message goes.
        clear(obstacle);
        // This is the same window and toggle, so recovery must not need a new view.
        toggle->click();
        QCOMPARE(toggle->isChecked(), !wasEnabled);
        QCOMPARE(Autostart().isEnabled(), !wasEnabled);
        QCOMPARE(view->loginError(), QString());
        QVERIFY(!shownTexts(*view).contains(error));
    }

    void grabErrorLine() {
        if (!m_display.isRunning()) {
            // Without X11 the shortcut cannot work at all, and the window says so.
            X11GlobalShortcut shortcut(m_registry.get(), ShortcutName::toggleBubble());
            const auto view = makeView(&shortcut);
            QVERIFY(!shortcut.problem().isEmpty());
            QVERIFY(shownTexts(*view).contains(shortcut.problem()));
            return;
        }
        // Another program holds Shift+4 before Keyglide asks for it.
        X11Client other;
        // The X server drops the key grabs of a client that disconnects, so this client has to
        // live until the end of the test.
        QVERIFY(other.isConnected());
        QVERIFY(other.grabKey(fourKey, shiftMask));
        X11GlobalShortcut shortcut(m_registry.get(), ShortcutName::toggleBubble());
        const auto view = makeView(&shortcut);
        const QString taken = QStringLiteral("shift + 4 is already used by another program.");
        QCOMPARE(shortcut.problem(), taken);
        QVERIFY2(shownTexts(*view).contains(shortcut.problem()),
                 qPrintable(shownTexts(*view).join('|')));

        // Recording a free combination there puts the line away.
        ShortcutRecorder* recorder = view->recorder();
        recorder->startRecording();
        // Control with keycode 14 differs from the held Shift with 13 in both modifier and key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier, fiveKey, 0, 0,
                        QStringLiteral("5"));
        QApplication::sendEvent(recorder, &press);
        QCOMPARE(shortcut.problem(), QString());
        // The labels are joined because contains() on the list would match whole labels only, and
        // the phrase is part of a longer one.
        QVERIFY(!shownTexts(*view).join('|').contains(QLatin1String("already used")));
    }
};

// The test class has no default constructor; it has to be given the display.
KEYGLIDE_XVFB_TEST_MAIN(SettingsViewTest)
#include "test_settingsview.moc"
