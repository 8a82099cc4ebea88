#pragma once

#include "backend/local/dbconnection.h"
#include "backend/local/jwt.h"
#include "backend/local/userrecord.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Issues sessions: a row in auth.sessions (new, or refreshed when rotating), a new refresh token
// in auth.refresh_tokens and an HS256 access token with GoTrue's claims, returned in the shape of
// a token response.
class SessionIssuer {
public:
    static constexpr std::size_t refreshTokenLength = 32;

    SessionIssuer(const Jwt& jwt, int expirySeconds, std::string issuer);

    // `parent` is the refresh token this one replaces, when rotating.
    nlohmann::json issue(DbConnection& db, const UserRecord& user, const std::string& sessionId,
                         const std::optional<std::string>& parent) const;

private:
    nlohmann::json accessClaims(const UserRecord& user, const std::string& sessionId,
                                std::int64_t now) const;

    const Jwt& m_jwt;
    int m_expiry;
    std::string m_issuer;
};
