#pragma once

#include "backend/local/queryresult.h"
#include "backend/local/sqlparams.h"

#include <libpq-fe.h>
#include <string>

// One libpq connection. Statements always go through PQexecParams, so values are never part of
// the SQL text. A statement that runs longer than the server-side timeout is cancelled.
class DbConnection {
public:
    // `options`: the session's settings (libpq's options, such as "-c statement_timeout=15000");
    // empty leaves the login role's own.
    explicit DbConnection(std::string conninfo, std::string options = {});
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Connects when not connected or the connection was lost; throws DbError on failure.
    void ensureConnected();
    bool isBroken() const;

    // Runs one statement; throws DbError when it fails.
    QueryResult exec(const std::string& sql, const SqlParams& params = {});

private:
    std::string m_conninfo;
    std::string m_options;
    PGconn* m_connection = nullptr;
};
