#include "shell/launchflags.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<KeyBinding>)

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

KeyBinding fourWith(Qt::KeyboardModifiers modifiers) {
    return {13, modifiers, QStringLiteral("4")};
}

} // namespace

class LaunchFlagsTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() { settings().clear(); }

    void migration_data() {
        QTest::addColumn<bool>("secondLaunch");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<std::optional<KeyBinding>>("stored");
        QTest::addColumn<std::optional<KeyBinding>>("expected");

        const KeyBinding superFour = fourWith(Qt::MetaModifier);
        const KeyBinding superShiftFour = fourWith(Qt::MetaModifier | Qt::ShiftModifier);
        const KeyBinding superFive{14, Qt::MetaModifier, QStringLiteral("5")};
        const KeyBinding shiftFour = ShortcutName::toggleBubble().defaultBinding;

        QTest::newRow("first launch, super+4")
            << false << false << std::optional(superFour) << std::optional(shiftFour);
        QTest::newRow("first launch, super+shift+4")
            << false << false << std::optional(superShiftFour) << std::optional(superShiftFour);
        QTest::newRow("first launch, super+5")
            << false << false << std::optional(superFive) << std::optional(superFive);
        QTest::newRow("first launch, cleared")
            << false << true << std::optional<KeyBinding>() << std::optional<KeyBinding>();
        QTest::newRow("first launch, never bound")
            << false << false << std::optional<KeyBinding>() << std::optional(shiftFour);
        QTest::newRow("second launch, super+4")
            << true << false << std::optional(superFour) << std::optional(superFour);
    }

    void migration() {
        QFETCH(bool, secondLaunch);
        QFETCH(bool, cleared);
        QFETCH(std::optional<KeyBinding>, stored);
        QFETCH(std::optional<KeyBinding>, expected);

        ShortcutRegistry registry;
        const ShortcutName& shortcut = ShortcutName::toggleBubble();
        if (secondLaunch) {
            // The first launch ran with nothing to migrate; the user recorded Super + 4 later.
            LaunchFlags::migrateShortcut(registry);
        }
        if (stored || cleared) {
            registry.setBinding(shortcut, stored);
        }

        LaunchFlags::migrateShortcut(registry);

        QCOMPARE(registry.binding(shortcut), expected);
        QCOMPARE(settings().value("migratedShortcutToShift4").toBool(), true);

        // Never again, whatever is bound by then.
        registry.setBinding(shortcut, fourWith(Qt::MetaModifier));
        LaunchFlags::migrateShortcut(registry);
        QCOMPARE(registry.binding(shortcut), std::optional(fourWith(Qt::MetaModifier)));
    }

    void firstLaunchAnswersOnce() {
        QVERIFY(!settings().value("hasLaunchedBefore").toBool());
        QVERIFY(LaunchFlags::takeFirstLaunch());
        QVERIFY(settings().value("hasLaunchedBefore").toBool());
        QVERIFY(!LaunchFlags::takeFirstLaunch());
        QVERIFY(!LaunchFlags::takeFirstLaunch());
    }
};

QTEST_MAIN(LaunchFlagsTest)
#include "test_launchflags.moc"
