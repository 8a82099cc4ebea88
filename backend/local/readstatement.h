#pragma once

#include "backend/local/restquery.h"
#include "backend/local/sqlparams.h"

#include <optional>
#include <string>
#include <vector>

// Builds the SELECT that reads rows from a checked source (a table, an INSERT's returned rows,
// or a function call) with the request's select list, filters, order, limit and offset, and
// aggregates them to JSON. Its single result row holds: the row count, the rows as a JSON array,
// and the first row as a JSON object.
class ReadStatement {
public:
    // `source` is trusted SQL; `columns` are the names it offers, against which every name in the
    // query is checked. nullopt with `error` set names the first unknown column.
    static std::optional<std::string> build(const std::string& source, const std::string& relation,
                                            const std::vector<std::string>& columns,
                                            const RestQuery& query, SqlParams& params,
                                            std::optional<RestError>& error);

    // Only the " WHERE ..." part (empty without filters), for UPDATE and DELETE over a source
    // aliased "_s".
    static std::optional<std::string> where(const std::string& relation,
                                            const std::vector<std::string>& columns,
                                            const RestQuery& query, SqlParams& params,
                                            std::optional<RestError>& error);
};
