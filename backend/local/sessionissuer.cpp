#include "backend/local/sessionissuer.h"

#include "backend/local/randomid.h"

#include <chrono>

SessionIssuer::SessionIssuer(const Jwt& jwt, int expirySeconds, std::string issuer)
    : m_jwt(jwt), m_expiry(expirySeconds), m_issuer(std::move(issuer)) {}

nlohmann::json SessionIssuer::accessClaims(const UserRecord& user, const std::string& sessionId,
                                           std::int64_t now) const {
    nlohmann::json userMetadata = user.userMetadata;
    userMetadata["email_verified"] = user.confirmed();
    return {{"iss", m_issuer},
            {"sub", user.id},
            {"aud", user.aud.empty() ? "authenticated" : user.aud},
            {"exp", now + m_expiry},
            {"iat", now},
            {"email", user.email},
            {"phone", ""},
            {"app_metadata", user.toJson()["app_metadata"]},
            {"user_metadata", userMetadata},
            {"role", user.role.empty() ? "authenticated" : user.role},
            {"aal", "aal1"},
            {"amr", {{{"method", "password"}, {"timestamp", now}}}},
            {"session_id", sessionId},
            {"is_anonymous", false}};
}

nlohmann::json SessionIssuer::issue(DbConnection& db, const UserRecord& user,
                                    const std::string& sessionId,
                                    const std::optional<std::string>& parent) const {
    const std::string refreshToken = RandomId::token(refreshTokenLength);
    if (parent) {
        db.exec("UPDATE auth.sessions SET refreshed_at = now() AT TIME ZONE 'UTC', updated_at = "
                "now() WHERE id = $1",
                {sessionId});
    } else {
        db.exec("INSERT INTO auth.sessions (id, user_id, created_at, updated_at, aal) VALUES ($1, "
                "$2, now(), now(), 'aal1')",
                {sessionId, user.id});
    }
    db.exec("INSERT INTO auth.refresh_tokens (token, user_id, session_id, revoked, parent, "
            "created_at, updated_at) VALUES ($1, $2, $3, false, $4, now(), now())",
            {refreshToken, user.id, sessionId, parent});
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return {{"access_token", m_jwt.sign(accessClaims(user, sessionId, now))},
            {"token_type", "bearer"},
            {"expires_in", m_expiry},
            {"expires_at", now + m_expiry},
            {"refresh_token", refreshToken},
            {"user", user.toJson()}};
}
