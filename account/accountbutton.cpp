#include "account/accountbutton.h"

#include "account/accountmodel.h"
#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QWidgetAction>

#include <cmath>

AccountButton::AccountButton(AccountModel& account, BubbleActions actions, QWidget* parent)
    : QToolButton(parent), account_(account), actions_(std::move(actions)), menu_(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(menu_);
    connect(&account_, &AccountModel::statusChanged, this, &AccountButton::refresh);
    refresh();
}

IconLabel AccountButton::content() const {
    return IconLabel{QStringLiteral("person.fill"), iconSize, text(), AppFont::font(titleSize),
                     spacing};
}

QSize AccountButton::sizeHint() const {
    const QSizeF natural = content().size();
    return {static_cast<int>(std::ceil(natural.width())),
            static_cast<int>(std::ceil(natural.height()))};
}

void AccountButton::paintEvent(QPaintEvent* /*event*/) {
    // Drawn here rather than by the style, whose gap between icon and text is its own.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    content().paint(painter, QRectF(rect()), Theme::sub);
}

void AccountButton::refresh() {
    const std::optional<Account>& account = account_.status().account();
    menu_->clear();
    if (!account_.status().isSignedIn() || !account) {
        hide();
        return;
    }
    setText(account->username);
    updateGeometry();
    if (account->email) {
        // A line of text, not an item: nothing to choose, and not greyed out as a disabled one.
        auto* line = new QWidgetAction(menu_);
        auto* label = new QLabel(*account->email);
        const int margin = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu_);
        label->setContentsMargins(margin + 8, 4, margin + 8, 4);
        line->setDefaultWidget(label);
        line->setText(*account->email);
        menu_->addAction(line);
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
