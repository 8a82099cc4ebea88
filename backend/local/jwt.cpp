#include "backend/local/jwt.h"

#include "backend/local/base64url.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

Jwt::Jwt(std::string secret) : m_secret(std::move(secret)) {}

std::string Jwt::signature(const std::string& signingInput) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()),
         reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac,
         &length);
    return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), length));
}

std::string Jwt::sign(const nlohmann::json& claims) const {
    const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const std::string input = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
    return input + "." + signature(input);
}

Jwt::Verified Jwt::verify(const std::string& token, std::int64_t now, std::int64_t leeway) const {
    Verified result;
    const auto firstDot = token.find('.');
    const auto secondDot = firstDot == std::string::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos) {
        result.reason = "the token does not have three parts";
        return result;
    }
    const auto header = base64UrlDecode(std::string_view(token).substr(0, firstDot));
    const auto payload =
        base64UrlDecode(std::string_view(token).substr(firstDot + 1, secondDot - firstDot - 1));
    if (!header || !payload) {
        result.reason = "the token is not base64url";
        return result;
    }
    const auto headerJson = nlohmann::json::parse(*header, nullptr, false);
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!headerJson.is_object() || !claims.is_object()) {
        result.reason = "the token is not JSON";
        return result;
    }
    if (headerJson.value("alg", "") != "HS256") {
        result.status = Status::badSignature;
        result.reason = "unsupported signing algorithm";
        return result;
    }
    const std::string expected = signature(token.substr(0, secondDot));
    const std::string actual = token.substr(secondDot + 1);
    if (expected.size() != actual.size() ||
        CRYPTO_memcmp(expected.data(), actual.data(), expected.size()) != 0) {
        result.status = Status::badSignature;
        result.reason = "signature is invalid";
        return result;
    }
    // Compared as doubles: a float or out-of-range integer claim must not overflow a conversion.
    const auto numericClaim = [&claims](const char* name) -> std::optional<double> {
        const auto it = claims.find(name);
        if (it == claims.end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    for (const char* name : {"exp", "nbf"}) {
        if (claims.contains(name) && !claims[name].is_number()) {
            result.reason = std::string(name) + " is not a number";
            return result;
        }
    }
    const auto nowSeconds = static_cast<double>(now);
    const auto skew = static_cast<double>(leeway);
    if (const auto exp = numericClaim("exp"); exp && nowSeconds > *exp + skew) {
        result.status = Status::expired;
        result.reason = "token is expired";
        return result;
    }
    if (const auto nbf = numericClaim("nbf"); nbf && nowSeconds + skew < *nbf) {
        result.status = Status::notYetValid;
        result.reason = "token is not valid yet";
        return result;
    }
    result.status = Status::valid;
    result.claims = std::move(claims);
    return result;
}
