#include "shell/screens.h"

#include "shell/notchcontroller.h"

QWidget* Screens::build(BubbleScreen screen, NotchController& controller) {
    Q_UNUSED(controller);
    switch (screen) {
    case BubbleScreen::auth:
    case BubbleScreen::game:
    case BubbleScreen::leaderboard:
        return nullptr;
    }
    return nullptr;
}
