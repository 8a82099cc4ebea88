#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class ShortcutRegistryTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

    static KeyBinding superFour() { return {13, Qt::MetaModifier, QStringLiteral("4")}; }

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() { QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear(); }

    void defaultsToShiftFour() {
        const ShortcutName& name = ShortcutName::toggleBubble();
        QCOMPARE(name.name, QStringLiteral("toggleBubble"));
        const auto binding = ShortcutRegistry().binding(name);
        QVERIFY(binding);
        QCOMPARE(binding->keycode, 13u);
        QCOMPARE(binding->modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(binding->keyNames(), QStringList({"shift", "4"}));
    }

    void replaceClearAndPersist() {
        const ShortcutName& name = ShortcutName::toggleBubble();
        ShortcutRegistry registry;
        QSignalSpy changed(&registry, &ShortcutRegistry::changed);

        registry.setBinding(name, superFour());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("toggleBubble"));
        QCOMPARE(ShortcutRegistry().binding(name), std::optional(superFour()));

        registry.setBinding(name, superFour());
        QCOMPARE(changed.size(), 1);

        registry.setBinding(name, std::nullopt);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(ShortcutRegistry().binding(name), std::nullopt);

        registry.resetToDefault(name);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(ShortcutRegistry().binding(name), std::optional(name.defaultBinding));
    }

    void labelsMayHoldTheSeparator() {
        const ShortcutName& name = ShortcutName::toggleBubble();
        const KeyBinding comma{59, Qt::ControlModifier | Qt::AltModifier, QStringLiteral(",")};
        ShortcutRegistry().setBinding(name, comma);
        QCOMPARE(ShortcutRegistry().binding(name), std::optional(comma));
        QCOMPARE(comma.keyNames(), QStringList({"ctrl", "alt", ","}));
    }

    void keyNamesFollowAFixedOrder() {
        const KeyBinding all{
            38, Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
            QStringLiteral("a")};
        QCOMPARE(all.keyNames(), QStringList({"ctrl", "alt", "shift", "super", "a"}));
    }
};

QTEST_MAIN(ShortcutRegistryTest)
#include "tst_shortcutregistry.moc"
