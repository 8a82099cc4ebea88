#pragma once

#include <QString>
#include <QUrl>

class BackendClient;
struct BackendSettings;

// The backend this run talks to: the build settings, unless the environment overrides them.
namespace Backend {
// The run's settings, read from the build and the environment once; check `error` at start.
const BackendSettings& settings();
// The project's base URL.
const QUrl& url();
// The project's publishable (anon) API key.
const QString& publishableKey();
// The one client of the process, created on first use with the session folder "Session"; it lives
// until the application object goes away.
BackendClient& client();
} // namespace Backend
