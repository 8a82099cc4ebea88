#include "backend/local/server.h"

#include "backend/local/autherror.h"
#include "backend/local/resterror.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sys/socket.h>

namespace {

constexpr std::size_t workerThreads = 8;
constexpr std::size_t restConnections = 8;
constexpr std::size_t authConnections = 4;
constexpr time_t ioTimeoutSeconds = 10;

bool isAuthPath(const std::string& path) {
    return path.rfind("/auth/v1", 0) == 0;
}

std::string statusText(int status) {
    switch (status) {
    case 404:
        return "not found";
    case 413:
        return "request body too large";
    case 405:
        return "method not allowed";
    default:
        return "bad request";
    }
}

// Whoever started the server reads the port from the file once it exists, so it appears whole:
// written beside it, then renamed into place.
bool writePortFile(const std::string& path, int port) {
    const std::string partial = path + ".partial";
    {
        std::ofstream file(partial, std::ios::trunc);
        file << port << '\n';
        if (!file.flush()) {
            return false;
        }
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace

Server::Server(const Config& config)
    : m_config(config)
    , m_jwt(config.jwtSecret)
    // REST requests run under the limits of their role, else of the login role (authenticator),
    // as PostgREST's do; the Auth service's statements get a limit of their own.
    , m_restPool(config.databaseUrl, restConnections)
    , m_authPool(config.authDatabaseUrl, authConnections, "-c statement_timeout=15000")
    , m_gate(config.publishableKey)
    , m_auth(config, m_authPool, m_jwt)
    , m_rest(m_restPool, m_jwt, config.publishableKey) {
    route();
}

void Server::route() {
    m_http.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    m_http.set_payload_max_length(maxBodyBytes);
    m_http.set_read_timeout(ioTimeoutSeconds);
    m_http.set_write_timeout(ioTimeoutSeconds);
    m_http.set_keep_alive_timeout(5);

    m_http.set_pre_routing_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response) {
            return m_gate.admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                   : httplib::Server::HandlerResponse::Handled;
        }));

    const auto bind = [](auto& handlers, auto method) -> httplib::Server::Handler {
        return [&handlers, method](const httplib::Request& request, httplib::Response& response) {
            (handlers.*method)(request, response);
        };
    };
    m_http.Post("/auth/v1/signup", bind(m_auth, &AuthHandlers::signup));
    m_http.Post("/auth/v1/token", bind(m_auth, &AuthHandlers::token));
    m_http.Post("/auth/v1/logout", bind(m_auth, &AuthHandlers::logout));
    m_http.Get("/auth/v1/user", bind(m_auth, &AuthHandlers::user));

    const std::string rpc = R"(/rest/v1/rpc/([^/]+))";
    const std::string table = R"(/rest/v1/([^/]+))";
    m_http.Post(rpc, bind(m_rest, &RestHandlers::rpc));
    m_http.Get(table, bind(m_rest, &RestHandlers::table));
    m_http.Post(table, bind(m_rest, &RestHandlers::table));
    m_http.Patch(table, bind(m_rest, &RestHandlers::table));
    m_http.Delete(table, bind(m_rest, &RestHandlers::table));

    // Errors answered before any handler ran (no route, body too large, unparsable request)
    // still get a JSON body in the shape of the API that was addressed.
    m_http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const int status = response.status;
            if (isAuthPath(request.path)) {
                AuthError(status, status == 413 ? "request_too_large" : "not_found",
                          statusText(status))
                    .write(request, response);
            } else {
                RestError(status, status == 413 ? "PGRST413" : "PGRST000", statusText(status))
                    .write(response);
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_http.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                std::cerr << "keyglide-backend: " << request.method << " " << request.path
                          << " failed: " << e.what() << '\n';
            } catch (...) {
                std::cerr << "keyglide-backend: " << request.method << " " << request.path
                          << " failed\n";
            }
            response.headers.clear();
            if (isAuthPath(request.path)) {
                AuthError::unexpected("Unexpected failure").write(request, response);
            } else {
                RestError(500, "PGRST000", "Unexpected failure").write(response);
            }
        });
}

bool Server::listen() {
    // The library also sets SO_REUSEPORT, which lets a second server bind the same port and
    // quietly take half of the requests (to another database): a port in use must fail instead.
    m_http.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = m_config.port;
    if (port == 0) {
        port = m_http.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            return false;
        }
    } else if (!m_http.bind_to_port("127.0.0.1", port)) {
        return false;
    }
    if (!m_config.portFile.empty() && !writePortFile(m_config.portFile, port)) {
        std::cerr << "keyglide-backend: cannot write the port to " << m_config.portFile << '\n';
        return false;
    }
    std::cerr << "keyglide-backend: listening on 127.0.0.1:" << port << '\n';
    return m_http.listen_after_bind();
}

void Server::stop() {
    m_http.stop();
}
