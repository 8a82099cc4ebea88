#pragma once

#include <QString>
#include <QUrl>

// The backend one run of the program talks to: the build's URL and key, or the ones given in the
// environment as KEYGLIDE_BACKEND_URL and KEYGLIDE_PUBLISHABLE_KEY (for a local backend on another
// port, say). Values from the environment pass the same checks as the build's.
struct BackendSettings {
    QUrl url;
    QString publishableKey;
    // Why a value from the environment was refused; empty when both are usable. A refused value
    // is never used: the program stops instead.
    QString error;

    // The build's values, each replaced by its environment variable when that is set.
    static BackendSettings fromEnvironment();

    // Why `url` cannot be the backend's base URL, or an empty string when it can:
    // http(s)://host[:port][/path] with plain http only to a loopback host.
    static QString urlProblem(const QString& url);
    // Why `key` cannot be a publishable key (letters, digits, '.', '_' and '-'), or an empty
    // string.
    static QString keyProblem(const QString& key);
};
