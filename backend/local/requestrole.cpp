#include "backend/local/requestrole.h"

#include "backend/local/bearerauth.h"

#include <chrono>
#include <regex>

namespace {

constexpr std::int64_t clockSkewSeconds = 30;

RestError invalidToken(const char* code, const std::string& message) {
    return RestError(401, code, message)
        .withAuthenticateHeader(R"(Bearer error="invalid_token", error_description=")" + message +
                                "\"");
}

} // namespace

RequestRole::RequestRole(std::string role, nlohmann::json claims)
    : m_role(std::move(role)), m_claims(std::move(claims)) {}

std::variant<RequestRole, RestError> RequestRole::fromRequest(const httplib::Request& request,
                                                              const Jwt& jwt,
                                                              const std::string& publishableKey) {
    const nlohmann::json anonymousClaims = {{"role", anonymousRole}};
    const std::string token = BearerAuth::token(request);
    if (token.empty() && !request.has_header("Authorization")) {
        return RequestRole(anonymousRole, anonymousClaims);
    }
    if (token.empty()) {
        return invalidToken("PGRST301", "Authorization header is not a Bearer token");
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    auto verified = jwt.verify(token, now, clockSkewSeconds);
    if (token == publishableKey && verified.status != Jwt::Status::valid) {
        // A non-JWT publishable key stands for the anonymous role.
        return RequestRole(anonymousRole, anonymousClaims);
    }
    switch (verified.status) {
    case Jwt::Status::valid:
        break;
    case Jwt::Status::expired:
        return invalidToken("PGRST303", "JWT expired");
    case Jwt::Status::notYetValid:
        return invalidToken("PGRST303", "JWT not yet valid");
    case Jwt::Status::badSignature:
        return invalidToken("PGRST301", "JWSError JWSInvalidSignature");
    case Jwt::Status::malformed:
        return invalidToken("PGRST301", "JWSError (CompactDecodeError " + verified.reason + ")");
    }
    const auto role = verified.claims.find("role");
    if (role == verified.claims.end()) {
        verified.claims["role"] = anonymousRole;
        return RequestRole(anonymousRole, std::move(verified.claims));
    }
    if (!role->is_string() || role->get<std::string>().empty()) {
        return invalidToken("PGRST303", "JWT claim \"role\" must be a role name");
    }
    std::string name = role->get<std::string>();
    return RequestRole(std::move(name), std::move(verified.claims));
}

void RequestRole::apply(DbConnection& db, const httplib::Request& request) const {
    static const std::regex settingName("[A-Za-z0-9_]{1,40}");
    SqlParams params;
    const std::string role = params.add(m_role);
    // The role's own settings (ALTER ROLE ... SET, such as statement_timeout) apply to the
    // request as PostgREST applies them: those a session may set, database-specific ones last.
    std::string sql = "SELECT (SELECT count(set_config(s.name, s.value, true)) FROM "
                      "(SELECT p.name, substr(c.setting, strpos(c.setting, '=') + 1) AS value "
                      "FROM pg_catalog.pg_db_role_setting d "
                      "JOIN pg_catalog.pg_roles r ON r.oid = d.setrole "
                      "CROSS JOIN LATERAL unnest(d.setconfig) AS c(setting) "
                      "JOIN pg_catalog.pg_settings p ON p.name = split_part(c.setting, '=', 1) "
                      "AND p.context = 'user' "
                      "WHERE r.rolname = " +
                      role +
                      " AND d.setdatabase IN (0, (SELECT oid FROM pg_catalog.pg_database "
                      "WHERE datname = current_database())) "
                      "ORDER BY d.setdatabase) s), "
                      "set_config('role', " +
                      role + ", true), set_config('request.jwt.claims', " +
                      params.add(m_claims.dump()) + ", true), set_config('request.method', " +
                      params.add(request.method) + ", true), set_config('request.path', " +
                      params.add(request.path) +
                      ", true), set_config('search_path', 'public, extensions', true)";
    for (const auto& [name, value] : m_claims.items()) {
        if (!std::regex_match(name, settingName)) {
            continue;
        }
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        sql += ", set_config(" + params.add("request.jwt.claim." + name) + ", " + params.add(text) +
               ", true)";
    }
    db.exec(sql, params);
}
