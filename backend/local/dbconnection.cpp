#include "backend/local/dbconnection.h"

#include "backend/local/dberror.h"

#include <array>

DbConnection::DbConnection(std::string conninfo, std::string options)
    : m_conninfo(std::move(conninfo)), m_options(std::move(options)) {}

DbConnection::~DbConnection() {
    if (m_connection != nullptr) {
        PQfinish(m_connection);
    }
}

bool DbConnection::isBroken() const {
    return m_connection == nullptr || PQstatus(m_connection) != CONNECTION_OK;
}

void DbConnection::ensureConnected() {
    if (!isBroken()) {
        return;
    }
    if (m_connection != nullptr) {
        PQfinish(m_connection);
        m_connection = nullptr;
    }
    // The connection string comes first and is expanded; the settings after it take precedence.
    const std::array<const char*, 5> keywords = {"dbname", "connect_timeout", "options",
                                                 "application_name", nullptr};
    const std::array<const char*, 5> values = {m_conninfo.c_str(), "5", m_options.c_str(),
                                               "keyglide-backend", nullptr};
    m_connection = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const DbError error = DbError::fromResult(nullptr, m_connection);
        PQfinish(m_connection);
        m_connection = nullptr;
        throw DbError("08001", error.what());
    }
}

QueryResult DbConnection::exec(const std::string& sql, const SqlParams& params) {
    ensureConnected();
    const auto values = params.pointers();
    PGresult* raw = PQexecParams(m_connection, sql.c_str(), params.size(), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) {
        DbError error = DbError::fromResult(raw, m_connection);
        PQclear(raw);
        throw error;
    }
    return QueryResult(raw);
}
