#pragma once
// Test helpers: a private data folder for profile files, and a fresh PostgreSQL schema per test.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::testing {

// Points EKLO_DATA_HOME at a temporary folder and clears EKLO_BOOK_DB_PATH for its lifetime.
class TemporaryDataHome {
public:
    TemporaryDataHome();
    ~TemporaryDataHome();
    QString path(const QString &name = {}) const;
    // Writes a file into the book tools' data folder.
    void write_config_file(const QString &name, const QByteArray &text) const;

private:
    QTemporaryDir dir_;
    std::optional<QByteArray> old_home_;
    std::optional<QByteArray> old_db_path_;
};

// Makes `config` the active profile of the data home's "db_profiles.json".
void activate_profile(const TemporaryDataHome &home, const DatabaseConfig &config);

// A schema of its own on the test server, dropped with everything in it at the end.
class PgTestSchema {
public:
    PgTestSchema();
    ~PgTestSchema();
    bool ok() const { return ok_; }
    const QString &schema() const { return schema_; }
    // A configuration for the test server with this schema.
    DatabaseConfig config() const { return config_; }
    // An unpooled connection with the schema first on the search path.
    ConnectionPtr connect() const;

private:
    bool ok_ = false;
    QString schema_;
    DatabaseConfig config_;
};

// A bookshelf database as checks run the same way on SQLite and PostgreSQL see it.
struct ShelfAccess {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
};

// A SQLite file "shelf.sqlite" in a temporary data home.
struct SqliteTestShelf {
    TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    ShelfAccess shelf;
    SqliteTestShelf();
};

// A schema of its own on the PostgreSQL test server; `shelf` is empty when there is none.
struct PgTestShelf {
    PgTestSchema schema;
    ShelfAccess shelf;
    bool ok() const { return schema.ok(); }
    PgTestShelf();
};

// A SQLite shelf, or a schema of its own on the PostgreSQL test server: checks and benchmarks that
// run on either. `shelf` is empty when the server is asked for and not there. Not to be moved: the
// connection functions point into it.
struct TestShelf {
    std::optional<SqliteTestShelf> file;
    std::optional<PgTestShelf> server;
    ShelfAccess shelf;
    explicit TestShelf(bool postgres);
    TestShelf(const TestShelf &) = delete;
    TestShelf &operator=(const TestShelf &) = delete;
    bool ready() const { return bool(shelf.connect); }
};

// Inserts one row and gives its `key` column (RETURNING on PostgreSQL, the row id on SQLite).
qint64 insert_returning_key(const ConnectionPtr &connection, const QString &sql, const QVariantList &values,
                            const QString &key);

// The server process id of a PostgreSQL connection ("SELECT pg_backend_pid()").
int backend_pid(Connection &connection);
// Waits (checking every 10 ms, for at most 10 s) until the backend `pid` is waiting for a lock, so
// that a race can be forced in a fixed order; false when it never waited.
bool wait_until_blocked(Connection &watch, int pid);
// Whether the backend `pid` holds the two-key advisory lock (namespace_key, key). Advisory locks
// are shared by the whole server and other test programs take the same keys for their own
// schemas, so a test asks about its own connection's backend, never tries the lock itself.
bool holds_advisory_lock(Connection &watch, int pid, int namespace_key, int key);

} // namespace eklo::book::testing
