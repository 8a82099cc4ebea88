#pragma once

#include "ui/keybinding.h"

#include <QString>

// Bindings written in the freedesktop shortcuts format the desktop portal takes as a preferred
// trigger: the held modifiers (CTRL, ALT, SHIFT, LOGO) and the key's xkbcommon keysym name,
// joined by '+', as in "SHIFT+4".
namespace XdgTrigger {

// The trigger for `binding`, reading its physical key as on a US layout (as its label does);
// empty for a key that has no name there, so that the desktop asks the user instead.
QString fromBinding(const KeyBinding& binding);

} // namespace XdgTrigger
