#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

// One HTTP answer of the local backend.
struct ApiReply {
    int status = 0; // 0 when the request failed at the HTTP level
    QByteArray body;
    QMap<QString, QString> headers; // names in lower case

    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
    QString header(const QString& name) const { return headers.value(name.toLower()); }
    // "<status> <body>" for failure messages.
    QByteArray describe() const;
};

// A small synchronous HTTP client for the backend's Auth and REST interfaces. It sends the
// publishable key as `apikey` unless told otherwise; paths carry their query already encoded.
class ApiClient {
public:
    using Headers = QMap<QString, QString>;

    ApiClient(const QUrl& base, QString publishableKey);

    ApiReply send(const QString& method, const QString& path, const QByteArray& body = {},
                  const Headers& headers = {}) const;
    ApiReply get(const QString& path, const Headers& headers = {}) const;
    ApiReply post(const QString& path, const QJsonValue& body, const Headers& headers = {}) const;

    // Sign-up with e-mail, password and {"username": username} as metadata.
    ApiReply signUp(const QString& email, const QString& password, const QString& username,
                    const Headers& headers = {}) const;
    ApiReply logIn(const QString& email, const QString& password) const;
    ApiReply refresh(const QString& refreshToken) const;

    static Headers bearer(const QString& token);
    // Percent-encodes a query value.
    static QString encode(const QString& value);

    const QString& publishableKey() const { return m_key; }

private:
    QUrl m_base;
    QString m_key;
};
