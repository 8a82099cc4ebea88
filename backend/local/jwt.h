#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// HS256 JSON Web Tokens signed and verified with one shared secret.
class Jwt {
public:
    enum class Status { valid, malformed, badSignature, expired, notYetValid };

    struct Verified {
        Status status = Status::malformed;
        nlohmann::json claims;
        std::string reason; // short description of what failed
    };

    explicit Jwt(std::string secret);

    std::string sign(const nlohmann::json& claims) const;
    // Checks the structure, the algorithm, the signature, then "exp" and "nbf" against `now`
    // (unix seconds) allowing `leeway` seconds of clock skew.
    Verified verify(const std::string& token, std::int64_t now, std::int64_t leeway) const;

private:
    std::string signature(const std::string& signingInput) const;

    std::string m_secret;
};
