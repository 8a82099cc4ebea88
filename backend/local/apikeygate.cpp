#include "backend/local/apikeygate.h"

#include "backend/local/jsonbody.h"

#include <openssl/crypto.h>

ApiKeyGate::ApiKeyGate(std::string publishableKey) : m_key(std::move(publishableKey)) {}

bool ApiKeyGate::admit(const httplib::Request& request, httplib::Response& response) const {
    std::string key = request.get_header_value("apikey");
    if (key.empty()) {
        key = request.get_param_value("apikey");
    }
    nlohmann::json body;
    if (key.empty()) {
        body = {{"message", "No API key found in request"},
                {"hint", "No `apikey` request header or url param was found."}};
    } else if (key.size() != m_key.size() ||
               CRYPTO_memcmp(key.data(), m_key.data(), key.size()) != 0) {
        body = {{"message", "Invalid API key"},
                {"hint", "Double check your Supabase `anon` or `service_role` API key."}};
    } else {
        return true;
    }
    response.status = 401;
    response.set_content(JsonBody::text(body), "application/json");
    return false;
}
