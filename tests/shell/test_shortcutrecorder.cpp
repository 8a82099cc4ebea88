/*
 * Sends hand-made key presses to a ShortcutRecorder and checks whether it goes on recording, what
 * the registry then holds and which error it reports. Most cases are rows of keys_data(), and
 * keys() plays each one against a new registry and recorder. The remaining tests cover what a
 * single press cannot show: sequences of presses, a check that refuses a combination, keys sent
 * while not recording, and mouse clicks. init() empties the settings before each row, so they all
 * start from the default binding, shift + 4.
 */
#include "shell/shortcutrecorder.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Lets the optional binding travel through QVariant as a column of the test table. It has to stand
// at global scope, before the column is used.
Q_DECLARE_METATYPE(std::optional<KeyBinding>)

namespace {

// A key press as the X11 platform delivers it: with the key's keycode.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, quint32 keycode) {
    // The keycode goes in as the native scan code. No text is given, so the recorder has to get
    // the key's name in another way.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0);
    // sendEvent() returns after the event was handled, so a test can check the result on its next
    // line.
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The tests declare the registry before the recorder, which gets a pointer to it, so the recorder
// is destroyed first.
class ShortcutRecorderTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        // Points the settings at a temporary folder before any are opened, so the user's own
        // shortcut is neither read nor cleared.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() { QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear(); }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<bool>("stillRecording");
        // The binding expected after the press. The default, shift + 4, means nothing changed, and
        // an empty optional means the shortcut was cleared.
        QTest::addColumn<std::optional<KeyBinding>>("stored");
        QTest::addColumn<QString>("error");

        const QString needsModifier = ShortcutRecorder::needsModifierMessage;
        const KeyBinding shiftFour = ShortcutName::toggleBubble().defaultBinding;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("ctrl+alt+k records")
            << int(Qt::Key_K) << (Qt::ControlModifier | Qt::AltModifier) << 45u << false
            << std::optional(KeyBinding{45, Qt::ControlModifier | Qt::AltModifier, "k"})
            << QString();
        // Qt reports the shifted key as Dollar, but the binding goes by the physical key: keycode
        // 13 is stored with the name 4, the same as the default.
        QTest::newRow("shift+$ records the 4 key")
            << int(Qt::Key_Dollar) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 13u << false
            << std::optional(shiftFour) << QString();
        QTest::newRow("super+5 records")
            << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::MetaModifier) << 14u << false
            << std::optional(KeyBinding{14, Qt::MetaModifier, "5"}) << QString();
        // Control with the keypad flag is stored as Control alone.
        QTest::newRow("keypad flag is dropped")
            << int(Qt::Key_F5) << (Qt::ControlModifier | Qt::KeypadModifier) << 71u << false
            << std::optional(KeyBinding{71, Qt::ControlModifier, "f5"}) << QString();
        // A modifier pressed by itself is the start of a combination, so it neither records nor
        // counts as an error.
        QTest::newRow("lone shift waits")
            << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 50u << true
            << std::optional(shiftFour) << QString();
        QTest::newRow("lone super waits")
            << int(Qt::Key_Super_L) << Qt::KeyboardModifiers(Qt::MetaModifier) << 133u << true
            << std::optional(shiftFour) << QString();
        // Recording ends and the stored binding stays as it was.
        QTest::newRow("escape cancels")
            << int(Qt::Key_Escape) << none << 9u << false << std::optional(shiftFour) << QString();
        // This stores the absence of a shortcut, which is not the same as going back to the
        // default.
        QTest::newRow("backspace clears") << int(Qt::Key_Backspace) << none << 22u << false
                                          << std::optional<KeyBinding>() << QString();
        // Backspace clears only when pressed alone; with Control it is recorded like other keys.
        QTest::newRow("ctrl+backspace records")
            << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::ControlModifier) << 22u << false
            << std::optional(KeyBinding{22, Qt::ControlModifier, "backspace"}) << QString();
        // Keycode 0 means that there is no physical key to bind. The press is passed over without
        // a message, while the same K with keycode 45 is refused with one.
        QTest::newRow("no physical key waits")
            << int(Qt::Key_K) << none << 0u << true << std::optional(shiftFour) << QString();
        // Shift alone is enough of a modifier.
        QTest::newRow("shift+k records")
            << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 45u << false
            << std::optional(KeyBinding{45, Qt::ShiftModifier, "k"}) << QString();
        QTest::newRow("alt+f4 records")
            << int(Qt::Key_F4) << Qt::KeyboardModifiers(Qt::AltModifier) << 70u << false
            << std::optional(KeyBinding{70, Qt::AltModifier, "f4"}) << QString();
        // Function keys may stand without a modifier. F1 and F35 are the two ends of Qt's range,
        // so a wrong limit at either end would show.
        QTest::newRow("f1 alone records") << int(Qt::Key_F1) << none << 67u << false
                                          << std::optional(KeyBinding{67, none, "f1"}) << QString();
        QTest::newRow("f35 alone records")
            << int(Qt::Key_F35) << none << 202u << false
            << std::optional(KeyBinding{202, none, "f35"}) << QString();
        // A plain key would be taken away from normal typing, so the recorder reports the error
        // and waits for another press.
        QTest::newRow("plain letter is refused")
            << int(Qt::Key_K) << none << 45u << true << std::optional(shiftFour) << needsModifier;
        QTest::newRow("plain digit is refused")
            << int(Qt::Key_4) << none << 13u << true << std::optional(shiftFour) << needsModifier;
        QTest::newRow("plain space is refused") << int(Qt::Key_Space) << none << 65u << true
                                                << std::optional(shiftFour) << needsModifier;
        QTest::newRow("plain return is refused") << int(Qt::Key_Return) << none << 36u << true
                                                 << std::optional(shiftFour) << needsModifier;
        // Since the keypad flag is dropped, no modifier is left and the key counts as plain.
        QTest::newRow("keypad flag alone is refused")
            << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 84u << true
            << std::optional(shiftFour) << needsModifier;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, keycode);
        QFETCH(bool, stillRecording);
        QFETCH(std::optional<KeyBinding>, stored);
        QFETCH(QString, error);

        ShortcutRegistry registry;
        // No check function is passed here, so no combination is refused as taken.
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        // Confirms that the row starts from the default and not from what the row before it
        // stored.
        QCOMPARE(recorder.displayText(), QStringLiteral("shift + 4"));
        recorder.startRecording();
        QVERIFY(recorder.isRecording());

        press(&recorder, key, modifiers, keycode);

        QCOMPARE(recorder.isRecording(), stillRecording);
        QCOMPARE(registry.binding(ShortcutName::toggleBubble()), stored);
        QCOMPARE(recorder.error(), error);
        // While recording, the display shows a prompt instead of the binding, so the names are
        // compared only once it has stopped.
        if (!stillRecording) {
            QCOMPARE(recorder.displayText(),
                     stored ? stored->keyNames().join(" + ") : QStringLiteral("none"));
        }
    }

    // A refused plain key leaves the recorder waiting; the next combination records.
    void refusedPlainKeyThenCombination() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        recorder.startRecording();
        press(&recorder, Qt::Key_K, Qt::NoModifier, 45);
        QCOMPARE(recorder.error(), ShortcutRecorder::needsModifierMessage);
        // The same key with Super is accepted without starting the recording again, and success
        // removes the error.
        press(&recorder, Qt::Key_K, Qt::MetaModifier, 45);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.error(), QString());
        QCOMPARE(registry.binding(ShortcutName::toggleBubble()),
                 std::optional(KeyBinding{45, Qt::MetaModifier, "k"}));
    }

    void hintSaysHowToClear() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        QVERIFY(ShortcutRecorder::hint.contains(QLatin1String("Backspace clears the shortcut")));
        QCOMPARE(recorder.toolTip(), ShortcutRecorder::hint);
    }

    void modifierThenKey() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        recorder.startRecording();
        // Each lone modifier leaves the recorder waiting. Only the T press records, and its own
        // event carries both modifiers.
        press(&recorder, Qt::Key_Control, Qt::ControlModifier, 37);
        press(&recorder, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, 64);
        QVERIFY(recorder.isRecording());
        press(&recorder, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, 28);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(registry.binding(ShortcutName::toggleBubble()),
                 std::optional(KeyBinding{28, Qt::ControlModifier | Qt::AltModifier, "t"}));
    }

    void ungrabbableIsRefusedWhileRecording() {
        ShortcutRegistry registry;
        // Collects the bindings the recorder asks about. The function below holds a reference to
        // the list, so it is declared before the recorder.
        QList<KeyBinding> asked;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble(),
                                  [&asked](const KeyBinding& binding) {
                                      asked << binding;
                                      // True means that the binding can be used, so only keycode
                                      // 45, the K key, is refused.
                                      return binding.keycode != 45;
                                  });
        QSignalSpy changed(&registry, &ShortcutRegistry::changed);
        recorder.startRecording();

        press(&recorder, Qt::Key_K, Qt::ControlModifier, 45);
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.error(), ShortcutRecorder::takenMessage);
        // A refused combination must not reach the registry even for a moment, since others may
        // act on its change signal.
        QCOMPARE(changed.count(), 0);
        // One press leads to one question.
        QCOMPARE(asked.size(), 1);

        press(&recorder, Qt::Key_J, Qt::ControlModifier, 44);
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.error().isEmpty());
        QCOMPARE(registry.binding(ShortcutName::toggleBubble()),
                 std::optional(KeyBinding{44, Qt::ControlModifier, "j"}));
    }

    void keysOutsideRecordingChangeNothing() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        QSignalSpy changed(&registry, &ShortcutRegistry::changed);
        // Both presses would change the binding during a recording: the first would clear it, the
        // second would store Control with K.
        press(&recorder, Qt::Key_Backspace, Qt::NoModifier, 22);
        press(&recorder, Qt::Key_K, Qt::ControlModifier, 45);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!recorder.isRecording());
    }

    void clickToggles() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        // The widget is never shown or laid out, so it is given a size for the click at its centre
        // to land in.
        recorder.resize(recorder.sizeHint());
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.displayText(), QStringLiteral("Type shortcut…"));
        // The second click ends the recording without a key.
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(!recorder.isRecording());
    }
};

// The standard main is enough here, because press() supplies the keycodes and no real key grab is
// made.
QTEST_MAIN(ShortcutRecorderTest)
#include "test_shortcutrecorder.moc"
