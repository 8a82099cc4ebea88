#include "backend/local/schemacatalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

std::vector<std::string> names(const std::string& jsonArray) {
    std::vector<std::string> out;
    const auto value = nlohmann::json::parse(jsonArray, nullptr, false);
    if (value.is_array()) {
        for (const auto& item : value) {
            out.push_back(item.is_string() ? item.get<std::string>() : std::string());
        }
    }
    return out;
}

} // namespace

bool SchemaCatalog::Table::has(const std::string& column) const {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

std::optional<SchemaCatalog::Table> SchemaCatalog::table(DbConnection& db,
                                                         const std::string& name) {
    const QueryResult result = db.exec(
        "SELECT coalesce(json_agg(a.attname ORDER BY a.attnum) FILTER (WHERE a.attnum > 0), "
        "'[]')::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'v', 'm', 'f', 'p') "
        "GROUP BY c.oid",
        {schema, name});
    if (result.rows() == 0) {
        return std::nullopt;
    }
    return Table{name, names(result.text(0, 0))};
}

std::vector<SchemaCatalog::Function> SchemaCatalog::functions(DbConnection& db,
                                                              const std::string& name) {
    // Input arguments are those of mode i, b or v; proargnames, when present, runs parallel to
    // proallargtypes (or to proargtypes when there are only input arguments).
    const QueryResult result = db.exec(
        "SELECT p.pronargdefaults, p.proretset, p.prorettype = 'pg_catalog.void'::regtype, "
        "coalesce((SELECT json_agg(json_build_object('name', coalesce(a.name, ''), 'type', "
        "format_type(a.type, NULL)) ORDER BY a.ord) FROM unnest(coalesce(p.proallargtypes, "
        "p.proargtypes::oid[]), coalesce(p.proargmodes, array_fill('i'::\"char\", "
        "array[p.pronargs::int])), coalesce(p.proargnames, array_fill(''::text, "
        "array[p.pronargs::int]))) WITH ORDINALITY AS a(type, mode, name, ord) WHERE a.mode IN "
        "('i', 'b', 'v')), '[]')::text, "
        "coalesce((SELECT json_agg(c.attname ORDER BY c.attnum) FROM pg_attribute c WHERE "
        "c.attrelid = t.typrelid AND c.attnum > 0 AND NOT c.attisdropped), (SELECT "
        "json_agg(o.name ORDER BY o.ord) FROM unnest(p.proargnames, p.proargmodes) WITH "
        "ORDINALITY AS o(name, mode, ord) WHERE o.mode IN ('o', 'b', 't')), '[]')::text "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "JOIN pg_type t ON t.oid = p.prorettype "
        "WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = 'f' ORDER BY p.oid",
        {schema, name});
    std::vector<Function> out;
    for (int row = 0; row < result.rows(); ++row) {
        Function function;
        function.name = name;
        function.defaults = std::stoi(result.text(row, 0));
        function.returnsSet = result.boolean(row, 1);
        function.returnsVoid = result.boolean(row, 2);
        const auto arguments = nlohmann::json::parse(result.text(row, 3), nullptr, false);
        if (arguments.is_array()) {
            for (const auto& argument : arguments) {
                function.arguments.push_back(
                    {argument.value("name", ""), argument.value("type", "")});
            }
        }
        function.resultColumns = names(result.text(row, 4));
        out.push_back(std::move(function));
    }
    return out;
}
