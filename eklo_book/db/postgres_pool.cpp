/*
 * Opens PostgreSQL connections through QtSql and keeps a bounded set of them for reuse within one
 * thread. getconn takes the name of an idle Qt connection, or opens a new one, and wraps it in a
 * Connection with give_back as its closing function, which rolls back and returns the name to the
 * idle list. Lent connections reach the pool's State only through a weak pointer, so one that
 * outlives the pool removes its Qt connection instead.
 */
#include "eklo_book/db/postgres_pool.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/sql_errors.h"
#include "eklo_core/errors.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <map>

namespace eklo::book {

namespace {

[[noreturn]] void raise_connect_error(const PostgresParams &p, const QSqlError &error) {
    const QString text = sql_error_text(error);
    const QString where = QStringLiteral("%1:%2").arg(p.host).arg(p.port);
    const QString lower = text.toLower();
    if (lower.contains("timeout expired") || lower.contains("timed out"))
        throw core::ConnectionError(
            QStringLiteral("PostgreSQL server %1 did not answer within %2 seconds").arg(where).arg(p.connect_timeout));
    // A missing role counts as refused credentials, while a missing database, whose message also
    // says "does not exist", falls through to the general error.
    if (lower.contains("authentication failed") || lower.contains("no password supplied") ||
        lower.contains("password is required") || (lower.contains("role") && lower.contains("does not exist")))
        throw core::ConnectionError(
            QStringLiteral("PostgreSQL server %1 refused the credentials of user \"%2\": %3").arg(where, p.user, text));
    throw core::ConnectionError(QStringLiteral("Could not connect to PostgreSQL server %1: %2").arg(where, text));
}

void run_plain(const QString &name, const QString &sql) {
    QSqlError error;
    {
        // The inner block destroys the query and the handle before the connection is removed, as
        // Qt requires.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        if (!q.exec(sql)) error = q.lastError();
    }
    if (error.isValid()) {
        remove_qt_connection(name);
        raise_sql_error(error, SqlDialect::PostgreSQL);
    }
}

// Opens the QtSql connection and returns its name.
QString open_checked(const PostgresParams &p) {
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw core::RuntimeError("The PostgreSQL client (QtSql driver QPSQL) is not available");
    // Checked before the connection exists, as the name goes into the SET statement below as text.
    if (!p.schema.isEmpty()) check_schema_name(p.schema);
    const QString name = unique_connection_name("eklo_pg");
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setDatabaseName(p.database);
        db.setUserName(p.user);
        db.setPassword(p.password);
        // libpq takes 0 as no time limit, so 0 becomes 2 seconds here.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(qMax(2, p.connect_timeout)));
        if (!db.open()) error = db.lastError();
    }
    if (error.isValid()) {
        QSqlDatabase::removeDatabase(name);
        raise_connect_error(p, error);
    }
    // Session settings outside any transaction, so a later rollback keeps them.
    if (!p.schema.isEmpty()) run_plain(name, QStringLiteral("SET search_path TO %1, public").arg(p.schema));
    run_plain(name, QStringLiteral("SELECT 1"));
    return name;
}

} // namespace

ConnectionPtr open_postgresql(const PostgresParams &params) {
    return Connection::adopt(open_checked(params), SqlDialect::PostgreSQL, [](Connection &c) {
        if (c.in_transaction()) {
            try {
                // A failed rollback must not keep the connection from being removed below.
                c.rollback();
            } catch (const core::Error &) {
            }
        }
        remove_qt_connection(c.connection_name());
    });
}

struct PostgresPool::State {
    PostgresParams params;
    int maxconn = 10;
    // QtSql connections may be used only in the thread that created them.
    QThread *thread = nullptr;
    bool closed = false;
    QStringList idle;
    // Weak pointers, so the pool keeps no lent connection alive; the key is the Qt connection
    // name, by which give_back erases the entry.
    std::map<QString, std::weak_ptr<Connection>> used;
};

namespace {

void give_back(const std::weak_ptr<PostgresPool::State> &weak, Connection &c) {
    // Ended here so that the next user of the connection does not inherit the transaction.
    if (c.in_transaction()) {
        try {
            c.rollback();
        } catch (const core::Error &) {
        }
    }
    const auto state = weak.lock();
    if (!state || state->closed) {
        remove_qt_connection(c.connection_name());
        return;
    }
    state->used.erase(c.connection_name());
    // A connection whose session broke is not worth keeping.
    const QSqlDatabase db = QSqlDatabase::database(c.connection_name(), false);
    if (db.isOpen()) {
        state->idle.append(c.connection_name());
    } else {
        remove_qt_connection(c.connection_name());
    }
}

} // namespace

PostgresPool::PostgresPool(PostgresParams params, int minconn, int maxconn) : state_(std::make_shared<State>()) {
    state_->params = std::move(params);
    state_->maxconn = qMax(1, maxconn);
    state_->thread = QThread::currentThread();
    try {
        // Bounded by the maximum: minconn 20 with maxconn 5 opens five.
        for (int i = 0; i < qBound(0, minconn, state_->maxconn); ++i) state_->idle.append(open_checked(state_->params));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connections
        // already opened are closed here.
        closeall();
        throw;
    }
}

PostgresPool::~PostgresPool() { closeall(); }

ConnectionPtr PostgresPool::getconn() {
    if (state_->closed) throw core::OperationalError("connection pool is closed");
    if (QThread::currentThread() != state_->thread)
        throw core::RuntimeError("A connection pool was used outside the thread that opened it");
    QString name;
    if (!state_->idle.isEmpty()) {
        name = state_->idle.takeLast();
    } else {
        // No idle connection is left at this point, so `used` alone is the pool's size. With
        // maxconn 10 and ten lent out, the next request throws at once instead of waiting.
        if (int(state_->used.size()) >= state_->maxconn) throw core::OperationalError("connection pool exhausted");
        name = open_checked(state_->params);
    }
    std::weak_ptr<State> weak = state_;
    auto connection = Connection::adopt(name, SqlDialect::PostgreSQL, [weak](Connection &c) { give_back(weak, c); });
    state_->used[name] = connection;
    return connection;
}

void PostgresPool::putconn(const ConnectionPtr &connection) {
    if (connection) connection->close();
}

void PostgresPool::closeall() {
    if (state_->closed) return;
    // Set before the loop: a connection given back meanwhile then finds the pool closed and leaves
    // `used` alone while it is walked.
    state_->closed = true;
    for (auto &[name, weak] : state_->used) {
        if (auto c = weak.lock()) c->mark_closed();
        remove_qt_connection(name);
    }
    state_->used.clear();
    for (const QString &name : std::as_const(state_->idle)) remove_qt_connection(name);
    state_->idle.clear();
}

bool PostgresPool::closed() const { return state_->closed; }
int PostgresPool::idle_count() const { return int(state_->idle.size()); }
int PostgresPool::used_count() const { return int(state_->used.size()); }

} // namespace eklo::book
