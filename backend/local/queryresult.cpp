#include "backend/local/queryresult.h"

QueryResult::QueryResult(PGresult* result) : m_result(result) {}

int QueryResult::rows() const {
    return PQntuples(m_result.get());
}

bool QueryResult::isNull(int row, int column) const {
    return row >= rows() || column >= PQnfields(m_result.get()) ||
           PQgetisnull(m_result.get(), row, column) != 0;
}

std::string QueryResult::text(int row, int column) const {
    if (isNull(row, column)) {
        return {};
    }
    return {PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(m_result.get(), row, column))};
}

std::optional<std::string> QueryResult::optionalText(int row, int column) const {
    if (isNull(row, column)) {
        return std::nullopt;
    }
    return text(row, column);
}
