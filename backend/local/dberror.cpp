#include "backend/local/dberror.h"

namespace {

std::string field(const PGresult* result, int code) {
    const char* value = result == nullptr ? nullptr : PQresultErrorField(result, code);
    return value == nullptr ? std::string() : std::string(value);
}

std::string withoutTrailingNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

DbError::DbError(std::string sqlstate, const std::string& message, std::string detail,
                 std::string hint)
    : std::runtime_error(message)
    , m_sqlstate(std::move(sqlstate))
    , m_detail(std::move(detail))
    , m_hint(std::move(hint)) {}

DbError DbError::fromResult(const PGresult* result, PGconn* connection) {
    std::string state = field(result, PG_DIAG_SQLSTATE);
    std::string message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    if (message.empty() && connection != nullptr) {
        message = withoutTrailingNewline(PQerrorMessage(connection));
    }
    if (state.empty()) {
        // libpq reports a lost or refused connection without a state.
        state = "08006";
    }
    return {state, message, field(result, PG_DIAG_MESSAGE_DETAIL),
            field(result, PG_DIAG_MESSAGE_HINT)};
}
