#pragma once

#include "backend/local/apikeygate.h"
#include "backend/local/authhandlers.h"
#include "backend/local/config.h"
#include "backend/local/dbpool.h"
#include "backend/local/jwt.h"
#include "backend/local/resthandlers.h"

#include <httplib.h>

// The HTTP front: the gateway's key check, the Auth and REST routes, request limits, and JSON
// bodies for the errors the HTTP layer itself answers. Listens on the loopback interface only.
class Server {
public:
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;

    explicit Server(const Config& config);

    // Blocks until stop(); false when the port cannot be bound.
    bool listen();
    void stop();

private:
    void route();

    const Config& m_config;
    Jwt m_jwt;
    DbPool m_restPool;
    DbPool m_authPool;
    ApiKeyGate m_gate;
    AuthHandlers m_auth;
    RestHandlers m_rest;
    httplib::Server m_http;
};
