#pragma once

#include "backend/local/dbconnection.h"

// BEGIN on construction, ROLLBACK on destruction unless committed. A connection found dead at
// BEGIN (the database restarted since it was last used) is reopened once before giving up.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void commit();

private:
    DbConnection& m_connection;
    bool m_open = true;
};
