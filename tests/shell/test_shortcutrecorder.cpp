#include "game/common/shortcutname.h"
#include "game/common/shortcutregistry.h"
#include "shell/shortcutrecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<KeyBinding>)

namespace {

// A key press as the X11 platform delivers it: with the key's keycode.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, quint32 keycode) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, keycode, 0, 0);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class ShortcutRecorderTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() { QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear(); }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<std::optional<KeyBinding>>("stored");

        const KeyBinding shiftFour = ShortcutName::toggleBubble().defaultBinding;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("ctrl+alt+k records")
            << int(Qt::Key_K) << (Qt::ControlModifier | Qt::AltModifier) << 45u << false
            << std::optional(KeyBinding{45, Qt::ControlModifier | Qt::AltModifier, "k"});
        QTest::newRow("shift+$ records the 4 key")
            << int(Qt::Key_Dollar) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 13u << false
            << std::optional(shiftFour);
        QTest::newRow("super+5 records")
            << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::MetaModifier) << 14u << false
            << std::optional(KeyBinding{14, Qt::MetaModifier, "5"});
        QTest::newRow("keypad flag is dropped")
            << int(Qt::Key_F5) << (Qt::ControlModifier | Qt::KeypadModifier) << 71u << false
            << std::optional(KeyBinding{71, Qt::ControlModifier, "f5"});
        QTest::newRow("lone shift waits")
            << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 50u << true
            << std::optional(shiftFour);
        QTest::newRow("lone super waits")
            << int(Qt::Key_Super_L) << Qt::KeyboardModifiers(Qt::MetaModifier) << 133u << true
            << std::optional(shiftFour);
        QTest::newRow("escape cancels")
            << int(Qt::Key_Escape) << none << 9u << false << std::optional(shiftFour);
        QTest::newRow("backspace clears")
            << int(Qt::Key_Backspace) << none << 22u << false << std::optional<KeyBinding>();
        QTest::newRow("ctrl+backspace records")
            << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::ControlModifier) << 22u << false
            << std::optional(KeyBinding{22, Qt::ControlModifier, "backspace"});
        QTest::newRow("no physical key waits")
            << int(Qt::Key_K) << none << 0u << true << std::optional(shiftFour);
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, keycode);
        QFETCH(bool, stillRecording);
        QFETCH(std::optional<KeyBinding>, stored);

        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        QCOMPARE(recorder.displayText(), QStringLiteral("shift + 4"));
        recorder.startRecording();
        QVERIFY(recorder.isRecording());

        press(&recorder, key, modifiers, keycode);

        QCOMPARE(recorder.isRecording(), stillRecording);
        QCOMPARE(registry.binding(ShortcutName::toggleBubble()), stored);
        QVERIFY(recorder.error().isEmpty());
        if (!stillRecording) {
            QCOMPARE(recorder.displayText(),
                     stored ? stored->keyNames().join(" + ") : QStringLiteral("none"));
        }
    }

    void modifierThenKey() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        recorder.startRecording();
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
        QList<KeyBinding> asked;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble(),
                                  [&asked](const KeyBinding& binding) {
                                      asked << binding;
                                      return binding.keycode != 45;
                                  });
        QSignalSpy changed(&registry, &ShortcutRegistry::changed);
        recorder.startRecording();

        press(&recorder, Qt::Key_K, Qt::ControlModifier, 45);
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.error(), ShortcutRecorder::takenMessage);
        QCOMPARE(changed.count(), 0);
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
        press(&recorder, Qt::Key_Backspace, Qt::NoModifier, 22);
        press(&recorder, Qt::Key_K, Qt::ControlModifier, 45);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!recorder.isRecording());
    }

    void clickToggles() {
        ShortcutRegistry registry;
        ShortcutRecorder recorder(&registry, ShortcutName::toggleBubble());
        recorder.resize(recorder.sizeHint());
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.displayText(), QStringLiteral("Type shortcut…"));
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(!recorder.isRecording());
    }
};

QTEST_MAIN(ShortcutRecorderTest)
#include "test_shortcutrecorder.moc"
