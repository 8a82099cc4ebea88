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
    : QToolButton(parent)
    , m_account(account)
    , m_actions(std::move(actions))
    , m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(m_menu);
    connect(&m_account, &AccountModel::statusChanged, this, &AccountButton::refresh);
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
    const std::optional<Account>& account = m_account.status().account();
    m_menu->clear();
    if (!m_account.status().isSignedIn() || !account) {
        hide();
        return;
    }
    setText(account->username);
    updateGeometry();
    if (account->email) {
        // A line of text, not an item: nothing to choose, and not greyed out as a disabled one.
        auto* line = new QWidgetAction(m_menu);
        auto* label = new QLabel(*account->email);
        const int margin = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, m_menu);
        label->setContentsMargins(margin + 8, 4, margin + 8, 4);
        line->setDefaultWidget(label);
        line->setText(*account->email);
        m_menu->addAction(line);
    }
    connect(m_menu->addAction(QStringLiteral("sign out")), &QAction::triggered, this,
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
    const BubbleActions actions = m_actions;
    // Signed out here at once; the server's revocation goes on without holding the bubble.
    QCoro::Task<> signingOut = m_account.signOut();
    // The button may be gone with the game screen; the bubble still has to switch.
    if (actions.show) {
        actions.show(BubbleScreen::auth);
    }
    co_await std::move(signingOut);
}
