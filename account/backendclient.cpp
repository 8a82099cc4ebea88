#include "account/backendclient.h"

#include "account/backendconfig.h"
#include "account/backenderror.h"
#include "account/pkce.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>

// Every argument of a co_await call below is a named local: GCC 12 destroys temporaries of such an
// expression twice.

namespace {

// Refresh this long before expiry (at most half the token's life, for short-lived tokens).
constexpr qint64 refreshAheadSeconds = 90;
// A token this close to expiry is refreshed before it is used.
constexpr qint64 expiryMarginSeconds = 30;
// After a refresh that failed without a verdict (network, server trouble), try again this soon.
constexpr std::chrono::seconds refreshRetryDelay{30};

const QString restPrefix = QStringLiteral("/rest/v1/");
const QByteArray jsonType = QByteArrayLiteral("application/json");

// Refresh answers after which the session can never be refreshed again.
bool refreshRefusedForGood(const BackendError& error) {
    static const QStringList codes = {
        QStringLiteral("refresh_token_not_found"),
        QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_not_found"),
        QStringLiteral("session_expired"),
    };
    return error.kind() == BackendError::Kind::auth && codes.contains(error.code());
}

QJsonObject objectFrom(const QByteArray& body) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
    }
    return document.object();
}

// Any JSON text, bare scalars included ("true" from a scalar function); null for an empty body.
QJsonValue valueFrom(const QByteArray& body) {
    if (body.trimmed().isEmpty()) {
        return QJsonValue::Null;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
    }
    return document.array().at(0);
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

BackendClient::BackendClient(const QUrl& url, const QString& publishableKey,
                             std::unique_ptr<SessionStorage> storage, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_key(publishableKey)
    , m_storageKey(
          QStringLiteral("sb-%1-auth-token").arg(url.host().section(QLatin1Char('.'), 0, 0)))
    , m_storage(std::move(storage))
    , m_now([] { return QDateTime::currentSecsSinceEpoch(); }) {
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refresh(); });

    try {
        if (const std::optional<QByteArray> stored = m_storage->retrieve(m_storageKey)) {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(*stored, &parseError);
            m_session = AuthSession::fromJson(document.object(), m_now());
            if (!m_session) {
                // Unreadable: it could never be used or refreshed.
                m_storage->remove(m_storageKey);
            }
        }
    } catch (const SessionStorage::Error&) {
        // Unreadable storage is the same as none: the user signs in again.
    }

    // Reported even when expired, then refreshed (the timer fires at once for an expired token).
    QTimer::singleShot(0, this, [this] {
        m_initialSessionReported = true;
        emit authStateChanged(QStringLiteral("INITIAL_SESSION"), m_session);
        scheduleRefresh();
    });
}

BackendClient::~BackendClient() = default;

void BackendClient::setClock(std::function<qint64()> now) {
    m_now = std::move(now);
}

void BackendClient::setTimeout(std::chrono::milliseconds timeout) {
    m_timeout = timeout;
}

QUrl BackendClient::endpoint(const QString& path, const Query& query) const {
    QUrl url = m_url;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + path);
    QStringList items;
    for (const auto& [name, value] : query) {
        items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' +
                                     QUrl::toPercentEncoding(value));
    }
    url.setQuery(items.isEmpty() ? QString() : items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QCoro::Task<QByteArray> BackendClient::send(Service service, QByteArray verb, QUrl url,
                                            QByteArray body, Headers headers, QString bearer) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    request.setRawHeader("apikey", m_key.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    request.setRawHeader("X-Client-Info", BackendConfig::clientInfo);
    if (!body.isNull()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, jsonType);
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        m_network.sendCustomRequest(request, verb, body));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw BackendError::network(reply->errorString());
    }
    const QByteArray answer = reply->readAll();
    const int code = status.toInt();
    if (code < 200 || code >= 300) {
        if (service == Service::auth) {
            throw BackendError::fromAuthAnswer(code, answer,
                                               reply->hasRawHeader("X-Supabase-Api-Version"));
        }
        throw BackendError::fromRestAnswer(code, answer);
    }
    co_return answer;
}

QCoro::Task<AuthSession> BackendClient::requestSession(QUrl url, QJsonObject body) {
    const QByteArray verb = "POST";
    const QByteArray payload = compact(body);
    const Headers headers;
    const QByteArray answer = co_await send(Service::auth, verb, url, payload, headers, m_key);
    std::optional<AuthSession> session = AuthSession::fromJson(objectFrom(answer), m_now());
    if (!session) {
        throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
    }
    co_return *session;
}

QCoro::Task<BackendClient::SignUpResult> BackendClient::signUp(const QString& email,
                                                               const QString& password,
                                                               const QJsonObject& userMetadata) {
    const QString verifier = Pkce::makeVerifier();
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("data"), userMetadata},
        {QStringLiteral("code_challenge"), Pkce::challenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
    };
    // Stored as the Supabase clients do, but only while the request runs: without a redirect URL
    // the confirmation link never brings a code back here to exchange.
    const QString verifierKey = m_storageKey + QStringLiteral("-code-verifier");
    storeQuietly(verifierKey, verifier.toUtf8());

    const QUrl url = endpoint(QStringLiteral("/auth/v1/signup"));
    const QByteArray verb = "POST";
    const QByteArray payload = compact(body);
    const Headers headers;
    QPointer<BackendClient> self(this);
    QByteArray answer;
    try {
        answer = co_await send(Service::auth, verb, url, payload, headers, m_key);
    } catch (const BackendError&) {
        if (self) {
            removeQuietly(verifierKey);
        }
        throw;
    }
    if (!self) {
        throw BackendError::network(QStringLiteral("the client was closed"));
    }
    removeQuietly(verifierKey);
    const QJsonObject object = objectFrom(answer);
    // A session when signed in at once, otherwise the bare user (confirmation needed).
    if (object.contains(QLatin1StringView("access_token"))) {
        const std::optional<AuthSession> session = AuthSession::fromJson(object, m_now());
        if (!session) {
            throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
        }
        setSession(session, QStringLiteral("SIGNED_IN"));
        co_return SignUpResult{session, session->user};
    }
    const std::optional<AuthUser> user = AuthUser::fromJson(object);
    if (!user) {
        throw BackendError::response(QStringLiteral("the server sent an unexpected answer"));
    }
    co_return SignUpResult{std::nullopt, *user};
}

QCoro::Task<AuthSession> BackendClient::signInWithPassword(const QString& email,
                                                           const QString& password) {
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}};
    const QUrl url = endpoint(QStringLiteral("/auth/v1/token"),
                              {{QStringLiteral("grant_type"), QStringLiteral("password")}});
    AuthSession session = co_await requestSession(url, body);
    setSession(session, QStringLiteral("SIGNED_IN"));
    co_return session;
}

QCoro::Task<> BackendClient::signOut() {
    if (!m_session) {
        co_return;
    }
    // Signed out here before anything reaches the network, however slow or silent it is.
    const AuthSession ended = *m_session;
    setSession(std::nullopt, QStringLiteral("SIGNED_OUT"));

    QPointer<BackendClient> self(this);
    QString bearer = ended.accessToken;
    if (ended.expiresAt - m_now() <= expiryMarginSeconds) {
        // A token about to expire could not revoke anything: a fresh one can, and is used only for
        // that. A failure leaves nothing to revoke with.
        const QUrl url =
            endpoint(QStringLiteral("/auth/v1/token"),
                     {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
        const QJsonObject body{{QStringLiteral("refresh_token"), ended.refreshToken}};
        const AuthSession fresh = co_await requestSession(url, body);
        if (!self) {
            co_return;
        }
        bearer = fresh.accessToken;
    }
    const QUrl url = endpoint(QStringLiteral("/auth/v1/logout"),
                              {{QStringLiteral("scope"), QStringLiteral("global")}});
    const QByteArray verb = "POST";
    const QByteArray noBody;
    const Headers headers;
    try {
        co_await send(Service::auth, verb, url, noBody, headers, bearer);
    } catch (const BackendError& error) {
        // The session is already gone on the server: nothing is left to revoke.
        if (error.status() != 401 && error.status() != 403 && error.status() != 404) {
            throw;
        }
    }
}

QCoro::Task<QString> BackendClient::currentBearer() {
    if (m_session && expiresWithin(expiryMarginSeconds)) {
        QPointer<BackendClient> self(this);
        co_await refresh();
        if (!self) {
            co_return QString();
        }
    }
    // A copy: GCC 12 moves from a member named in co_return.
    QString bearer = m_session ? m_session->accessToken : m_key;
    co_return bearer;
}

QCoro::Task<QByteArray> BackendClient::sendRest(QByteArray verb, QUrl url, QByteArray body,
                                                Headers headers) {
    const QString bearer = co_await currentBearer();
    const QByteArray answer = co_await send(Service::rest, verb, url, body, headers, bearer);
    co_return answer;
}

QCoro::Task<QJsonObject> BackendClient::selectSingle(const QString& table, const QString& columns,
                                                     const EqFilter& filter) {
    const QUrl url =
        endpoint(restPrefix + table, {{QStringLiteral("select"), columns},
                                      {filter.column, QStringLiteral("eq.") + filter.value}});
    const QByteArray verb = "GET";
    const QByteArray noBody;
    const Headers headers{{"Accept", "application/vnd.pgrst.object+json"}};
    const QByteArray answer = co_await sendRest(verb, url, noBody, headers);
    co_return objectFrom(answer);
}

QCoro::Task<> BackendClient::insert(const QString& table, const QJsonObject& row) {
    const QUrl url = endpoint(restPrefix + table);
    const QByteArray verb = "POST";
    const QByteArray payload = compact(row);
    const Headers headers;
    co_await sendRest(verb, url, payload, headers);
}

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& function, const QJsonObject& params,
                                           const std::optional<EqFilter>& filter,
                                           std::optional<qint64> limit) {
    Query query;
    if (filter) {
        query.append({filter->column, QStringLiteral("eq.") + filter->value});
    }
    if (limit) {
        query.append({QStringLiteral("limit"), QString::number(*limit)});
    }
    const QUrl url = endpoint(restPrefix + QStringLiteral("rpc/") + function, query);
    const QByteArray verb = "POST";
    const QByteArray payload = compact(params);
    const Headers headers;
    const QByteArray answer = co_await sendRest(verb, url, payload, headers);
    co_return valueFrom(answer);
}

QCoro::Task<> BackendClient::refresh() {
    if (m_refreshing) {
        co_await qCoro(this, &BackendClient::refreshFinished);
        co_return;
    }
    if (!m_session) {
        co_return;
    }
    m_refreshing = true;
    m_refreshTimer.stop();
    const QString refreshToken = m_session->refreshToken;
    QPointer<BackendClient> self(this);

    std::optional<AuthSession> fresh;
    bool refusedForGood = false;
    const QUrl url = endpoint(QStringLiteral("/auth/v1/token"),
                              {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    try {
        fresh = co_await requestSession(url, body);
    } catch (const BackendError& error) {
        refusedForGood = refreshRefusedForGood(error);
    }
    if (!self) {
        co_return;
    }
    m_refreshing = false;
    // A sign-in or sign-out while the request ran has replaced the session: its answer is moot.
    if (m_session && m_session->refreshToken == refreshToken) {
        if (fresh) {
            setSession(fresh, QStringLiteral("TOKEN_REFRESHED"));
        } else if (refusedForGood) {
            setSession(std::nullopt, QStringLiteral("SIGNED_OUT"));
        } else {
            // Offline or server trouble: keep the session and try again later.
            m_refreshTimer.start(refreshRetryDelay);
        }
    }
    emit refreshFinished();
}

void BackendClient::setSession(const std::optional<AuthSession>& session, const QString& event) {
    m_session = session;
    if (m_session) {
        storeQuietly(m_storageKey, compact(m_session->toJson()));
    } else {
        removeQuietly(m_storageKey);
    }
    scheduleRefresh();
    emit authStateChanged(event, m_session);
}

bool BackendClient::expiresWithin(qint64 seconds) const {
    return m_session && m_session->expiresAt - m_now() <= seconds;
}

void BackendClient::scheduleRefresh() {
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    if (m_refreshing) {
        return;
    }
    const qint64 ahead = std::min(refreshAheadSeconds, m_session->expiresIn / 2);
    const qint64 seconds = std::clamp<qint64>(m_session->expiresAt - ahead - m_now(), 0,
                                              std::numeric_limits<int>::max() / 1000);
    m_refreshTimer.start(std::chrono::seconds(seconds));
}

void BackendClient::storeQuietly(const QString& key, const QByteArray& value) {
    try {
        m_storage->store(key, value);
    } catch (const SessionStorage::Error&) {
        // The session still works for this run; the next change tries to store it again.
    }
}

void BackendClient::removeQuietly(const QString& key) {
    try {
        m_storage->remove(key);
    } catch (const SessionStorage::Error&) {
        // Nothing better to do: the next sign-in replaces the file.
    }
}
