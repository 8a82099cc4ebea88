#include "account/backend.h"

#include "account/backendclient.h"
#include "account/backendconfig.h"
#include "account/filesessionstorage.h"

#include <QCoreApplication>

const QUrl& Backend::url() {
    static const QUrl url(QString::fromUtf8(BackendConfig::url), QUrl::StrictMode);
    return url;
}

const QString& Backend::publishableKey() {
    static const QString key = QString::fromUtf8(BackendConfig::publishableKey);
    return key;
}

BackendClient& Backend::client() {
    static BackendClient* const client = new BackendClient(
        url(), publishableKey(), std::make_unique<FileSessionStorage>(QStringLiteral("Session")),
        QCoreApplication::instance());
    return *client;
}
