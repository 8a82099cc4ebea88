/*
 * Maps each shortcut to one text entry in QSettings and keeps no copy of its own, so every read
 * reflects the store. An absent entry means the default binding, while an entry that does not
 * decode means no binding. Both writers compare the effective binding before and after, and emit
 * changed() only when it differs.
 */
#include "ui/shortcutregistry.h"

#include "ui/shortcutname.h"

#include <QSettings>

namespace {

QString keyFor(const ShortcutName& shortcut) {
    return QStringLiteral("shortcuts/") + shortcut.name;
}

// QSettings cannot be copied or moved, so it must be returned directly as a temporary, not through
// a named variable.
QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

// Stored as "<keycode>,<modifiers>,<label>"; the label may itself hold a comma, so it is whatever
// follows the second one. A cleared binding is stored as an empty text.
QString encode(const std::optional<KeyBinding>& binding) {
    if (!binding) {
        return QString();
    }
    // The label goes in last, so a percent sign in it is not taken for a place marker by a later
    // arg().
    return QStringLiteral("%1,%2,%3")
        .arg(binding->keycode)
        .arg(binding->modifiers.toInt())
        .arg(binding->label);
}

// Reads "13,33554432,4" as keycode 13, Shift and label "4". Commas after the second stay in the
// label, so "13,0,," has the label ",". Keycode 0 counts as no key.
std::optional<KeyBinding> decode(const QString& text) {
    const qsizetype first = text.indexOf(u',');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u',', first + 1);
    if (second < 0) {
        return std::nullopt;
    }
    bool keyOk = false;
    bool modifiersOk = false;
    const uint keycode = text.left(first).toUInt(&keyOk);
    const int modifiers = text.mid(first + 1, second - first - 1).toInt(&modifiersOk);
    if (!keyOk || !modifiersOk || keycode == 0) {
        return std::nullopt;
    }
    return KeyBinding{keycode, Qt::KeyboardModifiers::fromInt(modifiers), text.mid(second + 1)};
}

} // namespace

ShortcutRegistry::ShortcutRegistry(QObject* parent) : QObject(parent) {}

std::optional<KeyBinding> ShortcutRegistry::binding(const ShortcutName& shortcut) const {
    const QVariant stored = settings().value(keyFor(shortcut));
    if (!stored.isValid()) {
        return shortcut.defaultBinding;
    }
    // Cleared, or unreadable (which cannot be grabbed either).
    return decode(stored.toString());
}

void ShortcutRegistry::setBinding(const ShortcutName& shortcut,
                                  const std::optional<KeyBinding>& binding) {
    // Has to be read before the write, or the comparison would see the new value on both sides.
    const std::optional<KeyBinding> before = this->binding(shortcut);
    settings().setValue(keyFor(shortcut), encode(binding));
    if (before != binding) {
        emit changed(shortcut.name);
    }
}

void ShortcutRegistry::resetToDefault(const ShortcutName& shortcut) {
    const std::optional<KeyBinding> before = binding(shortcut);
    settings().remove(keyFor(shortcut));
    // With the entry gone the default applies, so listeners hear of it only if another binding, or
    // none, was in effect.
    if (before != shortcut.defaultBinding) {
        emit changed(shortcut.name);
    }
}
