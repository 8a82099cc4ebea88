#pragma once

#include <httplib.h>
#include <string>

// The API gateway's check: every request must carry the project's key in the `apikey` header
// (or query parameter). Answers 401 itself when it does not.
class ApiKeyGate {
public:
    explicit ApiKeyGate(std::string publishableKey);

    // True when the request may pass; otherwise the 401 answer is written to `response`.
    bool admit(const httplib::Request& request, httplib::Response& response) const;

private:
    std::string m_key;
};
