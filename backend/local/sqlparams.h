#pragma once

#include <optional>
#include <string>
#include <vector>

// Values bound to a statement's $n placeholders, in text form; nullopt binds NULL. Their types
// are left to the server to infer from the statement.
class SqlParams {
public:
    SqlParams() = default;
    SqlParams(std::initializer_list<std::optional<std::string>> values);

    // Appends a value and returns its placeholder ("$1", "$2", ...).
    std::string add(std::optional<std::string> value);

    int size() const { return static_cast<int>(m_values.size()); }
    // Pointers for PQexecParams, valid while this object lives unchanged.
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<std::string>> m_values;
};
