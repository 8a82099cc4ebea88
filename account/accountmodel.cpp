#include "account/accountmodel.h"

#include "account/accounterror.h"
#include "account/backend.h"
#include "account/backendclient.h"
#include "account/backenderror.h"
#include "account/leaderboardparams.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

const QString usernameProblem = QStringLiteral("username: 3–20 letters, numbers or _");
const QString usernameTaken = QStringLiteral("username is taken");
const QString connectionProblem = QStringLiteral("can't reach the server — check your connection");

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// The first user-perceived character lower-cased, the rest as it was.
QString lowerFirst(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end).toLower() + text.mid(end);
}

} // namespace

const QString AccountModel::placeholderUsername = QStringLiteral("…");

AccountModel::AccountModel(QObject* parent) : AccountModel(Backend::client(), parent) {}

AccountModel::AccountModel(BackendClient& client, QObject* parent)
    : QObject(parent), m_client(client) {
    connect(&m_client, &BackendClient::authStateChanged, this, &AccountModel::enqueue);
    // A client made earlier has reported its initial session before this model listened.
    if (m_client.initialSessionReported()) {
        QTimer::singleShot(
            0, this, [this] { enqueue(QStringLiteral("INITIAL_SESSION"), m_client.session()); });
    }
}

void AccountModel::setStatus(const Status& status) {
    if (status == m_status) {
        return;
    }
    m_status = status;
    emit statusChanged();
    if (onStatusChange) {
        onStatusChange();
    }
}

void AccountModel::setSaveState(const SaveState& state) {
    if (state == m_saveState) {
        return;
    }
    m_saveState = state;
    emit saveStateChanged();
}

void AccountModel::enqueue(const QString& event, const std::optional<AuthSession>& session) {
    m_events.emplace_back(event, session);
    if (!m_observing) {
        observeAuth();
    }
}

// Events are handled one at a time, in order: the next only after the previous one's apply.
QCoro::Task<> AccountModel::observeAuth() {
    m_observing = true;
    QPointer<AccountModel> self(this);
    while (!m_events.empty()) {
        const auto [event, session] = m_events.front();
        m_events.pop_front();
        const bool applies = event == QLatin1StringView("INITIAL_SESSION") ||
                             event == QLatin1StringView("SIGNED_IN") ||
                             event == QLatin1StringView("TOKEN_REFRESHED") ||
                             event == QLatin1StringView("USER_UPDATED");
        if (applies && session) {
            co_await apply(*session);
            if (!self) {
                co_return;
            }
        } else if (event == QLatin1StringView("INITIAL_SESSION") ||
                   event == QLatin1StringView("SIGNED_OUT") ||
                   event == QLatin1StringView("USER_DELETED")) {
            // INITIAL_SESSION gets here only without a session.
            setStatus(Status::signedOut());
        }
    }
    m_observing = false;
}

QCoro::Task<>
AccountModel::apply(AuthSession session) // NOLINT(performance-unnecessary-value-param)
{
    const AuthUser user = session.user;
    QString username = placeholderUsername;
    const QJsonValue metadataName = user.userMetadata.value(QLatin1StringView("username"));
    // A name already shown for this user stays until the profile answers.
    if (m_status.isSignedIn() && m_status.account()->id == user.id) {
        username = m_status.account()->username;
    } else if (metadataName.isString()) {
        username = metadataName.toString();
    }
    setStatus(Status::signedIn(Account{user.id, user.email, username}));

    QPointer<AccountModel> self(this);
    QJsonObject row;
    // Every argument of a co_await call is a named local: GCC 12 destroys temporaries of such an
    // expression twice.
    const QString table = QStringLiteral("profiles");
    const QString columns = QStringLiteral("username");
    const BackendClient::EqFilter filter{QStringLiteral("id"),
                                         user.id.toString(QUuid::WithoutBraces)};
    try {
        row = co_await m_client.selectSingle(table, columns, filter);
    } catch (const std::exception&) {
        // No row, no network, no sense: the name shown stays.
        co_return;
    }
    const QJsonValue profileName = row.value(QLatin1StringView("username"));
    // A late answer must not bring back a user who has signed out or been replaced meanwhile.
    if (!self || !profileName.isString() || !m_status.isSignedIn() ||
        m_status.account()->id != user.id) {
        co_return;
    }
    Account account = *m_status.account();
    account.username = profileName.toString();
    setStatus(Status::signedIn(account));
}

QCoro::Task<> AccountModel::signIn(const QString& email, const QString& password) {
    const QString address = email.trimmed();
    if (address.isEmpty() || password.isEmpty()) {
        throw AccountError(QStringLiteral("enter your email and password"));
    }
    std::optional<AuthSession> session;
    QString failure;
    try {
        session = co_await m_client.signInWithPassword(address, password);
    } catch (const std::exception& error) {
        failure = message(error);
    }
    if (!session) {
        throw AccountError(failure);
    }
    co_await apply(*session);
}

QCoro::Task<AccountModel::SignUpOutcome>
AccountModel::signUp(const QString& username, const QString& email, const QString& password) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{3,20}")));
    const QString name = username.trimmed();
    const QString address = email.trimmed();
    if (!pattern.match(name).hasMatch()) {
        throw AccountError(usernameProblem);
    }
    if (!address.contains(QLatin1Char('@'))) {
        throw AccountError(QStringLiteral("enter a valid email"));
    }
    if (graphemeCount(password) < 6) {
        throw AccountError(QStringLiteral("password must be at least 6 characters"));
    }

    std::optional<BackendClient::SignUpResult> result;
    bool available = false;
    QString failure;
    try {
        const QString function = QStringLiteral("username_available");
        const QJsonObject params{{QStringLiteral("p_username"), name}};
        const std::optional<BackendClient::EqFilter> noFilter;
        const std::optional<qint64> noLimit;
        const QJsonValue answer = co_await m_client.rpc(function, params, noFilter, noLimit);
        if (!answer.isBool()) {
            throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
        }
        available = answer.toBool();
        if (available) {
            const QJsonObject metadata{{QStringLiteral("username"), name}};
            result = co_await m_client.signUp(address, password, metadata);
        }
    } catch (const std::exception& error) {
        failure = message(error);
    }
    if (!failure.isEmpty() || (available && !result)) {
        throw AccountError(failure);
    }
    if (!available) {
        throw AccountError(usernameTaken);
    }
    if (!result->session) {
        co_return SignUpOutcome::needsConfirmation;
    }
    co_await apply(*result->session);
    co_return SignUpOutcome::signedIn;
}

QCoro::Task<> AccountModel::signOut() {
    // The client has dropped the session by the time this returns, before its first wait; the
    // revocation on the server then runs on, and the screens need not wait for it.
    QCoro::Task<> revocation = m_client.signOut();
    setStatus(Status::signedOut());
    try {
        co_await std::move(revocation);
    } catch (const std::exception&) {
        // Signed out here all the same; the server's sessions expire on their own.
    }
}

QString AccountModel::message(const std::exception& error) {
    QString raw;
    if (const auto* backendError = dynamic_cast<const BackendError*>(&error)) {
        raw = backendError->kind() == BackendError::Kind::network ? connectionProblem
                                                                  : backendError->message();
    } else if (const auto* accountError = dynamic_cast<const AccountError*>(&error)) {
        raw = accountError->message();
    } else {
        raw = QString::fromUtf8(error.what());
    }
    // The backend fails to store a new user when the name was taken after the availability check.
    if (raw.contains(QLatin1StringView("database error saving new user"), Qt::CaseInsensitive)) {
        return usernameTaken;
    }
    return lowerFirst(raw);
}

void AccountModel::submit(const TestResult& result) {
    if (!m_status.isSignedIn()) {
        setSaveState(SaveState::failed(QStringLiteral("not signed in")));
        return;
    }
    // Negated comparisons so that NaN fails both checks.
    if (!(result.accuracy >= 75)) {
        setSaveState(SaveState::invalid(QStringLiteral("accuracy too low")));
        return;
    }
    if (!(result.wpm > 0 && result.wpm <= 350)) {
        setSaveState(SaveState::invalid(QStringLiteral("wpm out of range")));
        return;
    }
    setSaveState(SaveState::saving());
    save(ResultInsert::from(result), *m_status.account(), result.mode);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a detached coroutine owns its arguments.
QCoro::Task<> AccountModel::save(ResultInsert row, Account account, TestMode mode) {
    QPointer<AccountModel> self(this);
    const std::optional<QUuid> userId = account.id;
    std::optional<LeaderboardEntry> before;
    try {
        before = co_await myEntry(mode, userId);
    } catch (const std::exception&) {
        // No previous entry known: the result counts as a personal best.
    }
    if (!self) {
        co_return;
    }

    QString failure;
    const QString table = QStringLiteral("results");
    const QJsonObject values = row.toJson();
    try {
        co_await m_client.insert(table, values);
    } catch (const std::exception& error) {
        failure = message(error);
        if (failure.isEmpty()) {
            failure = QStringLiteral("could not save the result");
        }
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        setSaveState(SaveState::failed(failure));
        co_return;
    }

    std::optional<LeaderboardEntry> after;
    try {
        after = co_await myEntry(mode, userId);
    } catch (const std::exception&) {
        // The rank stays unknown.
    }
    if (!self) {
        co_return;
    }
    const bool personalBest = !before || row.wpm > before->wpm;
    setSaveState(
        SaveState::saved(after ? std::optional<qint64>(after->rank) : std::nullopt, personalBest));
}

QCoro::Task<QList<LeaderboardEntry>> AccountModel::leaderboard(const TestMode& mode, qint64 limit) {
    const QString function = QStringLiteral("leaderboard");
    const QJsonObject params = LeaderboardParams::from(mode).toJson();
    const std::optional<BackendClient::EqFilter> noFilter;
    const std::optional<qint64> rowLimit = limit;
    const QJsonValue answer = co_await m_client.rpc(function, params, noFilter, rowLimit);
    co_return LeaderboardEntry::listFromJson(answer);
}

QCoro::Task<std::optional<LeaderboardEntry>> AccountModel::myEntry(const TestMode& mode,
                                                                   std::optional<QUuid> userId) {
    if (!userId && m_status.isSignedIn()) {
        userId = m_status.account()->id;
    }
    if (!userId) {
        co_return std::nullopt;
    }
    const QString function = QStringLiteral("leaderboard");
    const QJsonObject params = LeaderboardParams::from(mode).toJson();
    const std::optional<BackendClient::EqFilter> filter =
        BackendClient::EqFilter{QStringLiteral("user_id"), userId->toString(QUuid::WithoutBraces)};
    const std::optional<qint64> rowLimit = 1;
    const QJsonValue answer = co_await m_client.rpc(function, params, filter, rowLimit);
    const QList<LeaderboardEntry> entries = LeaderboardEntry::listFromJson(answer);
    if (entries.isEmpty()) {
        co_return std::nullopt;
    }
    co_return entries.first();
}
