#pragma once

#include "account/authsession.h"
#include "account/sessionstorage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The program's client for its Supabase backend: the authentication service (/auth/v1) and the REST
// interface (/rest/v1). It owns the session, keeps it in its SessionStorage, refreshes it ahead of
// expiry and reports every change through authStateChanged. All calls are coroutines on the GUI
// thread and throw BackendError.
class BackendClient : public QObject {
    Q_OBJECT

public:
    struct SignUpResult {
        // Present when the backend signed the user in at once; absent when the e-mail must be
        // confirmed first.
        std::optional<AuthSession> session;
        AuthUser user;
    };

    struct EqFilter {
        QString column;
        QString value;
    };

    // Restores the stored session at once; it is reported as "INITIAL_SESSION" on the next turn of
    // the event loop.
    BackendClient(const QUrl& url, const QString& publishableKey,
                  std::unique_ptr<SessionStorage> storage, QObject* parent = nullptr);
    ~BackendClient() override;

    // Unix time in seconds; replaceable so that expiry can be tested without waiting.
    void setClock(std::function<qint64()> now);
    // Upper bound on every request's silence before it fails.
    void setTimeout(std::chrono::milliseconds timeout);

    const QUrl& url() const { return m_url; }
    // sb-<first label of the host>-auth-token, the Supabase clients' key.
    const QString& storageKey() const { return m_storageKey; }
    const std::optional<AuthSession>& session() const { return m_session; }
    // Whether "INITIAL_SESSION" has been reported already (a later subscriber takes session()).
    bool initialSessionReported() const { return m_initialSessionReported; }

    QCoro::Task<SignUpResult> signUp(const QString& email, const QString& password,
                                     const QJsonObject& userMetadata);
    QCoro::Task<AuthSession> signInWithPassword(const QString& email, const QString& password);
    // Signs out all of the user's sessions. The local session is dropped (and "SIGNED_OUT"
    // reported) before this first waits, so whatever the network does, nobody is signed in here
    // from the moment of the call; a token about to expire is refreshed for the revocation only.
    QCoro::Task<> signOut();

    // GET /rest/v1/<table>?select=<columns>&<column>=eq.<value> as a single object: exactly one row
    // or an error ("PGRST116").
    QCoro::Task<QJsonObject> selectSingle(const QString& table, const QString& columns,
                                          const EqFilter& filter);
    // POST /rest/v1/<table> with one row, nothing returned.
    QCoro::Task<> insert(const QString& table, const QJsonObject& row);
    // POST /rest/v1/rpc/<function>, with an optional filter and row limit on its result.
    QCoro::Task<QJsonValue> rpc(const QString& function, const QJsonObject& params,
                                const std::optional<EqFilter>& filter = std::nullopt,
                                std::optional<qint64> limit = std::nullopt);

signals:
    // "INITIAL_SESSION", "SIGNED_IN", "TOKEN_REFRESHED" or "SIGNED_OUT", with the session after
    // the change.
    void authStateChanged(const QString& event, const std::optional<AuthSession>& session);
    // The refresh in flight has ended, however it ended.
    void refreshFinished();

private:
    enum class Service { auth, rest };
    using Query = QList<std::pair<QString, QString>>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    QUrl endpoint(const QString& path, const Query& query = {}) const;
    QCoro::Task<QByteArray> send(Service service, QByteArray verb, QUrl url, QByteArray body,
                                 Headers headers, QString bearer);
    QCoro::Task<QByteArray> sendRest(QByteArray verb, QUrl url, QByteArray body, Headers headers);
    QCoro::Task<AuthSession> requestSession(QUrl url, QJsonObject body);
    // The bearer for a REST call: the access token (refreshed first if it has expired) or the key.
    QCoro::Task<QString> currentBearer();
    // One refresh at a time; concurrent callers wait for the one in flight. Never throws.
    QCoro::Task<> refresh();

    void setSession(const std::optional<AuthSession>& session, const QString& event);
    void scheduleRefresh();
    bool expiresWithin(qint64 seconds) const;
    void storeQuietly(const QString& key, const QByteArray& value);
    void removeQuietly(const QString& key);

    QUrl m_url;
    QString m_key;
    QString m_storageKey;
    std::unique_ptr<SessionStorage> m_storage;
    std::function<qint64()> m_now;
    std::chrono::milliseconds m_timeout{15000};
    QNetworkAccessManager m_network;
    QTimer m_refreshTimer;
    std::optional<AuthSession> m_session;
    bool m_refreshing = false;
    bool m_initialSessionReported = false;
};
