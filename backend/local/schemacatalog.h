#pragma once

#include "backend/local/dbconnection.h"

#include <optional>
#include <string>
#include <vector>

// What the exposed schema ("public") holds, read from the system catalogue within the request's
// transaction. Every table, column, function and argument name a request uses is looked up here
// before it is quoted into SQL.
class SchemaCatalog {
public:
    static constexpr const char* schema = "public";

    struct Table {
        std::string name;
        std::vector<std::string> columns;
        bool has(const std::string& column) const;
    };

    struct Argument {
        std::string name;
        std::string type; // as format_type() spells it, usable in a cast
    };

    struct Function {
        std::string name;
        std::vector<Argument> arguments; // input arguments in declaration order
        int defaults = 0;                // how many trailing arguments have defaults
        bool returnsSet = false;
        bool returnsVoid = false;
        std::vector<std::string> resultColumns; // empty for a scalar result
    };

    static std::optional<Table> table(DbConnection& db, const std::string& name);
    static std::vector<Function> functions(DbConnection& db, const std::string& name);
};
