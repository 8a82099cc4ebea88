#include "platform/xdgtrigger.h"

#include <QTest>

Q_DECLARE_METATYPE(KeyBinding)

class XdgTriggerTest : public QObject {
    Q_OBJECT

private slots:
    void fromBinding_data() {
        QTest::addColumn<KeyBinding>("binding");
        QTest::addColumn<QString>("trigger");
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("shift+4, the default")
            << KeyBinding{13, Qt::ShiftModifier, "4"} << QStringLiteral("SHIFT+4");
        QTest::newRow("letters are lower case")
            << KeyBinding{45, Qt::ControlModifier | Qt::AltModifier, "k"}
            << QStringLiteral("CTRL+ALT+k");
        QTest::newRow("modifiers in fixed order")
            << KeyBinding{38, Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | ctrl, "a"}
            << QStringLiteral("CTRL+ALT+SHIFT+LOGO+a");
        QTest::newRow("super is LOGO")
            << KeyBinding{65, Qt::MetaModifier, "space"} << QStringLiteral("LOGO+space");
        QTest::newRow("punctuation by keysym name")
            << KeyBinding{20, ctrl | Qt::ShiftModifier, "-"} << QStringLiteral("CTRL+SHIFT+minus");
        QTest::newRow("last key of the digit row")
            << KeyBinding{19, Qt::AltModifier, "0"} << QStringLiteral("ALT+0");
        QTest::newRow("last letter of the bottom row")
            << KeyBinding{58, ctrl, "m"} << QStringLiteral("CTRL+m");
        QTest::newRow("function key alone") << KeyBinding{71, none, "f5"} << QStringLiteral("F5");
        QTest::newRow("F12") << KeyBinding{96, none, "f12"} << QStringLiteral("F12");
        QTest::newRow("F13 past the gap") << KeyBinding{191, none, "f13"} << QStringLiteral("F13");
        QTest::newRow("keypad digit") << KeyBinding{84, ctrl, "5"} << QStringLiteral("CTRL+KP_5");
        QTest::newRow("named key")
            << KeyBinding{36, Qt::AltModifier, "return"} << QStringLiteral("ALT+Return");
        QTest::newRow("unknown key: no preference")
            << KeyBinding{300, Qt::ShiftModifier, "?"} << QString();
        QTest::newRow("a modifier key itself: no preference")
            << KeyBinding{50, ctrl, "shift"} << QString();
    }

    void fromBinding() {
        QFETCH(KeyBinding, binding);
        QFETCH(QString, trigger);
        QCOMPARE(XdgTrigger::fromBinding(binding), trigger);
    }
};

QTEST_GUILESS_MAIN(XdgTriggerTest)
#include "tst_xdgtrigger.moc"
