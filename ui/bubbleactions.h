#pragma once

#include "ui/bubblescreen.h"

#include <functional>

// How a screen steers the bubble without knowing who owns it. Called on the GUI thread.
struct BubbleActions {
    // Switch to a screen, subject to the screen gate.
    std::function<void(BubbleScreen)> show;
    // Close the bubble.
    std::function<void()> close;
};
