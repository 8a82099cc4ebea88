#pragma once

#include "game/common/bubblescreen.h"

class NotchController;
class QWidget;

// The application's screens for the bubble, built from the controller's models each time one
// becomes current. A screen whose view is not part of the program yet builds nothing, and the
// bubble shows its empty glass.
class Screens {
public:
    static QWidget* build(BubbleScreen screen, NotchController& controller);
};
