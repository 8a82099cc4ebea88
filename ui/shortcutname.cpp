#include "ui/shortcutname.h"

namespace {

// X11 keycode of the main row's 4 key (evdev KEY_4 = 5, plus 8).
constexpr std::uint32_t mainRowFourKey = 13;

} // namespace

const ShortcutName& ShortcutName::toggleBubble() {
    static const ShortcutName name{
        QStringLiteral("toggleBubble"),
        KeyBinding{mainRowFourKey, Qt::ShiftModifier, QStringLiteral("4")},
    };
    return name;
}
