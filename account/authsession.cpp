#include "account/authsession.h"

std::optional<AuthSession> AuthSession::fromJson(const QJsonObject& object, qint64 now) {
    AuthSession session;
    session.accessToken = object.value(QLatin1StringView("access_token")).toString();
    session.refreshToken = object.value(QLatin1StringView("refresh_token")).toString();
    session.tokenType = object.value(QLatin1StringView("token_type")).toString();
    session.expiresIn = object.value(QLatin1StringView("expires_in")).toInteger();
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresIn <= 0) {
        return std::nullopt;
    }
    const QJsonValue expiresAt = object.value(QLatin1StringView("expires_at"));
    session.expiresAt = expiresAt.isDouble() ? expiresAt.toInteger() : now + session.expiresIn;
    const std::optional<AuthUser> user =
        AuthUser::fromJson(object.value(QLatin1StringView("user")).toObject());
    if (!user) {
        return std::nullopt;
    }
    session.user = *user;
    return session;
}

QJsonObject AuthSession::toJson() const {
    return {
        {QStringLiteral("access_token"), accessToken},   {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},       {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("user"), user.json},
    };
}
