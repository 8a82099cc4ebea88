#pragma once

#include "ui/bubblescreen.h"

class NotchController;
class QWidget;

// The application's screens for the bubble, built from the controller's models each time one
// becomes current.
class Screens {
public:
    static QWidget* build(BubbleScreen screen, NotchController& controller);
};
