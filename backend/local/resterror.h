#pragma once

#include "backend/local/dberror.h"

#include <httplib.h>
#include <optional>
#include <string>

// An error answered by the REST endpoints: {code, details, hint, message} with the status that
// the code maps to.
class RestError {
public:
    RestError(int status, std::string code, std::string message,
              std::optional<std::string> details = std::nullopt,
              std::optional<std::string> hint = std::nullopt);

    // Maps a database error; insufficient privilege answers 401 for the anonymous role and 403
    // for a signed-in user.
    static RestError fromDb(const DbError& error, bool anonymous);
    static RestError badQuery(std::string message, std::optional<std::string> details = {});

    RestError& withAuthenticateHeader(std::string value);

    int status() const { return m_status; }
    void write(httplib::Response& response) const;

private:
    int m_status;
    std::string m_code;
    std::string m_message;
    std::optional<std::string> m_details;
    std::optional<std::string> m_hint;
    std::string m_authenticate;
};
