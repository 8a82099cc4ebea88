#include "backend/local/readstatement.h"

#include "backend/local/sqlidentifier.h"

#include <algorithm>
#include <map>

namespace {

const std::map<std::string, std::string> comparisons = {
    {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};

std::string column(const std::string& name) {
    return "_s." + quoteIdentifier(name);
}

RestError unknownColumn(const std::string& relation, const std::string& name) {
    return {400, "42703", "column " + relation + "." + name + " does not exist"};
}

bool has(const std::vector<std::string>& columns, const std::string& name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

} // namespace

std::optional<std::string> ReadStatement::build(const std::string& source,
                                                const std::string& relation,
                                                const std::vector<std::string>& columns,
                                                const RestQuery& query, SqlParams& params,
                                                std::optional<RestError>& error) {
    std::optional<std::string> unknown;
    const auto check = [&](const std::string& name) {
        if (!unknown && !has(columns, name)) {
            unknown = name;
        }
    };

    std::string select;
    for (const auto& item : query.select) {
        if (!select.empty()) {
            select += ", ";
        }
        if (item.column == "*") {
            select += "_s.*";
            continue;
        }
        check(item.column);
        select += column(item.column);
        if (!item.alias.empty()) {
            select += " AS " + quoteIdentifier(item.alias);
        }
    }

    const auto where = ReadStatement::where(relation, columns, query, params, error);
    if (!where) {
        return std::nullopt;
    }

    std::string order;
    for (const auto& term : query.order) {
        check(term.column);
        order += (order.empty() ? " ORDER BY " : ", ") + column(term.column) +
                 (term.descending ? " DESC" : " ASC");
        if (term.nullsFirst) {
            order += *term.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
        }
    }

    if (unknown) {
        error = unknownColumn(relation, *unknown);
        return std::nullopt;
    }
    std::string slice;
    if (query.limit) {
        slice += " LIMIT " + std::to_string(*query.limit);
    }
    if (query.offset) {
        slice += " OFFSET " + std::to_string(*query.offset);
    }
    return "SELECT count(*), coalesce(json_agg(_r), '[]'::json)::text, (json_agg(_r) -> 0)::text "
           "FROM (SELECT " +
           select + " FROM " + source + " _s" + *where + order + slice + ") _r";
}

std::optional<std::string> ReadStatement::where(const std::string& relation,
                                                const std::vector<std::string>& columns,
                                                const RestQuery& query, SqlParams& params,
                                                std::optional<RestError>& error) {
    std::string where;
    for (const auto& filter : query.filters) {
        if (!has(columns, filter.column)) {
            error = unknownColumn(relation, filter.column);
            return std::nullopt;
        }
        std::string condition;
        if (filter.op == "is") {
            condition = column(filter.column) + " IS " +
                        (filter.value == "null"    ? "NULL"
                         : filter.value == "true"  ? "TRUE"
                         : filter.value == "false" ? "FALSE"
                                                   : "UNKNOWN");
        } else {
            condition = column(filter.column) + " " + comparisons.at(filter.op) + " " +
                        params.add(filter.value);
        }
        where += (where.empty() ? " WHERE " : " AND ") +
                 (filter.negated ? "NOT (" + condition + ")" : condition);
    }
    return where;
}
