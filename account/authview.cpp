#include "account/authview.h"

#include "account/accountmodel.h"
#include "account/keycap.h"
#include "account/labels.h"
#include "ui/appfont.h"
#include "ui/monobutton.h"
#include "ui/monofield.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"
#include "ui/solidbox.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

const QString AuthView::confirmationNotice =
    QStringLiteral("check your inbox to confirm your email, then log in →");

namespace {

constexpr double messageSize = 11;
constexpr double footerSize = 11.5;
constexpr double hintSize = 10.5;

// A rectangle filled with one colour.
QWidget* filled(const QColor& colour, int width, int height, QWidget* parent) {
    auto* box = new SolidBox(colour, parent);
    box->setFixedSize(width, height);
    return box;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

AuthView::AuthView(AccountModel& account, BubbleActions actions, ShortcutRegistry* shortcuts,
                   QWidget* parent)
    : QWidget(parent)
    , m_account(account)
    , m_actions(std::move(actions))
    , m_shortcuts(shortcuts ? shortcuts : new ShortcutRegistry(this)) {
    const auto makeField = [this](Field which, const QString& placeholder, bool secure) {
        auto* field = new MonoField(placeholder, secure, this);
        m_fields[static_cast<size_t>(which)] = field;
        connect(field, &MonoField::focusedChanged, this, [this, which, field] {
            if (field->hasFocus() && field->isFocused()) {
                m_focus = which;
            }
        });
        return field;
    };
    MonoField* username = makeField(Field::username, QStringLiteral("username"), false);
    MonoField* signupEmail = makeField(Field::signupEmail, QStringLiteral("email"), false);
    MonoField* signupPassword = makeField(Field::signupPassword, QStringLiteral("password"), true);
    MonoField* loginEmail = makeField(Field::loginEmail, QStringLiteral("email"), false);
    MonoField* loginPassword = makeField(Field::loginPassword, QStringLiteral("password"), true);

    connect(username, &QLineEdit::returnPressed, this,
            [this] { setFocusField(Field::signupEmail); });
    connect(signupEmail, &QLineEdit::returnPressed, this,
            [this] { setFocusField(Field::signupPassword); });
    connect(signupPassword, &QLineEdit::returnPressed, this, &AuthView::signUp);
    connect(loginEmail, &QLineEdit::returnPressed, this,
            [this] { setFocusField(Field::loginPassword); });
    connect(loginPassword, &QLineEdit::returnPressed, this, &AuthView::logIn);

    m_signupButton =
        new MonoButton(QStringLiteral("sign up"), QStringLiteral("person.badge.plus"), true, this);
    m_loginButton = new MonoButton(QStringLiteral("sign in"), QStringLiteral("arrow.right.to.line"),
                                   true, this);
    connect(m_signupButton, &MonoButton::clicked, this, &AuthView::signUp);
    connect(m_loginButton, &MonoButton::clicked, this, &AuthView::logIn);

    const auto makeMessage = [this] {
        QLabel* label = Labels::text(QStringLiteral(" "), messageSize, Theme::sub, this);
        label->setWordWrap(true);
        const QFontMetricsF metrics(label->font());
        label->setMaximumHeight(static_cast<int>(std::ceil(2 * metrics.lineSpacing())));
        return label;
    };
    m_signupMessage = makeMessage();
    m_loginMessage = makeMessage();

    auto* divider =
        filled(Theme::withOpacity(Theme::sub, 0.2), 1, static_cast<int>(dividerHeight), this);
    auto* dividerBox = new QWidget(this);
    auto* dividerLayout = new QVBoxLayout(dividerBox);
    dividerLayout->setContentsMargins(0, 4, 0, 0);
    dividerLayout->addWidget(divider);

    auto* row = new QWidget(this);
    row->setFixedWidth(static_cast<int>(rowWidth));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(static_cast<int>(columnSpacing));
    rowLayout->addWidget(
        column(QStringLiteral("sign up"), QStringLiteral("person.badge.plus"),
               {username, signupEmail, signupPassword, m_signupButton, m_signupMessage}),
        1, Qt::AlignTop);
    rowLayout->addWidget(dividerBox, 0, Qt::AlignTop);
    rowLayout->addWidget(column(QStringLiteral("log in"), QStringLiteral("arrow.right.to.line"),
                                {loginEmail, loginPassword, m_loginButton, m_loginMessage}),
                         1, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(row, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(footer(), 0, Qt::AlignHCenter);

    connect(m_shortcuts, &ShortcutRegistry::changed, this, &AuthView::updateShortcutHint);
    updateShortcutHint();
}

QWidget* AuthView::column(const QString& title, const QString& icon,
                          const QList<QWidget*>& content) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 0, 0, 2);
    titleRow->setSpacing(6);
    titleRow->addWidget(Labels::symbol(icon, 11, Theme::sub, box));
    titleRow->addWidget(Labels::text(title, 14, Theme::sub, box));
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    for (QWidget* widget : content) {
        layout->addWidget(widget);
    }
    return box;
}

QWidget* AuthView::footer() {
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 18);
    layout->setSpacing(16);
    const QColor dot = Theme::withOpacity(Theme::sub, 0.6);
    layout->addWidget(Labels::text(QStringLiteral("create an account or log in to play"),
                                   footerSize, Theme::sub, box),
                      0, Qt::AlignVCenter);
    layout->addWidget(Labels::text(QStringLiteral("·"), footerSize, dot, box), 0, Qt::AlignVCenter);
    m_hint = new QHBoxLayout();
    m_hint->setSpacing(5);
    layout->addLayout(m_hint);
    layout->addWidget(Labels::text(QStringLiteral("·"), footerSize, dot, box), 0, Qt::AlignVCenter);
    auto* close = new QHBoxLayout();
    close->setSpacing(5);
    auto* esc = new Keycap(QStringLiteral("esc"), box);
    esc->setFont(AppFont::font(hintSize));
    close->addWidget(esc, 0, Qt::AlignVCenter);
    close->addWidget(Labels::text(QStringLiteral("– close"), hintSize, Theme::sub, box), 0,
                     Qt::AlignVCenter);
    layout->addLayout(close);
    return box;
}

QStringList AuthView::shortcutKeys() const {
    const std::optional<KeyBinding> binding = m_shortcuts->binding(ShortcutName::toggleBubble());
    if (!binding) {
        return {QStringLiteral("shift"), QStringLiteral("4")};
    }
    QStringList names = binding->keyNames();
    // The key's own name is last; a binding without a printable key still shows one.
    if (names.last().isEmpty()) {
        names.last() = QStringLiteral("4");
    } else {
        names.last() = names.last().right(1).toLower();
    }
    return names;
}

void AuthView::updateShortcutHint() {
    clearLayout(m_hint);
    QWidget* parent = m_hint->parentWidget();
    m_hint->addWidget(Labels::text(QStringLiteral("click"), hintSize, Theme::sub, parent), 0,
                      Qt::AlignVCenter);
    const QStringList keys = shortcutKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            m_hint->addWidget(Labels::text(QStringLiteral("+"), hintSize, Theme::sub, parent), 0,
                              Qt::AlignVCenter);
        }
        auto* cap = new Keycap(keys[i], parent);
        cap->setFont(AppFont::font(hintSize));
        m_hint->addWidget(cap, 0, Qt::AlignVCenter);
    }
    m_hint->addWidget(
        Labels::text(QStringLiteral("to begin playing"), hintSize, Theme::sub, parent), 0,
        Qt::AlignVCenter);
}

MonoField* AuthView::field(Field which) const {
    return m_fields[static_cast<size_t>(which)];
}

MonoButton* AuthView::button(Side side) const {
    return side == Side::login ? m_loginButton : m_signupButton;
}

QLabel* AuthView::messageLabel(Side side) const {
    return side == Side::login ? m_loginMessage : m_signupMessage;
}

void AuthView::setFocusField(Field which) {
    // Keyboard focus first: the fields' focus signals must not see the old field still focused.
    field(which)->setFocus(Qt::OtherFocusReason);
    m_focus = which;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setFocused(i == static_cast<size_t>(which));
    }
}

void AuthView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { setFocusField(Field::loginEmail); });
}

void AuthView::updateMessages() {
    const auto show = [](QLabel* label, const std::optional<QString>& error,
                         const std::optional<QString>& notice) {
        if (error) {
            label->setText(*error);
            Labels::setColour(label, Theme::error);
        } else if (notice) {
            label->setText(*notice);
            Labels::setColour(label, Theme::main);
        } else {
            label->setText(QStringLiteral(" "));
        }
    };
    show(m_loginMessage, m_loginError, std::nullopt);
    show(m_signupMessage, m_signupError, m_signupNotice);
}

void AuthView::setBusy(std::optional<Side> busy) {
    m_busy = busy;
    m_loginButton->setBusy(busy == Side::login);
    m_signupButton->setBusy(busy == Side::signup);
}

void AuthView::logIn() {
    submit(Side::login);
}

void AuthView::signUp() {
    submit(Side::signup);
}

// One request at a time: while a form's request runs, both buttons do nothing.
void AuthView::submit(Side side) {
    if (m_busy) {
        return;
    }
    setBusy(side);
    if (side == Side::login) {
        m_loginError.reset();
    } else {
        m_signupError.reset();
        m_signupNotice.reset();
    }
    updateMessages();
    run(side);
}

QCoro::Task<> AuthView::run(Side side) {
    const QPointer<AuthView> self(this);
    std::optional<AccountModel::SignUpOutcome> outcome;
    std::optional<QString> failure;
    try {
        if (side == Side::login) {
            co_await m_account.signIn(field(Field::loginEmail)->text(),
                                      field(Field::loginPassword)->text());
        } else {
            outcome = co_await m_account.signUp(field(Field::username)->text(),
                                                field(Field::signupEmail)->text(),
                                                field(Field::signupPassword)->text());
        }
    } catch (const std::exception& error) {
        failure = AccountModel::message(error);
    }
    if (!self) {
        co_return;
    }
    setBusy(std::nullopt);
    if (failure) {
        (side == Side::login ? m_loginError : m_signupError) = failure;
        updateMessages();
        co_return;
    }
    field(side == Side::login ? Field::loginPassword : Field::signupPassword)->clear();
    if (outcome == AccountModel::SignUpOutcome::needsConfirmation) {
        m_signupNotice = confirmationNotice;
        updateMessages();
        field(Field::loginEmail)->setText(field(Field::signupEmail)->text());
        setFocusField(Field::loginPassword);
        co_return;
    }
    if (m_actions.show) {
        m_actions.show(BubbleScreen::game);
    }
}
