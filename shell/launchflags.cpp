#include "shell/launchflags.h"

#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QSettings>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

// Sets a Boolean flag and answers whether it was unset before.
bool takeFlag(const QString& key) {
    QSettings store = settings();
    if (store.value(key, false).toBool()) {
        return false;
    }
    store.setValue(key, true);
    return true;
}

} // namespace

void LaunchFlags::migrateShortcut(ShortcutRegistry& registry) {
    // The flag goes first, so whatever the binding is the migration is tried on one launch only.
    if (!takeFlag(QStringLiteral("migratedShortcutToShift4"))) {
        return;
    }
    const ShortcutName& shortcut = ShortcutName::toggleBubble();
    const auto binding = registry.binding(shortcut);
    if (binding && binding->keycode == shortcut.defaultBinding.keycode &&
        binding->modifiers == Qt::MetaModifier) {
        registry.setBinding(shortcut, shortcut.defaultBinding);
    }
}

bool LaunchFlags::takeFirstLaunch() {
    return takeFlag(QStringLiteral("hasLaunchedBefore"));
}
