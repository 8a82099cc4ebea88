#pragma once

#include "backend/local/dbconnection.h"
#include "backend/local/jwt.h"
#include "backend/local/resterror.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

// The database role and JWT claims a REST request runs with, as PostgREST derives them: the
// verified bearer token's "role" claim, or the anonymous role without a token or with the
// publishable key as the bearer.
class RequestRole {
public:
    static constexpr const char* anonymousRole = "anon";

    static std::variant<RequestRole, RestError>
    fromRequest(const httplib::Request& request, const Jwt& jwt, const std::string& publishableKey);

    const std::string& role() const { return m_role; }
    bool anonymous() const { return m_role == anonymousRole; }

    // Inside the open transaction: switches to the role and publishes the claims (whole, and per
    // claim as older PostgREST did) with transaction-local settings, so row-level security sees
    // exactly what it would see on Supabase.
    void apply(DbConnection& db, const httplib::Request& request) const;

private:
    RequestRole(std::string role, nlohmann::json claims);

    std::string m_role;
    nlohmann::json m_claims;
};
