#pragma once

#include "backend/local/autherror.h"
#include "backend/local/jwt.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <variant>

// The Auth endpoints' check of `Authorization: Bearer <access token>`: a valid token of a user
// (it names one in "sub"), or the error to answer.
class BearerAuth {
public:
    static std::variant<nlohmann::json, AuthError> userClaims(const httplib::Request& request,
                                                              const Jwt& jwt);

    // The token after "Bearer " (scheme compared without regard to case), or empty.
    static std::string token(const httplib::Request& request);
};
