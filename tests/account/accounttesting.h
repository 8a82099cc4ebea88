#pragma once

#include "account/accounterror.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

// Helpers shared by the account tests.
namespace AccountTesting {

// What a task ended with: its value, or the message of the exception it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        // Not inside a braced initializer: GCC 12 mishandles temporaries around co_await there.
        T value = co_await std::move(task);
        outcome.value.emplace(std::move(value));
    } catch (const AccountError& error) {
        outcome.error = error.message();
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

inline QCoro::Task<QString> captureVoid(QCoro::Task<> task) {
    try {
        co_await std::move(task);
        co_return QString();
    } catch (const AccountError& error) {
        co_return error.message();
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
}

// Runs the task to its end in a local event loop.
template <typename T>
Outcome<T> wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(capture(std::move(task)));
}

// Runs the task to its end; the error message, empty on success.
inline QString waitVoid(QCoro::Task<>&& task) {
    return QCoro::waitFor(captureVoid(std::move(task)));
}

// A loopback URL on which nothing listens.
inline QUrl unusedLocalUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

inline std::unique_ptr<BackendClient> makeClient(const QUrl& url, const QString& key,
                                                 const QString& folder) {
    return std::make_unique<BackendClient>(url, key,
                                           std::make_unique<FileSessionStorage>(QDir(folder)));
}

// A session as the client stores it, for a user that need not exist anywhere.
inline QByteArray forgedSession(const QUuid& id, const QString& metadataUsername,
                                qint64 expiresAt) {
    const QJsonObject user{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("email"), QStringLiteral("forged@example.com")},
        {QStringLiteral("user_metadata"),
         QJsonObject{{QStringLiteral("username"), metadataUsername}}},
    };
    const QJsonObject session{
        {QStringLiteral("access_token"), QStringLiteral("forged-access-token")},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), 3600},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), QStringLiteral("forgedrefresh")},
        {QStringLiteral("user"), user},
    };
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

inline qint64 inOneHour() {
    return QDateTime::currentSecsSinceEpoch() + 3600;
}

} // namespace AccountTesting
