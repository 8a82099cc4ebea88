#pragma once

#include "account/authuser.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// A signed-in session of the authentication service. Stored as the service sends it:
// {"access_token","token_type","expires_in","expires_at","refresh_token","user"}.
struct AuthSession {
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // Unix seconds
    QString refreshToken;
    AuthUser user;

    // None unless the object holds an access token, a refresh token, a lifetime and a user.
    // now (Unix seconds) completes a missing "expires_at".
    static std::optional<AuthSession> fromJson(const QJsonObject& object, qint64 now);
    QJsonObject toJson() const;

    friend bool operator==(const AuthSession&, const AuthSession&) = default;
};

Q_DECLARE_METATYPE(AuthSession)
