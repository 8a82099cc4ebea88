#include "backend/local/dbpool.h"

#include "backend/local/dberror.h"

DbPool::Lease::Lease(DbPool& pool, std::unique_ptr<DbConnection> connection)
    : m_pool(pool), m_connection(std::move(connection)) {}

DbPool::Lease::~Lease() {
    m_pool.release(std::move(m_connection));
}

DbPool::DbPool(std::string conninfo, std::size_t size, std::string options)
    : m_conninfo(std::move(conninfo)), m_options(std::move(options)), m_size(size) {}

std::unique_ptr<DbPool::Lease> DbPool::acquire(std::chrono::milliseconds timeout) {
    std::unique_ptr<DbConnection> connection;
    {
        std::unique_lock lock(m_mutex);
        const bool ready = m_available.wait_for(
            lock, timeout, [this] { return !m_idle.empty() || m_open < m_size; });
        if (!ready) {
            throw DbError("PGRST003", "Timed out acquiring connection from connection pool.");
        }
        if (!m_idle.empty()) {
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        } else {
            connection = std::make_unique<DbConnection>(m_conninfo, m_options);
            ++m_open;
        }
    }
    auto lease = std::make_unique<Lease>(*this, std::move(connection));
    // Connecting happens outside the lock; a failure still returns the slot through the lease.
    (*lease)->ensureConnected();
    return lease;
}

void DbPool::release(std::unique_ptr<DbConnection> connection) {
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
    }
    m_available.notify_one();
}
