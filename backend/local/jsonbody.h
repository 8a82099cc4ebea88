#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Parses a request body. Nesting deeper than a small limit is refused, so that nothing later
// (copying, dumping) recurses without bound on hostile input.
class JsonBody {
public:
    static constexpr int maxDepth = 32;

    // nullopt with `error` set when the text is not JSON or nests too deeply.
    static std::optional<nlohmann::json> parse(const std::string& text, std::string& error);
    // Serialises a response body; invalid UTF-8 in strings is replaced rather than thrown on.
    static std::string text(const nlohmann::json& value);
};
