#include "backend/local/bearerauth.h"

#include <chrono>
#include <regex>

std::string BearerAuth::token(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::size_t schemeLength = 7; // "Bearer "
    if (header.size() <= schemeLength) {
        return {};
    }
    std::string scheme = header.substr(0, schemeLength);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "bearer ") {
        return {};
    }
    const auto start = header.find_first_not_of(' ', schemeLength);
    return start == std::string::npos ? std::string() : header.substr(start);
}

std::variant<nlohmann::json, AuthError> BearerAuth::userClaims(const httplib::Request& request,
                                                               const Jwt& jwt) {
    const std::string bearer = token(request);
    if (bearer.empty()) {
        return AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    auto verified = jwt.verify(bearer, now, 0);
    if (verified.status != Jwt::Status::valid) {
        return AuthError(403, "bad_jwt",
                         "invalid JWT: unable to parse or verify signature, " + verified.reason);
    }
    static const std::regex uuid(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    const auto sub = verified.claims.find("sub");
    if (sub == verified.claims.end() || !sub->is_string() ||
        !std::regex_match(sub->get<std::string>(), uuid)) {
        return AuthError(403, "bad_jwt", "invalid claim: missing sub claim");
    }
    const auto session = verified.claims.find("session_id");
    if (session != verified.claims.end() && !session->is_null() &&
        !(session->is_string() && std::regex_match(session->get<std::string>(), uuid))) {
        return AuthError(403, "bad_jwt", "invalid claim: session_id claim must be a UUID");
    }
    return std::move(verified.claims);
}
