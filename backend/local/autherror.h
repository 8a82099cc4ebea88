#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>

// An error answered by the Auth endpoints. Written in the 2024-01-01 format when the request asks
// for that API version (the version header is echoed), in the legacy format otherwise, or in the
// OAuth format for the few token errors that always use it.
class AuthError {
public:
    AuthError(int status, std::string code, std::string message);

    static AuthError oauth(std::string error, std::string description);
    static AuthError unexpected(std::string message);

    // Extra members merged into the body (e.g. "weak_password").
    AuthError& with(const std::string& key, nlohmann::json value);
    AuthError& withoutCodeHeader();

    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    void write(const httplib::Request& request, httplib::Response& response) const;

    // True when the request carries X-Supabase-Api-Version of 2024-01-01 or later.
    static bool usesApiVersion(const httplib::Request& request);
    // Echoes the version header when the request sent one.
    static void echoApiVersion(const httplib::Request& request, httplib::Response& response);

private:
    int m_status;
    std::string m_code;
    std::string m_message;
    std::string m_oauthError;
    nlohmann::json m_extra = nlohmann::json::object();
    bool m_codeHeader = true;
};
