/*
 * Gives database tests stores of their own: a temporary data home reached through environment
 * variables, a throwaway PostgreSQL schema, and shelves that hide which database is behind them.
 * Constructors set a store up and destructors take it down, so scope decides how long it lives.
 * The free functions at the end work on connections handed in; the lock checks watch another
 * backend from a separate connection.
 */
#include "eklo_book/db/tests/db_test_support.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/postgres_test_server.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>

namespace eklo::book::testing {

namespace {
// Tells an unset variable (nullopt) from one set to empty, so restore_env can bring back either
// state; the variable itself is left as it is.
std::optional<QByteArray> take_env(const char *name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}
void restore_env(const char *name, const std::optional<QByteArray> &value) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
}
} // namespace

// The old values are read in the initialiser list, before the body overwrites them. The
// environment belongs to the whole process, so overlapping homes must end in reverse order of
// creation.
TemporaryDataHome::TemporaryDataHome()
    : old_home_(take_env("EKLO_DATA_HOME")), old_db_path_(take_env("EKLO_BOOK_DB_PATH")) {
    qputenv("EKLO_DATA_HOME", dir_.path().toUtf8());
    qunsetenv("EKLO_BOOK_DB_PATH");
}

TemporaryDataHome::~TemporaryDataHome() {
    restore_env("EKLO_DATA_HOME", old_home_);
    restore_env("EKLO_BOOK_DB_PATH", old_db_path_);
}

QString TemporaryDataHome::path(const QString &name) const {
    return name.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(name);
}

void TemporaryDataHome::write_config_file(const QString &name, const QByteArray &text) const {
    core::write_file_atomic(QDir(book_config_dir()).filePath(name), text);
}

void activate_profile(const TemporaryDataHome &home, const DatabaseConfig &config) {
    QJsonObject profiles;
    profiles.insert("test", QJsonObject::fromVariantMap(config.to_dict()));
    const QJsonObject file{{"active_profile", "test"}, {"profiles", profiles}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
}

PgTestSchema::PgTestSchema() {
    const auto server = eklo::testing::postgres_test_server();
    if (!server) return;
    // The name is "t_" and 16 hex digits, 18 characters in all, so it starts with a letter and can
    // go into the SQL unquoted.
    schema_ = "t_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    config_ = DatabaseConfig::create_postgresql(server->host, server->database, server->user, server->password,
                                                server->port, schema_);
    auto c = connect();
    c->run("CREATE SCHEMA " + schema_);
    c->commit();
    c->close();
    ok_ = true;
}

PgTestSchema::~PgTestSchema() {
    if (!ok_) return;
    // An exception leaving a destructor would end the program, so a failed drop is swallowed.
    // Transactions still open on the schema's tables must end first, or the drop waits for their
    // locks.
    try {
        auto c = connect();
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA " + schema_ + " CASCADE");
        c->commit();
    } catch (...) {
    }
}

ConnectionPtr PgTestSchema::connect() const {
    return open_postgresql(
        {config_.pg_host, config_.pg_port, config_.pg_database, config_.pg_user, config_.pg_password, schema_, 5});
}

SqliteTestShelf::SqliteTestShelf() {
    Connection::open_sqlite(path, {.create = true})->close();
    // The function holds a pointer to this object, which therefore must stay where it was built.
    shelf.connect = [this] { return Connection::open_sqlite(path); };
    shelf.config = DatabaseConfig::create_sqlite(path);
}

PgTestShelf::PgTestShelf() {
    if (!schema.ok()) return;
    shelf.connect = [this] { return schema.connect(); };
    shelf.config = schema.config();
}

TestShelf::TestShelf(bool postgres) {
    if (postgres) {
        server.emplace();
        if (server->ok()) shelf = server->shelf;
    } else {
        file.emplace();
        shelf = file->shelf;
    }
}

qint64 insert_returning_key(const ConnectionPtr &connection, const QString &sql, const QVariantList &values,
                            const QString &key) {
    // RETURNING and key are appended as plain text, so sql may not end in a semicolon. On SQLite
    // key is ignored, and the row id matches it only for an integer primary key.
    if (connection->is_postgresql())
        return connection->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return connection->execute(sql, values).lastrowid().toLongLong();
}

int backend_pid(Connection &connection) {
    return connection.run(QStringLiteral("SELECT pg_backend_pid()")).rows.first().value(0).toInt();
}

bool wait_until_blocked(Connection &watch, int pid) {
    for (int k = 0; k < 1000; ++k) {
        const bool waiting =
            watch
                .run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND wait_event_type = 'Lock'"),
                     {pid})
                .rows.first()
                .value(0)
                .toInt() > 0;
        // PostgreSQL keeps its activity view fixed within a transaction, so without this rollback
        // later checks could repeat the first answer.
        watch.rollback();
        if (waiting) return true;
        QThread::msleep(10);
    }
    return false;
}

bool holds_advisory_lock(Connection &watch, int pid, int namespace_key, int key) {
    // objsubid 2 marks a lock taken with two keys, classid being the first and objid the second;
    // granted leaves out a backend still waiting for it.
    const bool held = watch
                          .run(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                                              "AND classid = ? AND objid = ? AND objsubid = 2 AND pid = ?"),
                               {namespace_key, key, pid})
                          .rows.first()
                          .value(0)
                          .toInt() > 0;
    watch.rollback();
    return held;
}

} // namespace eklo::book::testing
