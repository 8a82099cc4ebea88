#pragma once

#include "ui/keybinding.h"

#include <QString>

// A named global shortcut with the binding it has until the user changes it.
struct ShortcutName {
    QString name;
    KeyBinding defaultBinding;

    // The one global shortcut: open or close the bubble. Shift + the 4 key of the main row.
    static const ShortcutName& toggleBubble();
};
