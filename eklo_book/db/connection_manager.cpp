/*
 * Hands out a single shared connection: a SQLite file, or a PostgreSQL session from a pool built
 * when first needed. connect() returns the held connection until it is closed, and commit() and
 * rollback() act on that same one. Callers own the connection jointly with the manager, which
 * decides how the destructor ends it.
 */
#include "eklo_book/db/connection_manager.h"

#include "eklo_core/errors.h"

namespace eklo::book {

ConnectionManager::ConnectionManager(DatabaseConfig config_) : config(std::move(config_)) {}

ConnectionManager::~ConnectionManager() {
    try {
        // connection_ itself counts as one owner, so a count of 2 means one holder outside.
        if (connection_ && !connection_->closed() && connection_.use_count() > 1) {
            // Someone kept the returned connection and will close it; the pool stays until then.
            if (pool_) connection_->keep_owner_until_closed(std::shared_ptr<PostgresPool>(std::move(pool_)));
            connection_.reset();
            return;
        }
        close();
    } catch (...) {
    }
}

ConnectionPtr ConnectionManager::connect() {
    if (has_connection()) return connection_;
    connection_.reset();
    if (config.db_type == DatabaseType::SQLITE) {
        connection_ = Connection::open_sqlite(config.sqlite_path);
        return connection_;
    }
    if (config.pg_host.isEmpty() || config.pg_database.isEmpty() || config.pg_user.isEmpty() ||
        config.pg_password.isEmpty())
        throw core::ValueError("PostgreSQL connection parameters incomplete");
    // The pool outlives a closed connection: connecting again takes a session from it instead of
    // building another pool.
    if (!pool_ || pool_->closed()) {
        pool_.reset();
        PostgresParams params{config.pg_host,     config.pg_port,   config.pg_database,       config.pg_user,
                              config.pg_password, config.pg_schema, config.pg_connect_timeout};
        pool_ = std::make_unique<PostgresPool>(std::move(params), config.pool_minconn, config.pool_maxconn);
    }
    connection_ = pool_->getconn();
    return connection_;
}

void ConnectionManager::commit() {
    if (has_connection()) connection_->commit();
}

void ConnectionManager::rollback() {
    if (has_connection()) connection_->rollback();
}

void ConnectionManager::close() {
    // The connection goes back before its pool is closed.
    if (connection_) connection_->close();
    connection_.reset();
    if (pool_) pool_->closeall();
    pool_.reset();
}

} // namespace eklo::book
