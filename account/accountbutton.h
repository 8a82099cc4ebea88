#pragma once

#include "ui/bubbleactions.h"

#include <QCoroTask>
#include <QToolButton>

class AccountModel;
class QMenu;
struct IconLabel;

// The signed-in player's name in the game screen's header, after a person symbol. Its menu shows
// the e-mail address as a plain line (when the account has one) and "sign out". Hidden, taking no
// space, while nobody is signed in.
class AccountButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr double iconSize = 9.5;
    static constexpr double titleSize = 11.5;
    // Between the symbol and the name.
    static constexpr double spacing = 5;

    AccountButton(AccountModel& account, BubbleActions actions, QWidget* parent = nullptr);

    // Signs out, then shows the auth screen.
    void signOut();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QCoro::Task<> runSignOut();
    IconLabel content() const;

    AccountModel& m_account;
    BubbleActions m_actions;
    QMenu* m_menu;
};
