#pragma once

#include "platform/globalshortcut.h"

// No mechanism at all (no X11 display, not a Wayland session): only the command, bound in the
// desktop's own keyboard settings, reaches the bubble.
class NoGlobalShortcut : public GlobalShortcut {
    Q_OBJECT

public:
    explicit NoGlobalShortcut(QObject* parent = nullptr);

    Mechanism mechanism() const override { return Mechanism::none; }
};
