#pragma once

#include "backend/local/queryresult.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// One row of auth.users as the Auth endpoints show it.
struct UserRecord {
    std::string id;
    std::string aud;
    std::string role;
    std::string email;
    std::optional<std::string> emailConfirmedAt;
    std::optional<std::string> confirmationSentAt;
    std::optional<std::string> lastSignInAt;
    nlohmann::json appMetadata = nlohmann::json::object();
    nlohmann::json userMetadata = nlohmann::json::object();
    std::string createdAt;
    std::string updatedAt;

    // The select list (over auth.users aliased as u) that fromRow reads, timestamps already in
    // RFC 3339 UTC form.
    static std::string columns();
    static constexpr int columnCount = 11;
    static UserRecord fromRow(const QueryResult& result, int row);

    // What sign-up answers for an address that is already registered when confirmation is on: a
    // made-up user without identities, so the answer does not reveal that the account exists.
    static nlohmann::json obfuscated(const std::string& email, const nlohmann::json& metadata);

    bool confirmed() const { return emailConfirmedAt.has_value(); }
    nlohmann::json toJson() const;

    // The current time in the same form as the timestamps above.
    static std::string now();
};
