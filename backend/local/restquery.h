#pragma once

#include "backend/local/resterror.h"

#include <httplib.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The query string of a REST request in PostgREST's syntax: select, horizontal filters
// (`col=op.value`, `col=not.op.value`), order, limit, offset and the insert's columns.
struct RestQuery {
    struct SelectItem {
        std::string column; // "*" for all columns
        std::string alias;  // empty when none
    };
    struct Filter {
        std::string column;
        std::string op; // eq, neq, gt, gte, lt, lte, is
        std::string value;
        bool negated = false;
    };
    struct Order {
        std::string column;
        bool descending = false;
        std::optional<bool> nullsFirst;
    };

    std::vector<SelectItem> select{{"*", {}}};
    std::vector<Filter> filters;
    std::vector<Order> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
    std::optional<std::vector<std::string>> columns;

    static std::variant<RestQuery, RestError> parse(const httplib::Params& params);
};
