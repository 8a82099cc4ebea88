#pragma once

#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>

// Owns one PGresult; rows and columns are read as text.
class QueryResult {
public:
    explicit QueryResult(PGresult* result);

    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::optional<std::string> optionalText(int row, int column) const;
    bool boolean(int row, int column) const { return text(row, column) == "t"; }

private:
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> m_result;
};
