#include "backend/local/autherror.h"

#include "backend/local/jsonbody.h"
#include "backend/local/randomid.h"

#include <regex>

namespace {

constexpr const char* apiVersionHeader = "X-Supabase-Api-Version";
constexpr const char* apiVersion20240101 = "2024-01-01";

} // namespace

AuthError::AuthError(int status, std::string code, std::string message)
    : m_status(status), m_code(std::move(code)), m_message(std::move(message)) {}

AuthError AuthError::oauth(std::string error, std::string description) {
    AuthError result(400, {}, std::move(description));
    result.m_oauthError = std::move(error);
    return result;
}

AuthError AuthError::unexpected(std::string message) {
    return {500, "unexpected_failure", std::move(message)};
}

AuthError& AuthError::with(const std::string& key, nlohmann::json value) {
    m_extra[key] = std::move(value);
    return *this;
}

AuthError& AuthError::withoutCodeHeader() {
    m_codeHeader = false;
    return *this;
}

bool AuthError::usesApiVersion(const httplib::Request& request) {
    static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    const std::string value = request.get_header_value(apiVersionHeader);
    return std::regex_match(value, date) && value >= apiVersion20240101;
}

void AuthError::echoApiVersion(const httplib::Request& request, httplib::Response& response) {
    if (usesApiVersion(request)) {
        response.set_header(apiVersionHeader, apiVersion20240101);
    }
}

void AuthError::write(const httplib::Request& request, httplib::Response& response) const {
    nlohmann::json body;
    if (!m_oauthError.empty()) {
        body = {{"error", m_oauthError}, {"error_description", m_message}};
    } else if (usesApiVersion(request)) {
        body = {{"code", m_code}, {"message", m_message}};
    } else {
        body = {{"code", m_status}, {"error_code", m_code}, {"msg", m_message}};
        if (m_status >= 500) {
            body["error_id"] = RandomId::uuid();
        }
    }
    if (m_oauthError.empty()) {
        body.update(m_extra);
        if (m_codeHeader && !m_code.empty()) {
            response.set_header("x-sb-error-code", m_code);
        }
    }
    echoApiVersion(request, response);
    response.status = m_status;
    response.set_content(JsonBody::text(body), "application/json");
}
