#pragma once

#include <libpq-fe.h>
#include <stdexcept>
#include <string>

// A failed database operation with PostgreSQL's diagnostic fields. Connection failures carry a
// class 08 state.
class DbError : public std::runtime_error {
public:
    DbError(std::string sqlstate, const std::string& message, std::string detail = {},
            std::string hint = {});

    static DbError fromResult(const PGresult* result, PGconn* connection);

    const std::string& sqlstate() const { return m_sqlstate; }
    const std::string& detail() const { return m_detail; }
    const std::string& hint() const { return m_hint; }
    bool isConnectionFailure() const { return m_sqlstate.rfind("08", 0) == 0; }

private:
    std::string m_sqlstate;
    std::string m_detail;
    std::string m_hint;
};
