#include "account/backend.h"

#include "account/backendclient.h"
#include "account/backendsettings.h"
#include "account/filesessionstorage.h"

#include <QCoreApplication>

const BackendSettings& Backend::settings() {
    static const BackendSettings settings = BackendSettings::fromEnvironment();
    return settings;
}

const QUrl& Backend::url() {
    return settings().url;
}

const QString& Backend::publishableKey() {
    return settings().publishableKey;
}

BackendClient& Backend::client() {
    static BackendClient* const client = new BackendClient(
        url(), publishableKey(), std::make_unique<FileSessionStorage>(QStringLiteral("Session")),
        QCoreApplication::instance());
    return *client;
}
