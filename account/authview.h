#pragma once

#include "ui/bubbleactions.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class AccountModel;
class MonoButton;
class MonoField;
class QHBoxLayout;
class QLabel;
class ShortcutRegistry;

// The auth screen: sign-up and log-in side by side, each form's message under it, and a footer
// reminding the user of the shortcut that opens the bubble.
class AuthView : public QWidget {
    Q_OBJECT

public:
    enum class Side { login, signup };
    enum class Field { loginEmail, loginPassword, username, signupEmail, signupPassword };

    static constexpr double rowWidth = 692;
    static constexpr double columnSpacing = 36;
    static constexpr double dividerHeight = 196;
    static const QString confirmationNotice;

    // Reads the shortcut from `shortcuts`, or from a registry of its own when none is given.
    AuthView(AccountModel& account, BubbleActions actions, ShortcutRegistry* shortcuts = nullptr,
             QWidget* parent = nullptr);

    MonoField* field(Field which) const;
    MonoButton* button(Side side) const;
    std::optional<Side> busy() const { return m_busy; }
    std::optional<Field> focus() const { return m_focus; }
    std::optional<QString> loginError() const { return m_loginError; }
    std::optional<QString> signupError() const { return m_signupError; }
    std::optional<QString> signupNotice() const { return m_signupNotice; }
    // The text shown under a form (one blank while it has nothing to say).
    QLabel* messageLabel(Side side) const;
    // The key names of the bubble's shortcut as the footer shows them.
    QStringList shortcutKeys() const;

    void setFocusField(Field which);
    void logIn();
    void signUp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* column(const QString& title, const QString& icon, const QList<QWidget*>& content);
    QWidget* footer();
    void updateShortcutHint();
    void updateMessages();
    void setBusy(std::optional<Side> busy);
    void submit(Side side);
    QCoro::Task<> run(Side side);

    AccountModel& m_account;
    BubbleActions m_actions;
    ShortcutRegistry* m_shortcuts;
    std::array<MonoField*, 5> m_fields{};
    MonoButton* m_loginButton = nullptr;
    MonoButton* m_signupButton = nullptr;
    QLabel* m_loginMessage = nullptr;
    QLabel* m_signupMessage = nullptr;
    QHBoxLayout* m_hint = nullptr;
    std::optional<Side> m_busy;
    std::optional<Field> m_focus;
    std::optional<QString> m_loginError;
    std::optional<QString> m_signupError;
    std::optional<QString> m_signupNotice;
};
