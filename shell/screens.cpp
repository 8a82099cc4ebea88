#include "shell/screens.h"

#include "account/accountbutton.h"
#include "account/authview.h"
#include "account/leaderboardview.h"
#include "engine/typingengine.h"
#include "game/gamecontroller.h"
#include "game/typinggameview.h"
#include "shell/bubblestate.h"
#include "shell/notchcontroller.h"

QWidget* Screens::build(BubbleScreen screen, NotchController& controller) {
    AccountModel& account = *controller.account();
    switch (screen) {
    case BubbleScreen::auth:
        return new AuthView(account, controller.actions());
    case BubbleScreen::game: {
        auto* view = new TypingGameView(controller.game(), &account, controller.metrics(),
                                        controller.actions(),
                                        new AccountButton(account, controller.actions()));
        // The caret blinks only while the bubble is open.
        BubbleState* state = controller.state();
        view->setActive(state->isOpen());
        QObject::connect(state, &BubbleState::isOpenChanged, view, &TypingGameView::setActive);
        return view;
    }
    case BubbleScreen::leaderboard:
        return new LeaderboardView(account, controller.game()->engine()->mode(),
                                   controller.actions());
    }
    return nullptr;
}
