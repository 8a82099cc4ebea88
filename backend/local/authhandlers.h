#pragma once

#include "backend/local/autherror.h"
#include "backend/local/config.h"
#include "backend/local/dbpool.h"
#include "backend/local/jwt.h"
#include "backend/local/passwordhasher.h"
#include "backend/local/ratelimiter.h"
#include "backend/local/sessionissuer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

// The Auth (GoTrue) endpoints: sign-up, password and refresh-token grants, logout and the
// current user. Each request runs in one transaction as the Auth database role. Sign-ups and
// password sign-ins are limited per client address, as the hosted service limits them.
class AuthHandlers {
public:
    AuthHandlers(const Config& config, DbPool& pool, const Jwt& jwt);

    void signup(const httplib::Request& request, httplib::Response& response);
    void token(const httplib::Request& request, httplib::Response& response);
    void logout(const httplib::Request& request, httplib::Response& response);
    void user(const httplib::Request& request, httplib::Response& response);

private:
    nlohmann::json passwordGrant(DbConnection& db, const nlohmann::json& body);
    nlohmann::json refreshGrant(DbConnection& db, const nlohmann::json& body);
    // Throws AuthError when the access token's session was signed out.
    static void requireLiveSession(DbConnection& db, const nlohmann::json& claims);
    // Throws the hosted service's 429 when the address has used up its attempts.
    void limitSignInSignUp(const httplib::Request& request);

    const Config& m_config;
    DbPool& m_pool;
    const Jwt& m_jwt;
    PasswordHasher m_hasher;
    SessionIssuer m_issuer;
    RateLimiter m_signInSignUpLimiter;
};
