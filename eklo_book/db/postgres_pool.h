#pragma once
// A pool of PostgreSQL connections for one thread (QtSql connections cannot cross threads, so each
// thread that talks to the server keeps a pool of its own). Every pooled connection has the
// search path "<schema>,public" and has answered "SELECT 1".
#include "eklo_book/db/connection.h"

#include <QString>
#include <memory>

namespace eklo::book {

struct PostgresParams {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString schema;          // first on the search path; checked as an identifier
    int connect_timeout = 5; // seconds (libpq's connect_timeout; at least 2)
};

// Opens one checked connection (unpooled). ConnectionError with the cause (no answer in time,
// refused credentials, other) when the server cannot be used; RuntimeError without the driver.
ConnectionPtr open_postgresql(const PostgresParams &params);

class PostgresPool {
public:
    // Opens `minconn` connections at once (their failure raises and keeps nothing).
    PostgresPool(PostgresParams params, int minconn, int maxconn);
    ~PostgresPool();
    PostgresPool(const PostgresPool &) = delete;
    PostgresPool &operator=(const PostgresPool &) = delete;

    // An idle connection, or a new one while fewer than `maxconn` are open; OperationalError
    // "connection pool exhausted" otherwise. Closing the returned connection gives it back.
    ConnectionPtr getconn();
    // Gives a connection back (rolling back its open transaction); same as closing it.
    void putconn(const ConnectionPtr &connection);
    // Closes every connection, idle or handed out; the pool takes no more requests.
    void closeall();

    bool closed() const;
    int idle_count() const;
    int used_count() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace eklo::book
