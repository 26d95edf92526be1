#pragma once
// Holds one connection for a DatabaseConfig: a SQLite file, or a connection taken from a pool of
// PostgreSQL connections (pool_minconn..pool_maxconn) with the search path "<schema>,public".
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/postgres_pool.h"

#include <memory>

namespace eklo::book {

class ConnectionManager {
public:
    explicit ConnectionManager(DatabaseConfig config);
    // Closes like close(), except a connection still held elsewhere: that one stays open (with
    // its pool) until its holder closes it.
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager &) = delete;
    ConnectionManager &operator=(const ConnectionManager &) = delete;

    DatabaseConfig config;

    // The held connection, opened first when there is none (or it was closed). SQLite:
    // ValueError "SQLite path not specified", FileNotFoundError "Database file not found: <path>".
    // PostgreSQL: ValueError "PostgreSQL connection parameters incomplete", ConnectionError naming
    // the cause, RuntimeError without the driver. A failed connect keeps nothing.
    ConnectionPtr connect();
    ConnectionPtr get_connection() { return connect(); }
    // On the held connection; nothing without one.
    void commit();
    void rollback();
    // Gives the connection back and closes the pool (PostgreSQL) or closes the file (SQLite);
    // what is not committed is rolled back. Idempotent.
    void close();

    bool has_connection() const { return connection_ && !connection_->closed(); }
    const PostgresPool *pool() const { return pool_.get(); }

private:
    ConnectionPtr connection_;
    std::unique_ptr<PostgresPool> pool_;
};

} // namespace eklo::book
