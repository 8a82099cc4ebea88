#pragma once

#include "account/account.h"
#include "account/accountstatus.h"
#include "account/authsession.h"
#include "account/leaderboardentry.h"
#include "account/resultinsert.h"
#include "account/savestate.h"
#include "engine/testmode.h"
#include "engine/testresult.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <exception>
#include <functional>
#include <optional>

class BackendClient;

// The application's record of who is signed in, following the backend client's session events;
// sign-up, log-in and sign-out for the screens, saving finished tests, and the leaderboard.
// Failures leave as AccountError with a message ready to show.
class AccountModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AccountStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(SaveState saveState READ saveState NOTIFY saveStateChanged)

public:
    using Account = ::Account;
    using Status = AccountStatus;
    using SaveState = ::SaveState;

    enum class SignUpOutcome { signedIn, needsConfirmation };

    // Shown while no better name is known.
    static const QString placeholderUsername;

    // Follows Backend::client().
    explicit AccountModel(QObject* parent = nullptr);
    explicit AccountModel(BackendClient& client, QObject* parent = nullptr);

    const Status& status() const { return m_status; }
    const SaveState& saveState() const { return m_saveState; }

    // Called right after every change of status (never for an equal value).
    std::function<void()> onStatusChange;

    // Throws AccountError.
    QCoro::Task<> signIn(const QString& email, const QString& password);
    // Throws AccountError.
    QCoro::Task<SignUpOutcome> signUp(const QString& username, const QString& email,
                                      const QString& password);
    // Never fails: whatever the backend answers, nobody is signed in afterwards.
    QCoro::Task<> signOut();

    // Checks and stores a finished test; returns at once, the outcome arrives in saveState.
    void submit(const TestResult& result);

    // The top of the mode's all-time board, in rank order. Throws BackendError.
    QCoro::Task<QList<LeaderboardEntry>> leaderboard(const TestMode& mode, qint64 limit);
    // The user's own entry on the mode's board (the signed-in user when userId is none); none
    // without a user or without a result. Throws BackendError.
    QCoro::Task<std::optional<LeaderboardEntry>>
    myEntry(const TestMode& mode, std::optional<QUuid> userId = std::nullopt);

    // The text shown for a failure.
    static QString message(const std::exception& error);

signals:
    void statusChanged();
    void saveStateChanged();

private:
    using AuthEvent = std::pair<QString, std::optional<AuthSession>>;

    void enqueue(const QString& event, const std::optional<AuthSession>& session);
    QCoro::Task<> observeAuth();
    QCoro::Task<> apply(AuthSession session);
    QCoro::Task<> save(ResultInsert row, Account account, TestMode mode);
    void setStatus(const Status& status);
    void setSaveState(const SaveState& state);

    BackendClient& m_client;
    Status m_status;
    SaveState m_saveState;
    std::deque<AuthEvent> m_events;
    bool m_observing = false;
};
