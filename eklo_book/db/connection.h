#pragma once
// The connection and cursor every bookshelf tool codes against, over QtSql's SQLite and
// PostgreSQL drivers.
//
// - Statements take their outside values as bound parameters, written "?" or "%s" on both back
//   ends (in a statement written with "%s" and given parameters, "%%" is a literal "%").
// - A transaction begins by itself before the first changing statement (SQLite: every statement
//   SQLite does not call read-only, whatever its first word, except PRAGMA, VACUUM, ATTACH and
//   DETACH, which SQLite refuses or ignores inside one; PostgreSQL: every statement) and lasts until
//   commit() or rollback(). An explicit "BEGIN IMMEDIATE" or "BEGIN" opens one by hand; a
//   `Transaction` guard (transaction.h) is the usual way to write.
// - Statements are prepared once per connection and reused, kept by their text (PostgreSQL: the
//   statements with parameters, run through libpq with their values apart from the text; see
//   libpq_statement.h).
// - close() never commits: work not committed is rolled back. A pooled PostgreSQL connection goes
//   back to its pool instead of being closed.
// - QtSql connections belong to the thread that opened them; using one from another thread raises.
#include "eklo_book/db/row.h"
#include "eklo_core/sql/sql_executor.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class QThread;
struct pg_conn;

namespace eklo::book {

using eklo::core::SqlDialect;

class Connection;
using ConnectionPtr = std::shared_ptr<Connection>;

struct SqliteOpenOptions {
    double timeout = 5.0;  // seconds a locked database is waited for
    bool readonly = false; // opened through a "mode=ro" file address
    bool create = false;   // a missing file is created instead of refused
};

// The rows and counts of one statement.
struct StatementResult {
    std::shared_ptr<const QStringList> columns;
    QList<QVariantList> rows;
    qint64 rows_affected = -1;
    QVariant last_insert_id;
};

struct CursorState;

// `execute` reads every row of the result at once; `stream` reads the rows one at a time from the
// driver as they are fetched, for large reads. A streamed result that is still being read when
// its connection runs another statement is read to its end into memory first, so no row is lost.
class Cursor {
public:
    explicit Cursor(ConnectionPtr connection);

    Cursor &execute(const QString &sql, const QVariantList &params = {});
    Cursor &stream(const QString &sql, const QVariantList &params = {});
    // The next row, or nullopt when the result is exhausted.
    std::optional<Row> fetchone();
    // Every remaining row.
    QList<Row> fetchall();
    qint64 rowcount() const;
    // SQLite: the row id of the last insert. PostgreSQL gives ids through RETURNING.
    QVariant lastrowid() const;
    QStringList description() const;
    Connection &connection() const { return *connection_; }
    const ConnectionPtr &connection_ptr() const { return connection_; }

private:
    ConnectionPtr connection_;
    std::shared_ptr<CursorState> state_;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Opens a SQLite file. FileNotFoundError "Database file not found: <path>" when it does not
    // exist (unless options.create), OperationalError when SQLite cannot open it.
    static ConnectionPtr open_sqlite(const QString &path, const SqliteOpenOptions &options = {});
    // Wraps a QtSql connection that is already open; `release` runs instead of closing it.
    static ConnectionPtr adopt(const QString &qt_connection_name, SqlDialect dialect,
                               std::function<void(Connection &)> release = {});

    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    SqlDialect dialect() const { return dialect_; }
    bool is_postgresql() const { return dialect_ == SqlDialect::PostgreSQL; }
    // The name of the QtSql connection (unique per open connection).
    const QString &connection_name() const { return name_; }
    // The SQLite file or the PostgreSQL database name.
    QString database_name() const;

    Cursor cursor();
    Cursor execute(const QString &sql, const QVariantList &params = {});
    // A cursor over a result read row by row (Cursor::stream), for large reads.
    Cursor stream(const QString &sql, const QVariantList &params = {});
    StatementResult run(const QString &sql, const QVariantList &params = {});
    // As run, with the whole result read from PostgreSQL at once instead of row by row (each row
    // a driver result of its own): cheaper for a result of a few hundred rows, such as a page of a
    // list; a result of 10^5 rows read whole is slower than row by row.
    StatementResult run_read_whole(const QString &sql, const QVariantList &params = {});

    // Sends a statement as run() runs it without waiting for its result, so that the caller works
    // while the server does; receive() gives the result or raises the failure. Any other use of
    // the connection meanwhile waits for it first. A statement that cannot go apart from the
    // session's next one (SQLite, a value only Qt's driver sends) runs at once instead. One
    // statement is in flight at a time: another send() meanwhile raises RuntimeError. A result
    // read because the connection was used meanwhile waits for receive() until the next send().
    void send(const QString &sql, const QVariantList &params = {});
    StatementResult receive();
    // Runs a statement and, once it succeeded, commits the open transaction, in one round trip
    // where the session can take it. A statement that fails leaves the transaction as it was
    // before it (a savepoint taken before it is rolled back to) and raises as run() does; a
    // commit that fails raises with the transaction over. Outside a transaction on PostgreSQL,
    // and on SQLite, it is run() and then commit().
    StatementResult run_then_commit(const QString &sql, const QVariantList &params = {});

    void commit();
    void rollback();
    // How many prepared statements are kept for reuse (0: every statement is prepared anew).
    void set_statement_cache_capacity(int capacity);
    int statement_cache_size() const;
    // Forgets the statements kept prepared, so that each is planned again when it next runs: the
    // server keeps the plan it made for the tables as they were then (PostgreSQL), which can read a
    // table that has grown since whole where a lookup of its key would now serve.
    void replan_statements();
    // Rolls back what is not committed and closes (or gives back) the connection. Idempotent.
    void close();
    bool closed() const { return closed_; }
    // Whether the session is gone (PostgreSQL: the server ended it, restarted or could not be
    // reached), asked of the server itself; a closed connection is lost, a SQLite one never. It
    // changes nothing in a session that is still there.
    bool session_lost();
    // Also while the statement that begins it is sent and not yet read.
    bool in_transaction() const;
    // With autocommit on, no transaction begins by itself.
    void set_autocommit(bool on) { autocommit_ = on; }
    bool autocommit() const { return autocommit_; }
    // How many Transaction guards are open on this connection.
    int transaction_depth() const { return guard_depth_; }

    // Used by the pool when it takes a connection back or closes it.
    void mark_closed();
    // Keeps `owner` (the pool the connection came from) alive until the connection is closed, for
    // callers that keep only the connection and let its manager go.
    void keep_owner_until_closed(std::shared_ptr<void> owner) { owner_ = std::move(owner); }

private:
    friend class Transaction;
    void enter_guard() { ++guard_depth_; }
    void leave_guard() {
        if (guard_depth_ > 0) --guard_depth_;
    }

    Connection(QString name, SqlDialect dialect, std::function<void(Connection &)> release);
    friend class Cursor;
    friend struct CursorState;
    struct Statements;
    struct Sent;

    void check_usable() const;
    // How execute_into runs its statement: at once; only sent, where it can go through a pipeline
    // (kept in sent_); the statement sent read (`sql` and `params` are those it was sent with); at
    // once and then committed (run_then_commit).
    enum class Flow { Run, Send, Collect, ThenCommit };
    // Runs one statement into `state`; with `streaming`, a result set stays with the driver.
    void execute_into(CursorState &state, const QString &sql, const QVariantList &params, bool streaming,
                      bool read_whole = false, Flow flow = Flow::Run);
    // Reads the result of a statement sent and not yet received, keeping it (or its failure) for receive().
    void finish_sent();
    // Reads what open streams still hold, so that the driver is free for the next statement.
    void settle_streams();
    // With `tell_server`, statements prepared through libpq are also forgotten by the server where
    // the session is outside a transaction (closing or taking back a session does not ask it).
    void drop_statements(bool tell_server = true);
    void forget_unused_statements();
    pg_conn *libpq_session();
    void refresh_transaction_state();
    // PostgreSQL: a failed statement aborts the transaction it runs in; the transaction can then
    // only be rolled back (its COMMIT is answered by a rollback), unless a savepoint undoes it.
    void note_failure(const QSqlError &error);
    // Raises the first error of an aborted transaction; with `roll_back`, after ending it.
    [[noreturn]] void raise_aborted(bool roll_back);

    QString name_;
    SqlDialect dialect_;
    std::function<void(Connection &)> release_;
    std::shared_ptr<void> owner_;
    QThread *thread_;
    bool closed_ = false;
    bool in_transaction_ = false;
    bool autocommit_ = false;
    int guard_depth_ = 0;
    std::unique_ptr<QSqlError> aborted_by_; // the first error of the current PostgreSQL transaction
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<Sent> sent_;
    std::vector<std::weak_ptr<CursorState>> streams_;
    void *sqlite_handle_ = nullptr;
    pg_conn *libpq_session_ = nullptr;
};

// A statement written with "%s" placeholders gets "?" for each one outside quoted text and "%"
// for every "%%"; a statement written with "?" is returned unchanged. The number of placeholders
// is returned through `count`.
QString normalize_placeholders(const QString &sql, int *count = nullptr);

// Closes a QtSql connection by name and removes it from QtSql's registry.
void remove_qt_connection(const QString &qt_connection_name);
// A QtSql connection name no other connection of this process uses.
QString unique_connection_name(const QString &prefix);

} // namespace eklo::book
