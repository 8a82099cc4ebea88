#pragma once

#include <QString>
#include <QUrl>

class BackendClient;

// The backend this build talks to; both values are build settings.
namespace Backend {
// The project's base URL (checked when the build was configured).
const QUrl& url();
// The project's publishable (anon) API key.
const QString& publishableKey();
// The one client of the process, created on first use with the session folder "Session"; it lives
// until the application object goes away.
BackendClient& client();
} // namespace Backend
