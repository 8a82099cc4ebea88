#include "backend/local/sqlparams.h"

SqlParams::SqlParams(std::initializer_list<std::optional<std::string>> values) : m_values(values) {}

std::string SqlParams::add(std::optional<std::string> value) {
    m_values.push_back(std::move(value));
    // Appended rather than "$" + std::to_string(...): GCC 12 at -O3 reports a false -Wrestrict
    // overlap for a literal prepended to a temporary string.
    std::string placeholder(1, '$');
    placeholder += std::to_string(m_values.size());
    return placeholder;
}

std::vector<const char*> SqlParams::pointers() const {
    std::vector<const char*> out;
    out.reserve(m_values.size());
    for (const auto& value : m_values) {
        out.push_back(value ? value->c_str() : nullptr);
    }
    return out;
}
