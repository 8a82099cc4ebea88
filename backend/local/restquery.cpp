#include "backend/local/restquery.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 7> operators = {"eq", "neq", "gt", "gte", "lt", "lte", "is"};
constexpr std::array<const char*, 4> isValues = {"null", "true", "false", "unknown"};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(trimmed(text.substr(start, end - start)));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool known(const auto& list, const std::string& value) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

std::optional<long long> count(const std::string& text) {
    if (text.empty() || text.size() > 15 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// A plain name: no quoting, casting, JSON paths or embedding, which this server does not offer.
bool plainName(const std::string& name) {
    return !name.empty() && name.find_first_of("\"():.,*-> ") == std::string::npos;
}

std::optional<RestError> parseSelect(const std::string& text, RestQuery& query) {
    query.select.clear();
    for (const std::string& item : split(text, ',')) {
        if (item == "*") {
            query.select.push_back({"*", {}});
            continue;
        }
        const auto colon = item.find(':');
        RestQuery::SelectItem parsed;
        if (colon != std::string::npos && item.compare(colon, 2, "::") != 0) {
            parsed.alias = trimmed(item.substr(0, colon));
            parsed.column = trimmed(item.substr(colon + 1));
        } else {
            parsed.column = item;
        }
        if (!plainName(parsed.column) || (!parsed.alias.empty() && !plainName(parsed.alias))) {
            return RestError::badQuery("failed to parse select parameter (" + text + ")",
                                       "unsupported select item \"" + item + "\"");
        }
        query.select.push_back(parsed);
    }
    return std::nullopt;
}

std::optional<RestError> parseOrder(const std::string& text, RestQuery& query) {
    for (const std::string& item : split(text, ',')) {
        const auto parts = split(item, '.');
        RestQuery::Order order;
        order.column = parts.front();
        bool valid = plainName(order.column) && parts.size() <= 3;
        for (std::size_t i = 1; valid && i < parts.size(); ++i) {
            if (parts[i] == "asc" || parts[i] == "desc") {
                order.descending = parts[i] == "desc";
            } else if (parts[i] == "nullsfirst" || parts[i] == "nullslast") {
                order.nullsFirst = parts[i] == "nullsfirst";
            } else {
                valid = false;
            }
        }
        if (!valid) {
            return RestError::badQuery("failed to parse order (" + text + ")",
                                       "unexpected order term \"" + item + "\"");
        }
        query.order.push_back(order);
    }
    return std::nullopt;
}

std::optional<RestError> parseFilter(const std::string& column, const std::string& text,
                                     RestQuery& query) {
    RestQuery::Filter filter;
    filter.column = column;
    std::string rest = text;
    if (rest.rfind("not.", 0) == 0) {
        filter.negated = true;
        rest = rest.substr(4);
    }
    const auto dot = rest.find('.');
    filter.op = rest.substr(0, dot);
    const auto failed = [&](const std::string& details) {
        return RestError::badQuery("failed to parse filter (" + text + ")", details);
    };
    if (dot == std::string::npos) {
        return failed("expected an operator and a value separated by \".\"");
    }
    if (!known(operators, filter.op)) {
        return failed("unknown operator \"" + filter.op + "\"");
    }
    if (!plainName(column)) {
        return failed("unsupported column \"" + column + "\"");
    }
    filter.value = rest.substr(dot + 1);
    if (filter.op == "is") {
        filter.value = lowered(filter.value);
        if (!known(isValues, filter.value)) {
            return failed("\"is\" takes null, true, false or unknown");
        }
    }
    query.filters.push_back(filter);
    return std::nullopt;
}

} // namespace

std::variant<RestQuery, RestError> RestQuery::parse(const httplib::Params& params) {
    RestQuery query;
    for (const auto& [key, value] : params) {
        std::optional<RestError> error;
        if (key == "select") {
            error = parseSelect(value, query);
        } else if (key == "order") {
            error = parseOrder(value, query);
        } else if (key == "limit" || key == "offset") {
            const auto number = count(value);
            if (!number) {
                error = RestError::badQuery("failed to parse " + key + " parameter (" + value + ")",
                                            "expected a non-negative integer");
            }
            (key == "limit" ? query.limit : query.offset) = number;
        } else if (key == "columns") {
            query.columns.emplace();
            for (const std::string& name : split(value, ',')) {
                std::string bare = name;
                if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
                    bare = bare.substr(1, bare.size() - 2);
                }
                if (!plainName(bare)) {
                    error =
                        RestError::badQuery("failed to parse columns parameter (" + value + ")");
                    break;
                }
                query.columns->push_back(bare);
            }
        } else if (key == "apikey" || key == "on_conflict") {
            continue;
        } else {
            error = parseFilter(key, value, query);
        }
        if (error) {
            return *error;
        }
    }
    return query;
}
