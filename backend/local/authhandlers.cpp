#include "backend/local/authhandlers.h"

#include "backend/local/bearerauth.h"
#include "backend/local/dberror.h"
#include "backend/local/dbtransaction.h"
#include "backend/local/jsonbody.h"
#include "backend/local/randomid.h"

#include <chrono>
#include <iostream>
#include <regex>

namespace {

constexpr std::size_t minimumPasswordLength = 6;
constexpr std::size_t maximumPasswordLength = 72; // bcrypt ignores anything longer
constexpr std::size_t minimumRefreshTokenLength = 12;
constexpr std::size_t maximumEmailLength = 255;
constexpr auto poolWait = std::chrono::seconds(10);
// The hosted service's buckets hold 30 requests, refilled at the configured rate.
constexpr double rateLimitBurst = 30;
constexpr auto rateLimitInterval = std::chrono::minutes(5);

void reply(const httplib::Request& request, httplib::Response& response, int status,
           const nlohmann::json& body) {
    AuthError::echoApiVersion(request, response);
    response.status = status;
    response.set_content(JsonBody::text(body), "application/json");
}

// The body as a JSON object; a missing body counts as {}.
nlohmann::json objectBody(const httplib::Request& request) {
    if (request.body.empty()) {
        return nlohmann::json::object();
    }
    std::string error;
    auto body = JsonBody::parse(request.body, error);
    if (!body) {
        throw AuthError(400, "bad_json", "Could not parse request body as JSON: " + error);
    }
    if (!body->is_object()) {
        throw AuthError(400, "bad_json", "Could not parse request body as JSON: not an object");
    }
    return std::move(*body);
}

// A string member; absent and null read as empty, any other type is refused.
std::string stringField(const nlohmann::json& body, const char* name) {
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw AuthError(400, "bad_json",
                        std::string("Could not parse request body as JSON: \"") + name +
                            "\" must be a string");
    }
    return it->get<std::string>();
}

std::string normalisedEmail(std::string email) {
    const auto first = email.find_first_not_of(" \t\r\n");
    const auto last = email.find_last_not_of(" \t\r\n");
    email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
    for (char& c : email) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return email;
}

void validateEmail(const std::string& email) {
    static const std::regex format(R"([^\s@"<>(),;:\\\[\]]+@[^\s@"<>(),;:\\\[\]]+\.[A-Za-z0-9-]+)");
    if (email.empty()) {
        throw AuthError(400, "validation_failed", "To signup, please provide your email");
    }
    if (email.size() > maximumEmailLength || !std::regex_match(email, format)) {
        throw AuthError(400, "validation_failed",
                        "Unable to validate email address: invalid format");
    }
}

void validatePassword(const std::string& password) {
    if (password.empty()) {
        throw AuthError(400, "validation_failed", "Signup requires a valid password");
    }
    if (password.size() > maximumPasswordLength) {
        throw AuthError(400, "validation_failed", "Password cannot be longer than 72 characters");
    }
    if (password.size() < minimumPasswordLength) {
        throw AuthError(422, "weak_password", "Password should be at least 6 characters.")
            .with("weak_password", {{"reasons", {"length"}}})
            .withoutCodeHeader();
    }
}

// PKCE only changes the confirmation link; the fields are checked as GoTrue checks them.
void validatePkce(const nlohmann::json& body) {
    const std::string challenge = stringField(body, "code_challenge");
    std::string method = stringField(body, "code_challenge_method");
    if (challenge.empty() && method.empty()) {
        return;
    }
    if (challenge.empty() || method.empty()) {
        throw AuthError(400, "validation_failed",
                        "PKCE flow requires code_challenge_method and code_challenge");
    }
    for (char& c : method) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (method != "s256" && method != "plain") {
        throw AuthError(400, "validation_failed",
                        "Unsupported PKCE code challenge method: " + method);
    }
    static const std::regex format(R"([A-Za-z0-9._~-]{43,128})");
    if (!std::regex_match(challenge, format)) {
        throw AuthError(400, "validation_failed",
                        "code challenge has to be between 43 and 128 characters long");
    }
}

nlohmann::json userMetadata(const nlohmann::json& body) {
    const auto it = body.find("data");
    if (it == body.end() || it->is_null()) {
        return nlohmann::json::object();
    }
    if (!it->is_object()) {
        throw AuthError(400, "bad_json",
                        "Could not parse request body as JSON: \"data\" must be an object");
    }
    return *it;
}

void logDbError(const char* what, const DbError& error) {
    // The message names the failing constraint or state; it never contains a password or token.
    std::cerr << "keyglide-backend: " << what << ": " << error.sqlstate() << " " << error.what()
              << '\n';
}

template <typename Work>
void handle(const httplib::Request& request, httplib::Response& response, const char* what,
            const Work& work) {
    try {
        work();
    } catch (const AuthError& error) {
        error.write(request, response);
    } catch (const DbError& error) {
        logDbError(what, error);
        AuthError::unexpected(std::string("Database error ") + what).write(request, response);
    }
}

} // namespace

AuthHandlers::AuthHandlers(const Config& config, DbPool& pool, const Jwt& jwt)
    : m_config(config)
    , m_pool(pool)
    , m_jwt(jwt)
    , m_issuer(jwt, config.jwtExpiry,
               "http://127.0.0.1:" + std::to_string(config.port) + "/auth/v1")
    , m_signInSignUpLimiter(config.signInSignUpsPer5Minutes, rateLimitInterval, rateLimitBurst) {}

void AuthHandlers::limitSignInSignUp(const httplib::Request& request) {
    // The peer's own address: a forwarded-for header is the client's word and proves nothing.
    if (!m_signInSignUpLimiter.admit(request.remote_addr)) {
        throw AuthError(429, "over_request_rate_limit", "Request rate limit reached");
    }
}

void AuthHandlers::signup(const httplib::Request& request, httplib::Response& response) {
    handle(request, response, "saving new user", [&] {
        limitSignInSignUp(request);
        const nlohmann::json body = objectBody(request);
        const std::string email = normalisedEmail(stringField(body, "email"));
        const std::string password = stringField(body, "password");
        const nlohmann::json metadata = userMetadata(body);
        validateEmail(email);
        validatePassword(password);
        validatePkce(body);

        const auto lease = m_pool.acquire(poolWait);
        DbConnection& db = **lease;
        DbTransaction transaction(db);
        // Serialises sign-ups of one address, so two at once cannot both create it.
        db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
        const QueryResult existing = db.exec(
            "SELECT " + UserRecord::columns() + " FROM auth.users u WHERE u.email = $1", {email});
        if (existing.rows() > 0) {
            const UserRecord user = UserRecord::fromRow(existing, 0);
            if (m_config.mailerAutoconfirm || user.confirmed()) {
                if (m_config.mailerAutoconfirm) {
                    throw AuthError(422, "user_already_exists", "User already registered");
                }
                reply(request, response, 200, UserRecord::obfuscated(email, metadata));
                return;
            }
            // Unconfirmed: the confirmation is sent again; the stored password stays.
            const QueryResult resent =
                db.exec("UPDATE auth.users u SET confirmation_sent_at = now(), updated_at = "
                        "now() WHERE u.id = $1 RETURNING " +
                            UserRecord::columns(),
                        {user.id});
            transaction.commit();
            reply(request, response, 200, UserRecord::fromRow(resent, 0).toJson());
            return;
        }

        SqlParams params;
        const std::string emailParam = params.add(email);
        const std::string passwordParam = params.add(password);
        const std::string metadataParam = params.add(metadata.dump());
        const QueryResult inserted =
            db.exec("INSERT INTO auth.users (id, aud, role, email, encrypted_password, "
                    "raw_app_meta_data, raw_user_meta_data, created_at, updated_at) VALUES "
                    "(gen_random_uuid(), 'authenticated', 'authenticated', " +
                        emailParam + ", " + m_hasher.hashExpression(db, passwordParam) +
                        ", '{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, " +
                        metadataParam + "::jsonb, now(), now()) RETURNING id",
                    params);
        const std::string id = inserted.text(0, 0);

        if (!m_config.mailerAutoconfirm) {
            const QueryResult user =
                db.exec("UPDATE auth.users u SET confirmation_sent_at = now() WHERE u.id = $1 "
                        "RETURNING " +
                            UserRecord::columns(),
                        {id});
            transaction.commit();
            reply(request, response, 200, UserRecord::fromRow(user, 0).toJson());
            return;
        }
        const QueryResult user =
            db.exec("UPDATE auth.users u SET email_confirmed_at = now(), last_sign_in_at = now(), "
                    "updated_at = now() WHERE u.id = $1 RETURNING " +
                        UserRecord::columns(),
                    {id});
        const nlohmann::json session =
            m_issuer.issue(db, UserRecord::fromRow(user, 0), RandomId::uuid(), std::nullopt);
        transaction.commit();
        reply(request, response, 200, session);
    });
}

void AuthHandlers::token(const httplib::Request& request, httplib::Response& response) {
    handle(request, response, "granting token", [&] {
        const std::string grant = request.get_param_value("grant_type");
        if (grant != "password" && grant != "refresh_token") {
            throw AuthError(400, "invalid_credentials", "unsupported_grant_type");
        }
        if (grant == "password") {
            limitSignInSignUp(request);
        }
        const nlohmann::json body = objectBody(request);
        const auto lease = m_pool.acquire(poolWait);
        const nlohmann::json session =
            grant == "password" ? passwordGrant(**lease, body) : refreshGrant(**lease, body);
        reply(request, response, 200, session);
    });
}

nlohmann::json AuthHandlers::passwordGrant(DbConnection& db, const nlohmann::json& body) {
    const std::string email = normalisedEmail(stringField(body, "email"));
    const std::string phone = stringField(body, "phone");
    const std::string password = stringField(body, "password");
    if (!email.empty() && !phone.empty()) {
        throw AuthError(400, "validation_failed",
                        "Only an email address or phone number should be provided on login.");
    }
    if (email.empty() && phone.empty()) {
        throw AuthError(400, "validation_failed", "missing email or phone");
    }
    const AuthError invalid(400, "invalid_credentials", "Invalid login credentials");
    if (email.empty() || password.empty()) {
        throw invalid;
    }

    DbTransaction transaction(db);
    SqlParams params;
    const std::string emailParam = params.add(email);
    const std::string passwordParam = params.add(password);
    const QueryResult found =
        db.exec("SELECT " + UserRecord::columns() + ", " +
                    m_hasher.matchExpression(db, passwordParam, "u.encrypted_password") +
                    " FROM auth.users u WHERE u.email = " + emailParam,
                params);
    if (found.rows() == 0) {
        // Hash anyway so that an unknown address takes as long as a wrong password.
        db.exec("SELECT " + m_hasher.hashExpression(db, "$1"), {password});
        throw invalid;
    }
    if (!found.boolean(0, UserRecord::columnCount)) {
        throw invalid;
    }
    const UserRecord user = UserRecord::fromRow(found, 0);
    if (!user.confirmed()) {
        throw AuthError(400, "email_not_confirmed", "Email not confirmed");
    }
    const QueryResult updated =
        db.exec("UPDATE auth.users u SET last_sign_in_at = now(), updated_at = now() WHERE u.id "
                "= $1 RETURNING " +
                    UserRecord::columns(),
                {user.id});
    nlohmann::json session =
        m_issuer.issue(db, UserRecord::fromRow(updated, 0), RandomId::uuid(), std::nullopt);
    transaction.commit();
    return session;
}

nlohmann::json AuthHandlers::refreshGrant(DbConnection& db, const nlohmann::json& body) {
    const std::string token = stringField(body, "refresh_token");
    if (token.empty()) {
        throw AuthError::oauth("invalid_request", "refresh_token required");
    }
    if (token.size() < minimumRefreshTokenLength) {
        throw AuthError(400, "validation_failed", "Refresh token is not valid");
    }
    DbTransaction transaction(db);
    // Marking the token used and reading it is one statement, so two refreshes with the same
    // token cannot both succeed.
    const QueryResult used =
        db.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token = "
                "$1 AND revoked IS NOT TRUE RETURNING user_id, session_id",
                {token});
    if (used.rows() == 0) {
        const QueryResult known =
            db.exec("SELECT session_id FROM auth.refresh_tokens WHERE token = $1", {token});
        if (known.rows() == 0) {
            throw AuthError(400, "refresh_token_not_found",
                            "Invalid Refresh Token: Refresh Token Not Found");
        }
        // A used token presented again may have been stolen: end the whole session.
        db.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE "
                "session_id = $1",
                {known.optionalText(0, 0)});
        db.exec("DELETE FROM auth.sessions WHERE id = $1", {known.optionalText(0, 0)});
        transaction.commit();
        throw AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    const QueryResult found =
        db.exec("SELECT " + UserRecord::columns() + " FROM auth.users u WHERE u.id::text = $1",
                {used.text(0, 0)});
    if (found.rows() == 0) {
        throw AuthError(400, "refresh_token_not_found",
                        "Invalid Refresh Token: Refresh Token Not Found");
    }
    const std::string sessionId = used.isNull(0, 1) ? RandomId::uuid() : used.text(0, 1);
    nlohmann::json session = m_issuer.issue(db, UserRecord::fromRow(found, 0), sessionId, token);
    transaction.commit();
    return session;
}

void AuthHandlers::requireLiveSession(DbConnection& db, const nlohmann::json& claims) {
    const auto session = claims.find("session_id");
    if (session == claims.end() || !session->is_string()) {
        return;
    }
    const QueryResult found =
        db.exec("SELECT 1 FROM auth.sessions WHERE id = $1", {session->get<std::string>()});
    if (found.rows() == 0) {
        throw AuthError(403, "session_not_found",
                        "Session from session_id claim in JWT does not exist");
    }
}

void AuthHandlers::logout(const httplib::Request& request, httplib::Response& response) {
    handle(request, response, "signing out", [&] {
        auto checked = BearerAuth::userClaims(request, m_jwt);
        if (auto* error = std::get_if<AuthError>(&checked)) {
            throw *error;
        }
        const auto& claims = std::get<nlohmann::json>(checked);
        std::string scope = request.get_param_value("scope");
        if (scope.empty()) {
            scope = "global";
        }
        if (scope != "global" && scope != "local" && scope != "others") {
            throw AuthError(400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
        }
        const std::string userId = claims["sub"].get<std::string>();
        const std::optional<std::string> sessionId =
            claims.contains("session_id") && claims["session_id"].is_string()
                ? std::optional<std::string>(claims["session_id"].get<std::string>())
                : std::nullopt;

        const auto lease = m_pool.acquire(poolWait);
        DbConnection& db = **lease;
        DbTransaction transaction(db);
        requireLiveSession(db, claims);
        // Deleting a session deletes its refresh tokens with it.
        if (scope == "global") {
            db.exec("DELETE FROM auth.sessions WHERE user_id = $1", {userId});
            db.exec("DELETE FROM auth.refresh_tokens WHERE user_id = $1", {userId});
        } else if (scope == "local") {
            db.exec("DELETE FROM auth.sessions WHERE id = $1", {sessionId});
        } else {
            db.exec("DELETE FROM auth.sessions WHERE user_id = $1 AND id IS DISTINCT FROM $2::uuid",
                    {userId, sessionId});
        }
        transaction.commit();
        AuthError::echoApiVersion(request, response);
        response.status = 204;
    });
}

void AuthHandlers::user(const httplib::Request& request, httplib::Response& response) {
    handle(request, response, "finding user", [&] {
        auto checked = BearerAuth::userClaims(request, m_jwt);
        if (auto* error = std::get_if<AuthError>(&checked)) {
            throw *error;
        }
        const auto& claims = std::get<nlohmann::json>(checked);
        const auto lease = m_pool.acquire(poolWait);
        DbConnection& db = **lease;
        DbTransaction transaction(db);
        requireLiveSession(db, claims);
        const QueryResult found =
            db.exec("SELECT " + UserRecord::columns() + " FROM auth.users u WHERE u.id = $1",
                    {claims["sub"].get<std::string>()});
        if (found.rows() == 0) {
            throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
        }
        transaction.commit();
        reply(request, response, 200, UserRecord::fromRow(found, 0).toJson());
    });
}
