#include "backend/local/resthandlers.h"

#include "backend/local/dberror.h"
#include "backend/local/dbtransaction.h"
#include "backend/local/jsonbody.h"
#include "backend/local/readstatement.h"
#include "backend/local/schemacatalog.h"
#include "backend/local/sqlidentifier.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

namespace {

constexpr auto poolWait = std::chrono::seconds(10);
constexpr const char* singularType = "application/vnd.pgrst.object+json";
constexpr const char* jsonType = "application/json; charset=utf-8";

bool wantsSingular(const httplib::Request& request) {
    return request.get_header_value("Accept").find(singularType) != std::string::npos;
}

// The `return=` preference: "minimal" (the default), "representation" or "headers-only".
std::string returnPreference(const httplib::Request& request, bool& explicitly) {
    const std::string prefer = request.get_header_value("Prefer");
    for (const char* option : {"representation", "headers-only", "minimal"}) {
        if (prefer.find(std::string("return=") + option) != std::string::npos) {
            explicitly = true;
            return option;
        }
    }
    explicitly = false;
    return "minimal";
}

std::string qualified(const std::string& name) {
    return quoteIdentifier(SchemaCatalog::schema) + "." + quoteIdentifier(name);
}

RestError tableNotFound(const std::string& name) {
    return {404, "PGRST205",
            "Could not find the table '" + std::string(SchemaCatalog::schema) + "." + name +
                "' in the schema cache"};
}

std::optional<nlohmann::json> jsonBody(const httplib::Request& request, RestError& error) {
    std::string reason;
    auto body = JsonBody::parse(request.body, reason);
    if (!body) {
        error = RestError(400, "PGRST102", "Empty or invalid json", reason);
    }
    return body;
}

// Answers the aggregated rows of a ReadStatement: an array, or one object when the singular
// type was asked for (406 unless there is exactly one row). False means roll back.
bool answerRows(const QueryResult& rows, httplib::Response& response, bool singular, int status) {
    const long long count = std::stoll(rows.text(0, 0));
    if (singular && count != 1) {
        RestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                  "The result contains " + std::to_string(count) + " rows")
            .write(response);
        return false;
    }
    response.status = status;
    response.set_header("Content-Range",
                        count == 0 ? "*/*" : "0-" + std::to_string(count - 1) + "/*");
    if (singular) {
        response.set_content(rows.text(0, 2), std::string(singularType) + "; charset=utf-8");
    } else {
        response.set_content(rows.text(0, 1), jsonType);
    }
    return true;
}

} // namespace

RestHandlers::RestHandlers(DbPool& pool, const Jwt& jwt, std::string publishableKey)
    : m_pool(pool), m_jwt(jwt), m_publishableKey(std::move(publishableKey)) {}

template <typename Work>
void RestHandlers::run(const httplib::Request& request, httplib::Response& response,
                       const Work& work) {
    auto resolved = RequestRole::fromRequest(request, m_jwt, m_publishableKey);
    if (auto* error = std::get_if<RestError>(&resolved)) {
        error->write(response);
        return;
    }
    const auto& role = std::get<RequestRole>(resolved);
    auto parsed = RestQuery::parse(request.params);
    if (auto* error = std::get_if<RestError>(&parsed)) {
        error->write(response);
        return;
    }
    const auto& query = std::get<RestQuery>(parsed);
    try {
        const auto lease = m_pool.acquire(poolWait);
        DbConnection& db = **lease;
        DbTransaction transaction(db);
        role.apply(db, request);
        if (work(db, query)) {
            transaction.commit();
        }
    } catch (const DbError& error) {
        if (error.isConnectionFailure() || error.sqlstate() == "PGRST003") {
            std::cerr << "keyglide-backend: database unavailable: " << error.what() << '\n';
        }
        response.headers.erase("Content-Range");
        response.body.clear();
        RestError::fromDb(error, role.anonymous()).write(response);
    }
}

void RestHandlers::table(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    run(request, response, [&](DbConnection& db, const RestQuery& query) {
        const Context context{request, response, db, query, name, wantsSingular(request)};
        if (request.method == "GET" || request.method == "HEAD") {
            return read(context);
        }
        if (request.method == "POST") {
            return insert(context);
        }
        return modify(context);
    });
}

bool RestHandlers::read(const Context& context) {
    const auto table = SchemaCatalog::table(context.db, context.name);
    if (!table) {
        tableNotFound(context.name).write(context.response);
        return false;
    }
    SqlParams params;
    std::optional<RestError> error;
    const auto sql = ReadStatement::build(qualified(context.name), context.name, table->columns,
                                          context.query, params, error);
    if (!sql) {
        error->write(context.response);
        return false;
    }
    return answerRows(context.db.exec(*sql, params), context.response, context.singular, 200);
}

bool RestHandlers::insert(const Context& context) {
    const auto table = SchemaCatalog::table(context.db, context.name);
    if (!table) {
        tableNotFound(context.name).write(context.response);
        return false;
    }
    RestError invalid(400, "PGRST102", "Empty or invalid json");
    const auto body = jsonBody(context.request, invalid);
    if (!body || !(body->is_object() || body->is_array())) {
        invalid.write(context.response);
        return false;
    }
    // Columns: the `columns` parameter, else every key of the objects (missing keys insert NULL
    // in a batch, as PostgREST does).
    std::vector<std::string> columns;
    if (context.query.columns) {
        columns = *context.query.columns;
    } else {
        std::set<std::string> seen;
        const auto collect = [&](const nlohmann::json& row) {
            for (const auto& [key, value] : row.items()) {
                if (seen.insert(key).second) {
                    columns.push_back(key);
                }
            }
        };
        if (body->is_object()) {
            collect(*body);
        } else {
            for (const auto& row : *body) {
                if (!row.is_object()) {
                    RestError(400, "PGRST102", "All object keys must match",
                              "every element of the array must be an object")
                        .write(context.response);
                    return false;
                }
                collect(row);
            }
        }
    }
    for (const std::string& column : columns) {
        if (!table->has(column)) {
            RestError(400, "PGRST204",
                      "Could not find the '" + column + "' column of '" + context.name +
                          "' in the schema cache")
                .write(context.response);
            return false;
        }
    }

    SqlParams params;
    const std::string rows = params.add(context.request.body);
    std::string list;
    for (const std::string& column : columns) {
        list += (list.empty() ? "" : ", ") + quoteIdentifier(column);
    }
    const std::string target = qualified(context.name);
    const std::string insert =
        columns.empty()
            ? "INSERT INTO " + target + " SELECT FROM json_array_elements(" + rows + "::json)"
            : "INSERT INTO " + target + " (" + list + ") SELECT " + list +
                  " FROM json_populate_recordset(NULL::" + target + ", CASE WHEN json_typeof(" +
                  rows + "::json) = 'array' THEN " + rows + "::json ELSE json_build_array(" + rows +
                  "::json) END)";
    const std::string emptyObjectInsert = "INSERT INTO " + target + " DEFAULT VALUES";
    const bool defaultsOnly = columns.empty() && body->is_object();

    bool explicitly = false;
    const std::string preference = returnPreference(context.request, explicitly);
    if (preference != "representation") {
        if (defaultsOnly) {
            context.db.exec(emptyObjectInsert);
        } else if (!(body->is_array() && body->empty())) {
            context.db.exec(insert, params);
        }
        context.response.status = 201;
        context.response.set_header("Content-Range", "*/*");
        if (explicitly) {
            context.response.set_header("Preference-Applied", "return=" + preference);
        }
        return true;
    }
    std::optional<RestError> error;
    const std::string returning =
        "(" + (defaultsOnly ? emptyObjectInsert : insert) + " RETURNING *)";
    const auto sql = ReadStatement::build("_inserted", context.name, table->columns, context.query,
                                          params, error);
    if (!sql) {
        error->write(context.response);
        return false;
    }
    const QueryResult result =
        context.db.exec("WITH _inserted AS " + returning + " " + *sql, params);
    context.response.set_header("Preference-Applied", "return=representation");
    return answerRows(result, context.response, context.singular, 201);
}

bool RestHandlers::modify(const Context& context) {
    const auto table = SchemaCatalog::table(context.db, context.name);
    if (!table) {
        tableNotFound(context.name).write(context.response);
        return false;
    }
    SqlParams params;
    std::optional<RestError> error;
    const auto where =
        ReadStatement::where(context.name, table->columns, context.query, params, error);
    if (!where) {
        error->write(context.response);
        return false;
    }
    const std::string target = qualified(context.name) + " _s";
    if (context.request.method == "DELETE") {
        context.db.exec("DELETE FROM " + target + *where, params);
    } else {
        RestError invalid(400, "PGRST102", "Empty or invalid json");
        const auto body = jsonBody(context.request, invalid);
        if (!body || !body->is_object()) {
            invalid.write(context.response);
            return false;
        }
        std::string assignments;
        for (const auto& [key, value] : body->items()) {
            if (!table->has(key)) {
                RestError(400, "PGRST204",
                          "Could not find the '" + key + "' column of '" + context.name +
                              "' in the schema cache")
                    .write(context.response);
                return false;
            }
            assignments += (assignments.empty() ? "" : ", ") + quoteIdentifier(key) + " = _j." +
                           quoteIdentifier(key);
        }
        if (!assignments.empty()) {
            const std::string row = params.add(context.request.body);
            context.db.exec("UPDATE " + target + " SET " + assignments +
                                " FROM json_populate_record(NULL::" + qualified(context.name) +
                                ", " + row + "::json) _j" + *where,
                            params);
        }
    }
    context.response.status = 204;
    context.response.set_header("Content-Range", "*/*");
    return true;
}

void RestHandlers::rpc(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    run(request, response, [&](DbConnection& db, const RestQuery& query) {
        return call({request, response, db, query, name, wantsSingular(request)});
    });
}

bool RestHandlers::call(const Context& context) {
    nlohmann::json arguments = nlohmann::json::object();
    if (!context.request.body.empty()) {
        RestError invalid(400, "PGRST102", "Empty or invalid json");
        const auto body = jsonBody(context.request, invalid);
        if (!body || !body->is_object()) {
            invalid.write(context.response);
            return false;
        }
        arguments = *body;
    }
    std::vector<std::string> given;
    for (const auto& [key, value] : arguments.items()) {
        given.push_back(key);
    }
    std::sort(given.begin(), given.end());

    // The overload whose argument names cover the given ones, with every argument that has no
    // default among them.
    const auto candidates = SchemaCatalog::functions(context.db, context.name);
    const SchemaCatalog::Function* chosen = nullptr;
    for (const auto& function : candidates) {
        const auto required =
            function.arguments.size() - static_cast<std::size_t>(function.defaults);
        bool fits = true;
        for (const std::string& key : given) {
            fits = fits && std::any_of(function.arguments.begin(), function.arguments.end(),
                                       [&](const auto& argument) { return argument.name == key; });
        }
        for (std::size_t i = 0; fits && i < required; ++i) {
            fits = arguments.contains(function.arguments[i].name);
        }
        if (fits) {
            chosen = &function;
            break;
        }
    }
    if (chosen == nullptr) {
        std::string list;
        for (const std::string& key : given) {
            list += (list.empty() ? "" : ", ") + key;
        }
        RestError(404, "PGRST202",
                  "Could not find the function " + std::string(SchemaCatalog::schema) + "." +
                      context.name + "(" + list + ") in the schema cache",
                  "Searched for the function " + std::string(SchemaCatalog::schema) + "." +
                      context.name + " with parameters " + (list.empty() ? "none" : list) +
                      ", but no matches were found in the schema cache.")
            .write(context.response);
        return false;
    }

    SqlParams params;
    std::string argumentList;
    for (const auto& argument : chosen->arguments) {
        const auto it = arguments.find(argument.name);
        if (it == arguments.end()) {
            continue;
        }
        std::optional<std::string> value;
        if (it->is_string()) {
            value = it->get<std::string>();
        } else if (!it->is_null()) {
            value = it->dump();
        }
        argumentList += (argumentList.empty() ? "" : ", ") + quoteIdentifier(argument.name) +
                        " := " + params.add(value) + "::" + argument.type;
    }
    const std::string invocation = qualified(context.name) + "(" + argumentList + ")";

    if (chosen->returnsVoid) {
        context.db.exec("SELECT " + invocation, params);
        context.response.status = 204;
        return true;
    }
    if (!chosen->returnsSet || chosen->resultColumns.empty()) {
        if (!context.query.filters.empty() || !context.query.order.empty()) {
            RestError::badQuery("filters and ordering apply only to functions returning rows")
                .write(context.response);
            return false;
        }
        const std::string sql =
            chosen->returnsSet
                ? "SELECT coalesce(json_agg(_v), '[]'::json)::text FROM " + invocation + " _v"
                : "SELECT to_json(" + invocation + ")::text";
        const QueryResult result = context.db.exec(sql, params);
        context.response.status = 200;
        context.response.set_content(result.isNull(0, 0) ? "null" : result.text(0, 0), jsonType);
        return true;
    }
    std::optional<RestError> error;
    const auto sql = ReadStatement::build(invocation, context.name, chosen->resultColumns,
                                          context.query, params, error);
    if (!sql) {
        error->write(context.response);
        return false;
    }
    return answerRows(context.db.exec(*sql, params), context.response, context.singular, 200);
}
