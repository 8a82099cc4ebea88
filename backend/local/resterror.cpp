#include "backend/local/resterror.h"

#include "backend/local/jsonbody.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

int statusForSqlState(const std::string& state, bool anonymous) {
    if (state == "42501") {
        return anonymous ? 401 : 403;
    }
    if (state == "23503" || state == "23505") {
        return 409;
    }
    if (state == "42883" || state == "42P01") {
        return 404;
    }
    if (state == "42P17") {
        return 500;
    }
    if (state == "25006") {
        return 405;
    }
    if (state == "PGRST003") {
        return 504;
    }
    if (state.size() == 5 && startsWith(state, "PT")) {
        const std::string digits = state.substr(2);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
            const int status = std::stoi(digits);
            return status >= 100 && status <= 599 ? status : 500;
        }
    }
    if (startsWith(state, "08") || startsWith(state, "53")) {
        return state == "53400" ? 500 : 503;
    }
    if (startsWith(state, "0L") || startsWith(state, "0P") || startsWith(state, "28")) {
        return 403;
    }
    if (state == "P0001" || startsWith(state, "22") || startsWith(state, "23")) {
        return 400;
    }
    for (const char* prefix : {"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58",
                               "F0", "HV", "P0", "XX"}) {
        if (startsWith(state, prefix)) {
            return 500;
        }
    }
    return 400;
}

nlohmann::json optionalString(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

RestError::RestError(int status, std::string code, std::string message,
                     std::optional<std::string> details, std::optional<std::string> hint)
    : m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_hint(std::move(hint)) {}

RestError RestError::fromDb(const DbError& error, bool anonymous) {
    RestError result(statusForSqlState(error.sqlstate(), anonymous), error.sqlstate(), error.what(),
                     nonEmpty(error.detail()), nonEmpty(error.hint()));
    if (error.isConnectionFailure()) {
        // Connection details stay in the server's log, not in the answer.
        result = RestError(503, "PGRST001", "Database client error. Retrying the connection.");
    }
    if (result.m_status == 401) {
        result.withAuthenticateHeader("Bearer");
    }
    return result;
}

RestError RestError::badQuery(std::string message, std::optional<std::string> details) {
    return {400, "PGRST100", std::move(message), std::move(details)};
}

RestError& RestError::withAuthenticateHeader(std::string value) {
    m_authenticate = std::move(value);
    return *this;
}

void RestError::write(httplib::Response& response) const {
    const nlohmann::json body = {{"code", m_code},
                                 {"details", optionalString(m_details)},
                                 {"hint", optionalString(m_hint)},
                                 {"message", m_message}};
    if (!m_authenticate.empty()) {
        response.set_header("WWW-Authenticate", m_authenticate);
    }
    response.status = m_status;
    response.set_content(JsonBody::text(body), "application/json; charset=utf-8");
}
