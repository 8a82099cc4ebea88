#include "backend/local/dbtransaction.h"

#include "backend/local/dberror.h"

DbTransaction::DbTransaction(DbConnection& connection) : m_connection(connection) {
    try {
        m_connection.exec("BEGIN");
    } catch (const DbError& error) {
        if (!error.isConnectionFailure() && !m_connection.isBroken()) {
            throw;
        }
        m_connection.ensureConnected();
        m_connection.exec("BEGIN");
    }
}

DbTransaction::~DbTransaction() {
    if (!m_open) {
        return;
    }
    try {
        m_connection.exec("ROLLBACK");
    } catch (const DbError&) {
        // A lost connection has no transaction left to roll back.
    }
}

void DbTransaction::commit() {
    m_connection.exec("COMMIT");
    m_open = false;
}
