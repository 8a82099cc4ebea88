#pragma once

#include "game/common/bubbleactions.h"

#include <QCoroTask>
#include <QToolButton>

class AccountModel;
class QMenu;

// The signed-in player's name in the game screen's header. Its menu shows the e-mail address
// (when the account has one) and "sign out". Hidden, taking no space, while nobody is signed in.
class AccountButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr double iconSize = 9.5;
    static constexpr double titleSize = 11.5;

    AccountButton(AccountModel& account, BubbleActions actions, QWidget* parent = nullptr);

    // Signs out, then shows the auth screen.
    void signOut();

private:
    void refresh();
    QCoro::Task<> runSignOut();

    AccountModel& account_;
    BubbleActions actions_;
    QMenu* menu_;
};
