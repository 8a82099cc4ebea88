#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// A global shortcut's binding: a physical key and the modifiers held with it. The key is its X11
// keycode (evdev code + 8), so the binding follows the key's place, not the keyboard layout.
struct KeyBinding {
    std::uint32_t keycode = 0;
    Qt::KeyboardModifiers modifiers;
    QString label; // the key's unshifted label, for display ("4")

    // The names of the held modifiers in the fixed order ctrl, alt, shift, super, then the key's
    // label: what a keycap row shows.
    QStringList keyNames() const;

    friend bool operator==(const KeyBinding& a, const KeyBinding& b) {
        return a.keycode == b.keycode && a.modifiers == b.modifiers && a.label == b.label;
    }
};
