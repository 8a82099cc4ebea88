#pragma once

#include "backend/local/dbconnection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A fixed-size, thread-safe pool of connections to one database, opened on demand. A connection
// that was lost is reopened when it is next leased.
class DbPool {
public:
    class Lease {
    public:
        Lease(DbPool& pool, std::unique_ptr<DbConnection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease(Lease&&) = delete;
        Lease& operator=(Lease&&) = delete;

        DbConnection& operator*() const { return *m_connection; }
        DbConnection* operator->() const { return m_connection.get(); }

    private:
        DbPool& m_pool;
        std::unique_ptr<DbConnection> m_connection;
    };

    // `options`: the connections' session settings, as DbConnection takes them.
    DbPool(std::string conninfo, std::size_t size, std::string options = {});

    // Waits up to `timeout` for a free connection; throws DbError (state PGRST003) when none
    // becomes free and DbError (class 08) when the database cannot be reached.
    std::unique_ptr<Lease> acquire(std::chrono::milliseconds timeout);

private:
    void release(std::unique_ptr<DbConnection> connection);

    std::string m_conninfo;
    std::string m_options;
    std::size_t m_size;
    std::size_t m_open = 0;
    std::vector<std::unique_ptr<DbConnection>> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_available;
};
