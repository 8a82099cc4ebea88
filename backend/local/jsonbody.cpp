#include "backend/local/jsonbody.h"

namespace {

struct TooDeep {};

} // namespace

std::optional<nlohmann::json> JsonBody::parse(const std::string& text, std::string& error) {
    const nlohmann::json::parser_callback_t limitDepth =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > maxDepth) {
                throw TooDeep{};
            }
            return true;
        };
    try {
        return nlohmann::json::parse(text, limitDepth);
    } catch (const TooDeep&) {
        error = "JSON nested too deeply";
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
    }
    return std::nullopt;
}

std::string JsonBody::text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
