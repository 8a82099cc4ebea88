#include "platform/x11globalshortcut.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(KeyBinding)

namespace {

constexpr int waitMs = 10000;
constexpr uint8_t fourKey = 13;
constexpr uint8_t fiveKey = 14;
const KeyBinding shiftFour{fourKey, Qt::ShiftModifier, QStringLiteral("4")};
const KeyBinding ctrlFive{fiveKey, Qt::ControlModifier, QStringLiteral("5")};

bool xdotool(const QStringList& arguments) {
    return XvfbDisplay::run(QStringLiteral("xdotool"), arguments);
}

bool press(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

} // namespace

class TestGlobalShortcut : public QObject {
    Q_OBJECT
public:
    explicit TestGlobalShortcut(const XvfbDisplay& display) : m_display(display) {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

private slots:
    void init() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed");
        }
        ShortcutRegistry().resetToDefault(ShortcutName::toggleBubble());
    }

    void activatesOnKeyDown_data() {
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("no lock") << QStringList{};
        QTest::newRow("CapsLock on") << QStringList{"Caps_Lock"};
        QTest::newRow("NumLock on") << QStringList{"Num_Lock"};
        QTest::newRow("both on") << QStringList{"Caps_Lock", "Num_Lock"};
    }

    void activatesOnKeyDown() {
        QFETCH(QStringList, locks);
        ShortcutRegistry registry;
        X11GlobalShortcut shortcut(&registry, ShortcutName::toggleBubble());
        QVERIFY(shortcut.isAvailable());
        QCOMPARE(shortcut.mechanism(), GlobalShortcut::Mechanism::x11Grab);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(shortcut.assignedTrigger(), QStringLiteral("shift + 4"));
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);

        for (const QString& lock : locks) {
            QVERIFY(press(lock));
        }
        // Other combinations of the key come first; X delivers in order, so had one of them
        // counted, it would be seen before the real one.
        QVERIFY(press(QStringLiteral("4")));
        QVERIFY(press(QStringLiteral("ctrl+shift+4")));
        QVERIFY(press(QStringLiteral("shift+5")));
        QVERIFY(press(QStringLiteral("shift+4")));
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(activated.count(), 1);
        QVERIFY(activated.first().first().toUInt() > 0);
        for (const QString& lock : locks) {
            QVERIFY(press(lock));
        }
    }

    void everyPressCountsOnce() {
        ShortcutRegistry registry;
        X11GlobalShortcut shortcut(&registry, ShortcutName::toggleBubble());
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        QVERIFY(press(QStringLiteral("shift+4")));
        QVERIFY(press(QStringLiteral("shift+4")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, waitMs);
        QVERIFY(activated.at(0).first().toUInt() < activated.at(1).first().toUInt());
        // A new binding starts afresh.
        registry.setBinding(ShortcutName::toggleBubble(), ctrlFive);
        QVERIFY(press(QStringLiteral("ctrl+5")));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 3, waitMs);
    }

    void followsTheRegistry() {
        ShortcutRegistry registry;
        X11GlobalShortcut shortcut(&registry, ShortcutName::toggleBubble());
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        X11Client other;
        QVERIFY(other.isConnected());

        registry.setBinding(ShortcutName::toggleBubble(), ctrlFive);
        QCOMPARE(shortcut.problem(), QString());
        QVERIFY(press(QStringLiteral("shift+4")));
        QVERIFY(press(QStringLiteral("ctrl+5")));
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(activated.count(), 1);
        // The old binding is free again.
        QVERIFY(other.grabKey(fourKey, XCB_MOD_MASK_SHIFT));
        other.ungrabKey(fourKey, XCB_MOD_MASK_SHIFT);

        registry.setBinding(ShortcutName::toggleBubble(), std::nullopt);
        QCOMPARE(shortcut.problem(), QString());
        QVERIFY(other.grabKey(fiveKey, XCB_MOD_MASK_CONTROL));
        QVERIFY(other.grabKey(fiveKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK));
    }

    void refusedGrabIsReported_data() {
        QTest::addColumn<uint16_t>("heldModifiers");
        QTest::newRow("exact binding") << uint16_t{XCB_MOD_MASK_SHIFT};
        QTest::newRow("CapsLock variant") << uint16_t{XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK};
        QTest::newRow("NumLock variant") << uint16_t{XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2};
    }

    void refusedGrabIsReported() {
        QFETCH(uint16_t, heldModifiers);
        ShortcutRegistry registry;
        std::optional<X11Client> other(std::in_place);
        QVERIFY(other->grabKey(fourKey, heldModifiers));

        X11GlobalShortcut shortcut(&registry, ShortcutName::toggleBubble());
        QVERIFY2(shortcut.problem().contains(QLatin1String("shift + 4")),
                 qPrintable(shortcut.problem()));
        // The grab works; only this binding does not.
        QCOMPARE(shortcut.state(), GlobalShortcut::State::ready);
        QCOMPARE(shortcut.assignedTrigger(), QString());
        QVERIFY(!shortcut.canGrab(shiftFour));
        QVERIFY(shortcut.canGrab(ctrlFive));
        // Neither the refused grab nor the check keeps any part of its keys.
        QVERIFY(other->grabKey(fourKey, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        QVERIFY(other->grabKey(fiveKey, XCB_MOD_MASK_CONTROL));

        // Once the other program is gone, recording the binding again takes it.
        other.reset();
        registry.setBinding(ShortcutName::toggleBubble(), ctrlFive);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(shortcut.assignedTrigger(), QStringLiteral("ctrl + 5"));
        registry.setBinding(ShortcutName::toggleBubble(), shiftFour);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(shortcut.assignedTrigger(), QStringLiteral("shift + 4"));
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        QVERIFY(press(QStringLiteral("shift+4")));
        QVERIFY(activated.wait(waitMs));
    }

    void canGrab_data() {
        QTest::addColumn<KeyBinding>("binding");
        QTest::addColumn<bool>("expected");
        QTest::newRow("own binding") << shiftFour << true;
        QTest::newRow("free combination") << ctrlFive << true;
        QTest::newRow("no key") << KeyBinding{0, Qt::ShiftModifier, {}} << false;
        QTest::newRow("beyond the keyboard") << KeyBinding{300, Qt::ShiftModifier, {}} << false;
    }

    void canGrab() {
        QFETCH(KeyBinding, binding);
        QFETCH(bool, expected);
        ShortcutRegistry registry;
        X11GlobalShortcut shortcut(&registry, ShortcutName::toggleBubble());
        QCOMPARE(shortcut.canGrab(binding), expected);
        // Checking leaves the own binding working.
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        QVERIFY(press(QStringLiteral("shift+4")));
        QVERIFY(activated.wait(waitMs));
    }

private:
    const XvfbDisplay& m_display;
    QTemporaryDir m_config;
};

KEYGLIDE_XVFB_TEST_MAIN(TestGlobalShortcut)
#include "tst_globalshortcut.moc"
