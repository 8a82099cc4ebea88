/*
 * Sends blocking HTTP requests to the backend and turns each answer into an ApiReply. The helpers
 * build a path and a JSON body and all end in send, which opens a new connection object per call,
 * so nothing but the base URL and the key is kept between requests. A request that gets no answer
 * comes back as status 0 instead of throwing.
 */
#include "apiclient.h"

#include <httplib.h>

QByteArray ApiReply::describe() const {
    return QByteArray::number(status) + " " + body;
}

ApiClient::ApiClient(const QUrl& base, QString publishableKey)
    : m_base(base), m_key(std::move(publishableKey)) {}

ApiReply ApiClient::send(const QString& method, const QString& path, const QByteArray& body,
                         const Headers& headers) const {
    // Only host and port of the base URL are used, so it must name its port, and a path in it is
    // ignored.
    httplib::Client client(m_base.host().toStdString(), m_base.port());
    // Paths arrive encoded; a second pass would turn "%40" into "%2540".
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);

    httplib::Headers sent;
    // A caller's own "apikey" entry replaces the default. With a null value the loop below skips
    // it too, so the request goes out with no key at all; an empty but non-null value is still
    // sent.
    if (!headers.contains(QStringLiteral("apikey"))) {
        sent.emplace("apikey", m_key.toStdString());
    }
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!it.value().isNull()) {
            sent.emplace(it.key().toStdString(), it.value().toStdString());
        }
    }
    const std::string target = path.toStdString();
    const std::string content(body.constData(), static_cast<std::size_t>(body.size()));
    const std::string type = "application/json";
    // Starts as an error, so a method not listed below sends nothing and gives status 0.
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (method == QLatin1String("GET")) {
        result = client.Get(target, sent);
    } else if (method == QLatin1String("POST")) {
        result = client.Post(target, sent, content, type);
    } else if (method == QLatin1String("PATCH")) {
        result = client.Patch(target, sent, content, type);
    } else if (method == QLatin1String("DELETE")) {
        result = client.Delete(target, sent, content, type);
    }
    ApiReply reply;
    // False only when no response arrived; 4xx and 5xx answers go on below.
    if (!result) {
        return reply;
    }
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    // Lower-case names are what ApiReply::header looks up. When a name repeats, the last value
    // wins.
    for (const auto& [name, value] : result->headers) {
        reply.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    }
    return reply;
}

ApiReply ApiClient::get(const QString& path, const Headers& headers) const {
    return send(QStringLiteral("GET"), path, {}, headers);
}

ApiReply ApiClient::post(const QString& path, const QJsonValue& body,
                         const Headers& headers) const {
    // Stays empty for a value that is neither object nor array.
    QByteArray bytes;
    if (body.isObject()) {
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    } else if (body.isArray()) {
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    }
    return send(QStringLiteral("POST"), path, bytes, headers);
}

ApiReply ApiClient::signUp(const QString& email, const QString& password, const QString& username,
                           const Headers& headers) const {
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("username"), username}}}};
    return post(QStringLiteral("/auth/v1/signup"), body, headers);
}

ApiReply ApiClient::logIn(const QString& email, const QString& password) const {
    return post(
        QStringLiteral("/auth/v1/token?grant_type=password"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
}

ApiReply ApiClient::refresh(const QString& refreshToken) const {
    return post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
}

ApiClient::Headers ApiClient::bearer(const QString& token) {
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

QString ApiClient::encode(const QString& value) {
    // Encodes reserved characters too: "a+b@c" becomes "a%2Bb%40c". The result is pure ASCII, so
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
