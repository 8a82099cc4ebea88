#pragma once

#include "backend/local/dbconnection.h"
#include "backend/local/dbpool.h"
#include "backend/local/jwt.h"
#include "backend/local/requestrole.h"
#include "backend/local/restquery.h"

#include <httplib.h>
#include <string>

// The REST (PostgREST) endpoints over the "public" schema: reads, inserts, updates and deletes
// on tables and calls of functions. Every request is one transaction under the request's role.
class RestHandlers {
public:
    RestHandlers(DbPool& pool, const Jwt& jwt, std::string publishableKey);

    void table(const httplib::Request& request, httplib::Response& response);
    void rpc(const httplib::Request& request, httplib::Response& response);

private:
    struct Context {
        const httplib::Request& request;
        httplib::Response& response;
        DbConnection& db;
        const RestQuery& query;
        const std::string& name;
        bool singular;
    };
    // Runs `work` inside the request's transaction; it returns false to roll back.
    template <typename Work>
    void run(const httplib::Request& request, httplib::Response& response, const Work& work);

    bool read(const Context& context);
    bool insert(const Context& context);
    bool modify(const Context& context);
    bool call(const Context& context);

    DbPool& m_pool;
    const Jwt& m_jwt;
    std::string m_publishableKey;
};
