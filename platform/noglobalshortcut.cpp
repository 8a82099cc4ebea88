#include "platform/noglobalshortcut.h"

NoGlobalShortcut::NoGlobalShortcut(QObject* parent) : GlobalShortcut(parent) {
    setState(State::unavailable,
             QStringLiteral("Global shortcuts need an X11 session or a desktop with the global "
                            "shortcuts portal."),
             {});
}
