/*
 * Lists a binding's held modifiers and then its key as display texts; Shift with the label "4"
 * gives "shift", "4".
 */
#include "ui/keybinding.h"

QStringList KeyBinding::keyNames() const {
    QStringList names;
    if (modifiers & Qt::ControlModifier) {
        names << QStringLiteral("ctrl");
    }
    if (modifiers & Qt::AltModifier) {
        names << QStringLiteral("alt");
    }
    if (modifiers & Qt::ShiftModifier) {
        names << QStringLiteral("shift");
    }
    if (modifiers & Qt::MetaModifier) {
        names << QStringLiteral("super");
    }
    names << label;
    return names;
}
