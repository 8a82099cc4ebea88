#include "account/accountbutton.h"

#include "account/accountmodel.h"
#include "game/common/appfont.h"
#include "game/common/icons.h"
#include "game/common/theme.h"

#include <QMenu>

AccountButton::AccountButton(AccountModel& account, BubbleActions actions, QWidget* parent)
    : QToolButton(parent), account_(account), actions_(std::move(actions)), menu_(new QMenu(this)) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(AppFont::font(titleSize));
    setIconSize(QSize(10, 10));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(Theme::sub.name()));
    setMenu(menu_);
    connect(&account_, &AccountModel::statusChanged, this, &AccountButton::refresh);
    refresh();
}

void AccountButton::refresh() {
    const std::optional<Account>& account = account_.status().account();
    menu_->clear();
    if (!account_.status().isSignedIn() || !account) {
        hide();
        return;
    }
    setIcon(QIcon(
        Icons::pixmap(QStringLiteral("person.fill"), iconSize, Theme::sub, devicePixelRatioF())));
    setText(account->username);
    if (account->email) {
        QAction* email = menu_->addAction(*account->email);
        email->setEnabled(false);
    }
    connect(menu_->addAction(QStringLiteral("sign out")), &QAction::triggered, this,
            &AccountButton::signOut);
    // A button without a parent would become a window of its own.
    if (isHidden() && parentWidget()) {
        show();
    }
}

void AccountButton::signOut() {
    runSignOut();
}

QCoro::Task<> AccountButton::runSignOut() {
    const BubbleActions actions = actions_;
    // Signed out here at once; the server's revocation goes on without holding the bubble.
    QCoro::Task<> signingOut = account_.signOut();
    // The button may be gone with the game screen; the bubble still has to switch.
    if (actions.show) {
        actions.show(BubbleScreen::auth);
    }
    co_await std::move(signingOut);
}
