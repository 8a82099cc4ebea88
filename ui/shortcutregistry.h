#pragma once

#include "ui/keybinding.h"

#include <QObject>

#include <optional>

struct ShortcutName;

// Keeps the user's binding of each named shortcut across launches, in the settings under
// "shortcuts/<name>". A name the user never bound has its default binding; one the user cleared
// has none.
class ShortcutRegistry : public QObject {
    Q_OBJECT

public:
    explicit ShortcutRegistry(QObject* parent = nullptr);

    std::optional<KeyBinding> binding(const ShortcutName& shortcut) const;
    // Replaces the binding; std::nullopt clears it. Emits changed() when the binding differs.
    void setBinding(const ShortcutName& shortcut, const std::optional<KeyBinding>& binding);
    // Forgets the user's choice, so the default binding applies again.
    void resetToDefault(const ShortcutName& shortcut);

signals:
    void changed(const QString& name);
};
