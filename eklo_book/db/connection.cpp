#include "eklo_book/db/connection.h"

#include "eklo_book/db/libpq_statement.h"
#include "eklo_book/db/sql_errors.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <exception>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>

namespace eklo::book {

namespace {

// The first word of a statement, upper-cased, after blanks and comments.
QString leading_keyword(const QString &sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            while (i < n && sql.at(i) != u'\n') ++i;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql.at(j).isLetter()) ++j;
    return sql.mid(i, j - i).toUpper();
}

bool is_rollback_to(const QString &sql) {
    static const QRegularExpression re(QStringLiteral("^\\s*ROLLBACK\\s+(TRANSACTION\\s+|WORK\\s+)?TO\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

QVariant plain_value(const QVariant &value) { return value.isNull() ? QVariant() : value; }

// The savepoint run_then_commit takes before its statement.
#define THEN_COMMIT_SAVEPOINT "eklo_then_commit"

} // namespace

QString unique_connection_name(const QString &prefix) {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1_%2").arg(prefix).arg(++counter);
}

void remove_qt_connection(const QString &qt_connection_name) {
    {
        QSqlDatabase db = QSqlDatabase::database(qt_connection_name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(qt_connection_name);
}

QString normalize_placeholders(const QString &sql, int *count) {
    // One pass finds whether the statement is written with "%s" (then "%%" means "%" everywhere,
    // as in the "format" parameter style) or with "?" (then the text is left as it is).
    bool percent_style = false;
    int questions = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'%' && i + 1 < sql.size() && sql.at(i + 1) == u's') {
            percent_style = true;
        } else if (c == u'?') {
            ++questions;
        }
    }
    if (!percent_style) {
        if (count) *count = questions;
        return sql;
    }
    QString out;
    out.reserve(sql.size());
    int placeholders = 0;
    quote = QChar();
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const bool pair = c == u'%' && i + 1 < sql.size();
        if (pair && sql.at(i + 1) == u'%') {
            out += u'%';
            ++i;
        } else if (quote.isNull() && pair && sql.at(i + 1) == u's') {
            out += u'?';
            ++placeholders;
            ++i;
        } else {
            if (!quote.isNull() && c == quote) quote = QChar();
            else if (quote.isNull() && (c == u'\'' || c == u'"')) quote = c;
            else if (quote.isNull() && c == u'?') ++placeholders;
            out += c;
        }
    }
    if (count) *count = placeholders;
    return out;
}

// ---- statements kept for reuse -------------------------------------------------------------

namespace {

// A prepared statement taken out of the cache for one run; given back when the run is over. On
// PostgreSQL a statement with parameters runs through libpq (`bound`), under a name of its own
// when it is kept, else unnamed.
struct Lease {
    std::unique_ptr<QSqlQuery> query;
    QString key;
    bool readonly = false;
    bool keep = false; // goes back into the cache after use
    bool bound = false;
    QByteArray name;
    std::vector<unsigned> types; // of the named statement's parameters
    libpq::Result result;
};

bool is_transaction_control(const QString &keyword) {
    return keyword == u"BEGIN" || keyword == u"START" || keyword == u"COMMIT" || keyword == u"END" ||
           keyword == u"ROLLBACK" || keyword == u"RELEASE";
}

// SQLite refuses these inside a transaction (VACUUM, ATTACH, DETACH, some pragmas) or ignores
// them there (PRAGMA foreign_keys).
bool runs_outside_transactions_sqlite(const QString &keyword) {
    return keyword == u"PRAGMA" || keyword == u"VACUUM" || keyword == u"ATTACH" || keyword == u"DETACH";
}

// A result whose columns come from "*" changes its row type when another session changes the
// table, which neither a server-side prepared statement on PostgreSQL nor the SQLite driver's
// column list of a kept statement survives; such statements are prepared for each run.
bool result_depends_on_star(const QString &sql) {
    static const QRegularExpression re(
        QStringLiteral("(\\bSELECT\\s+(DISTINCT\\s+)?|\\bRETURNING\\s+|,\\s*)(\\w+\\.)?\\*"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// libpq takes a value's text up to a NUL (and Qt's driver, which writes values into the statement,
// would send an unterminated quoted string). PostgreSQL text cannot hold NUL in any case, so such
// a value is refused plainly before anything is sent.
void refuse_nul_text(const QVariantList &params) {
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].typeId() != QMetaType::QString) continue;
        if (params[i].toString().contains(QChar(u'\0')))
            throw core::ValueError(
                QStringLiteral("Parameter %1 holds a NUL character, which PostgreSQL text cannot store").arg(i + 1));
    }
}

// A text of more than one statement, as far as a semicolon with more after it tells (one inside
// quoted text only costs a look for results that are not there).
bool may_hold_several_statements(const QString &sql) {
    const qsizetype semicolon = sql.indexOf(u';');
    if (semicolon < 0) return false;
    for (qsizetype i = semicolon + 1; i < sql.size(); ++i)
        if (!sql.at(i).isSpace() && sql.at(i) != u';') return true;
    return false;
}

// The error of the first statement after the current result that failed (PostgreSQL runs the
// statements of one text in turn and stops at the first failing one); the driver would otherwise
// drop those results unread.
std::optional<QSqlError> later_statement_failure(QSqlQuery &query) {
    while (query.nextResult()) {
    }
    const QSqlError error = query.lastError();
    if (error.isValid()) return error;
    return std::nullopt;
}

bool is_plan_change(const QSqlError &error) {
    return error.nativeErrorCode() == u"0A000" && sql_error_text(error).contains(u"cached plan");
}

} // namespace

struct Connection::Statements {
    struct Entry {
        std::unique_ptr<QSqlQuery> query;
        bool readonly = false;
        quint64 used = 0;
        QByteArray name; // of a statement prepared through libpq
        std::vector<unsigned> types;
    };
    std::unordered_map<QString, Entry> entries;
    int capacity = 64;
    quint64 clock = 0;
    // Statements prepared through libpq that are no longer used, forgotten on the server the next
    // time the session is outside a transaction.
    std::vector<QByteArray> unused_names;

    void forget(Entry &entry) {
        if (!entry.name.isEmpty()) unused_names.push_back(std::move(entry.name));
    }
    void erase(std::unordered_map<QString, Entry>::iterator it) {
        forget(it->second);
        entries.erase(it);
    }
    void clear() {
        for (auto &[key, entry] : entries) forget(entry);
        entries.clear();
    }

    std::optional<Entry> take(const QString &key) {
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        Entry e = std::move(it->second);
        entries.erase(it);
        return e;
    }
    void put(Lease &&lease) {
        if (capacity <= 0 || entries.count(lease.key)) {
            if (!lease.name.isEmpty()) unused_names.push_back(std::move(lease.name));
            return;
        }
        while (int(entries.size()) >= capacity) {
            const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return a.second.used < b.second.used;
            });
            if (oldest == entries.end()) break;
            erase(oldest);
        }
        entries.emplace(lease.key, Entry{std::move(lease.query), lease.readonly, ++clock, std::move(lease.name),
                                         std::move(lease.types)});
    }
};

struct CursorState {
    Connection *owner = nullptr;
    SqlDialect dialect = SqlDialect::SQLite;
    std::shared_ptr<const QStringList> columns;
    QList<QVariantList> rows;
    qsizetype next_row = 0;
    qint64 rows_affected = -1;
    QVariant last_insert_id;
    Lease live;                 // the driver's statement of a result still being streamed
    std::exception_ptr failure; // of a settled stream, raised once its rows are read

    ~CursorState() { end_stream(); }
    bool streaming() const { return bool(live.query); }
    std::optional<QVariantList> next_from_driver() {
        if (!live.query) return std::nullopt;
        if (!live.query->next()) {
            // The driver also ends a result this way when a later row (or, in autocommit, the
            // statement's own commit) failed: the rows read so far are then not the result.
            const QSqlError error = live.query->lastError();
            Connection *connection = owner;
            end_stream();
            if (error.isValid()) {
                if (connection && dialect == SqlDialect::SQLite) connection->refresh_transaction_state();
                else if (connection) connection->note_failure(error);
                raise_sql_error(error, dialect);
            }
            return std::nullopt;
        }
        const int n = int(columns ? columns->size() : 0);
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) values << plain_value(live.query->value(i));
        return values;
    }
    // Reads what the driver still holds into memory and lets the statement go. A stream settled
    // because another statement runs keeps its failure for its own reader, after its last row.
    void settle(bool keep_failure = false) {
        if (!live.query) return;
        rows.remove(0, next_row);
        next_row = 0;
        try {
            while (auto values = next_from_driver()) rows.append(std::move(*values));
        } catch (const core::Error &) {
            if (!keep_failure) throw;
            failure = std::current_exception();
        }
    }
    void raise_kept_failure() {
        if (!failure) return;
        std::exception_ptr kept = std::exchange(failure, nullptr);
        std::rethrow_exception(kept);
    }
    void end_stream();
};

// A statement sent through a pipeline, read later (Connection::send).
struct Connection::Sent {
    QString sql;
    QVariantList params;
    Lease lease;
    bool began = false;    // its BEGIN went with it
    bool received = false; // read into `result` or `failure`
    StatementResult result;
    std::exception_ptr failure;
};

// ---- Cursor ---------------------------------------------------------------------------------

Cursor::Cursor(ConnectionPtr connection)
    : connection_(std::move(connection)), state_(std::make_shared<CursorState>()) {}

Cursor &Cursor::execute(const QString &sql, const QVariantList &params) {
    state_ = std::make_shared<CursorState>();
    connection_->execute_into(*state_, sql, params, false);
    return *this;
}

Cursor &Cursor::stream(const QString &sql, const QVariantList &params) {
    state_ = std::make_shared<CursorState>();
    connection_->execute_into(*state_, sql, params, true);
    if (state_->streaming()) connection_->streams_.push_back(state_);
    return *this;
}

std::optional<Row> Cursor::fetchone() {
    if (state_->next_row < state_->rows.size()) return Row(state_->columns, state_->rows.at(state_->next_row++));
    if (auto values = state_->next_from_driver()) return Row(state_->columns, std::move(*values));
    state_->raise_kept_failure();
    return std::nullopt;
}

QList<Row> Cursor::fetchall() {
    QList<Row> rows;
    rows.reserve(state_->rows.size() - state_->next_row);
    while (auto row = fetchone()) rows.append(std::move(*row));
    return rows;
}

qint64 Cursor::rowcount() const { return state_->rows_affected; }
QVariant Cursor::lastrowid() const { return state_->last_insert_id; }
QStringList Cursor::description() const { return state_->columns ? *state_->columns : QStringList(); }

void CursorState::end_stream() {
    if (!live.query) return;
    live.query->finish();
    Lease lease = std::move(live);
    live = Lease();
    if (owner && lease.keep && !owner->closed()) owner->statements_->put(std::move(lease));
}

// ---- Connection -----------------------------------------------------------------------------

Connection::Connection(QString name, SqlDialect dialect, std::function<void(Connection &)> release)
    : name_(std::move(name)), dialect_(dialect), release_(std::move(release)), thread_(QThread::currentThread()),
      statements_(std::make_unique<Statements>()) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the connection is gone either way.
    }
}

ConnectionPtr Connection::adopt(const QString &qt_connection_name, SqlDialect dialect,
                                std::function<void(Connection &)> release) {
    return ConnectionPtr(new Connection(qt_connection_name, dialect, std::move(release)));
}

ConnectionPtr Connection::open_sqlite(const QString &path, const SqliteOpenOptions &options) {
    if (path.isEmpty()) throw core::ValueError("SQLite path not specified");
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!options.create && !QFileInfo::exists(absolute))
        throw core::FileNotFoundError("Database file not found: " + absolute);
    if (!QSqlDatabase::isDriverAvailable("QSQLITE"))
        throw core::RuntimeError("The SQLite driver of QtSql is not available");

    const QString name = unique_connection_name("eklo_sqlite");
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        QStringList connect_options;
        connect_options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, int(options.timeout * 1000)));
        if (options.readonly) {
            QUrl url = QUrl::fromLocalFile(absolute);
            url.setQuery(QStringLiteral("mode=ro"));
            connect_options << QStringLiteral("QSQLITE_OPEN_URI");
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        } else {
            db.setDatabaseName(absolute);
        }
        db.setConnectOptions(connect_options.join(u';'));
        if (!db.open()) error = db.lastError();
    }
    if (error.isValid()) {
        QSqlDatabase::removeDatabase(name);
        throw core::OperationalError("Cannot open SQLite database " + absolute + ": " + sql_error_text(error));
    }
    return ConnectionPtr(new Connection(name, SqlDialect::SQLite, {}));
}

QString Connection::database_name() const {
    const QSqlDatabase db = QSqlDatabase::database(name_, false);
    return db.databaseName();
}

void Connection::check_usable() const {
    if (closed_) throw core::OperationalError("Cannot operate on a closed database connection");
    if (QThread::currentThread() != thread_)
        throw core::RuntimeError("A database connection was used outside the thread that opened it");
}

Cursor Connection::cursor() {
    check_usable();
    return Cursor(shared_from_this());
}

Cursor Connection::execute(const QString &sql, const QVariantList &params) {
    Cursor c = cursor();
    c.execute(sql, params);
    return c;
}

Cursor Connection::stream(const QString &sql, const QVariantList &params) {
    Cursor c = cursor();
    c.stream(sql, params);
    return c;
}

void Connection::set_statement_cache_capacity(int capacity) {
    statements_->capacity = capacity;
    settle_streams();
    while (int(statements_->entries.size()) > qMax(0, capacity)) statements_->erase(statements_->entries.begin());
    forget_unused_statements();
}

int Connection::statement_cache_size() const { return int(statements_->entries.size()); }

void Connection::replan_statements() {
    settle_streams();
    statements_->clear();
    forget_unused_statements();
}

void Connection::settle_streams() {
    for (const auto &weak : streams_)
        if (const auto state = weak.lock()) state->settle(true);
    streams_.clear();
}

void Connection::drop_statements(bool tell_server) {
    for (const auto &weak : streams_)
        if (const auto state = weak.lock()) {
            state->owner = nullptr;
            state->end_stream();
        }
    streams_.clear();
    statements_->clear();
    if (tell_server) forget_unused_statements();
    else statements_->unused_names.clear();
}

libpq::Session *Connection::libpq_session() {
    if (!libpq_session_) libpq_session_ = libpq::session_of(name_);
    return libpq_session_;
}

void Connection::forget_unused_statements() {
    auto &names = statements_->unused_names;
    if (names.empty() || QThread::currentThread() != thread_ || closed_) return;
    if (libpq::deallocate(libpq_session(), names)) names.clear();
}

void Connection::refresh_transaction_state() {
    if (!sqlite_handle_) {
        const QSqlDatabase db = QSqlDatabase::database(name_, false);
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_handle_ = *static_cast<sqlite3 *const *>(handle.constData());
    }
    if (sqlite_handle_) in_transaction_ = sqlite3_get_autocommit(static_cast<sqlite3 *>(sqlite_handle_)) == 0;
}

StatementResult Connection::run(const QString &sql, const QVariantList &params) {
    CursorState state;
    execute_into(state, sql, params, false);
    return {std::move(state.columns), std::move(state.rows), state.rows_affected, std::move(state.last_insert_id)};
}

StatementResult Connection::run_read_whole(const QString &sql, const QVariantList &params) {
    CursorState state;
    execute_into(state, sql, params, false, true);
    return {std::move(state.columns), std::move(state.rows), state.rows_affected, std::move(state.last_insert_id)};
}

bool Connection::in_transaction() const { return in_transaction_ || (sent_ && !sent_->received && sent_->began); }

void Connection::send(const QString &sql, const QVariantList &params) {
    check_usable();
    if (sent_ && !sent_->received)
        throw core::RuntimeError("A statement was sent while the one sent before was not read");
    sent_.reset();
    CursorState state;
    execute_into(state, sql, params, false, false, Flow::Send);
    if (sent_) return;
    // It ran at once.
    sent_ = std::make_unique<Sent>();
    sent_->received = true;
    sent_->result = {std::move(state.columns), std::move(state.rows), state.rows_affected,
                     std::move(state.last_insert_id)};
}

StatementResult Connection::receive() {
    check_usable();
    if (!sent_) throw core::RuntimeError("No statement was sent");
    finish_sent();
    const std::unique_ptr<Sent> sent = std::move(sent_);
    if (sent->failure) std::rethrow_exception(sent->failure);
    return std::move(sent->result);
}

void Connection::finish_sent() {
    if (!sent_ || sent_->received) return;
    // Marked first: what reading it runs (a statement prepared again) must not read it again.
    sent_->received = true;
    CursorState state;
    try {
        execute_into(state, sent_->sql, sent_->params, false, false, Flow::Collect);
        sent_->result = {std::move(state.columns), std::move(state.rows), state.rows_affected,
                         std::move(state.last_insert_id)};
    } catch (...) {
        sent_->failure = std::current_exception();
    }
}

void Connection::execute_into(CursorState &state, const QString &sql, const QVariantList &params, bool streaming,
                              bool read_whole, Flow flow) {
    const bool collect = flow == Flow::Collect;
    check_usable();
    if (!collect) {
        finish_sent();
        settle_streams();
    }
    const bool sqlite = dialect_ == SqlDialect::SQLite;
    const QString keyword = leading_keyword(sql);
    const bool ends_transaction = keyword == u"COMMIT" || keyword == u"END" ||
                                  (keyword == u"ROLLBACK" && !is_rollback_to(sql));

    QString text = sql;
    if (!params.isEmpty()) {
        int expected = 0;
        text = normalize_placeholders(sql, &expected);
        if (expected != params.size())
            throw core::ValueError(
                QStringLiteral("The statement takes %1 parameters, %2 given").arg(expected).arg(params.size()));
    }

    if (!sqlite && !collect) refuse_nul_text(params);

    // SQLite statements are always prepared first: SQLite then says whether one writes.
    const bool prepared = sqlite || !params.isEmpty();
    // PostgreSQL: a statement with parameters read at once runs through libpq, its values apart
    // from its text, wherever they read there as Qt's driver's literals would (else through Qt's
    // driver, unkept).
    libpq::Session *const session = !sqlite && prepared && !streaming ? libpq_session() : nullptr;
    if (session && !collect) forget_unused_statements();
    // A statement streamed through Qt's driver is kept apart from the same text run through libpq.
    const QString key = !sqlite && streaming ? QChar(u'\x01') + text : text;
    const auto acquire_qt = [&](bool may_keep) {
        Lease lease;
        lease.key = key;
        if (prepared && may_keep) {
            if (auto entry = statements_->take(key)) {
                lease.keep = true;
                lease.query = std::move(entry->query);
                lease.readonly = entry->readonly;
                return lease;
            }
        }
        const bool star = result_depends_on_star(text);
        lease.keep = may_keep && prepared && statements_->capacity > 0 && !star;
        if (sqlite && star && !in_transaction_) {
            // Outside a transaction SQLite prepares against the schema it last read; another
            // connection may have added columns since, and a statement whose columns come from "*"
            // would then change its width when SQLite prepares it again on its first step, which
            // the Qt driver does not survive (it keeps the width it saw at prepare time and corrupts
            // memory). A read of the schema table makes SQLite check its schema first.
            run("SELECT 1 FROM sqlite_master LIMIT 1");
        }
        lease.query = std::make_unique<QSqlQuery>(QSqlDatabase::database(name_, false));
        lease.query->setForwardOnly(true);
        if (prepared) {
            if (!lease.query->prepare(text)) {
                const QSqlError error = lease.query->lastError();
                raise_sql_error(error, dialect_);
            }
            if (sqlite) {
                const QVariant handle = lease.query->result() ? lease.query->result()->handle() : QVariant();
                if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
                    lease.readonly = sqlite3_stmt_readonly(*static_cast<sqlite3_stmt *const *>(handle.constData())) !=
                                     0;
            }
        }
        return lease;
    };
    const auto acquire = [&]() {
        if (!session) return acquire_qt(true);
        Lease lease;
        lease.key = key;
        lease.bound = true;
        if (auto entry = statements_->take(key)) {
            lease.keep = true;
            lease.name = std::move(entry->name);
            lease.types = std::move(entry->types);
        } else {
            // Kept statements are prepared under a name; others run unnamed, their parameters'
            // types unknown.
            lease.keep = statements_->capacity > 0 && !result_depends_on_star(text);
            if (lease.keep) {
                lease.name = libpq::unique_statement_name();
                QSqlError error;
                if (!libpq::prepare(session, lease.name, text, lease.types, error)) raise_sql_error(error, dialect_);
            }
        }
        if (libpq::sendable(params, lease.name.isEmpty() ? nullptr : &lease.types)) return lease;
        if (lease.keep) statements_->put(std::move(lease));
        return acquire_qt(false);
    };
    // A transaction this statement begins: through libpq, its BEGIN goes in one round trip with it.
    bool begin_with_statement = false;
    bool collecting = collect;
    std::optional<QSqlError> begin_failure;
    // run_then_commit: the savepoint before the statement, the COMMIT after it.
    bool then_commit = flow == Flow::ThenCommit;
    bool undo_statement = false;
    libpq::Result commit_result;
    const libpq::Around with_begin{"BEGIN", nullptr};
    const auto begun = [&](libpq::AroundResults &results) {
        if (!libpq::succeeded(results.before.get())) {
            begin_failure = libpq::error_of(session, results.before.get());
            return false;
        }
        in_transaction_ = true;
        aborted_by_.reset();
        return true;
    };
    const auto run_lease = [&](Lease &lease) {
        if (lease.bound && collecting) {
            collecting = false;
            libpq::AroundResults both = libpq::receive_from_pipeline(session, begin_with_statement ? with_begin
                                                                                                   : libpq::Around{});
            if (std::exchange(begin_with_statement, false) && !begun(both)) return false;
            lease.result = std::move(both.statement);
            return libpq::succeeded(lease.result.get());
        }
        if (lease.bound && begin_with_statement) {
            begin_with_statement = false;
            libpq::AroundResults both = libpq::run_around(session, lease.name, text, params, with_begin);
            if (!begun(both)) return false;
            lease.result = std::move(both.statement);
            return libpq::succeeded(lease.result.get());
        }
        if (lease.bound && std::exchange(then_commit, false)) {
            libpq::AroundResults all = libpq::run_around(session, lease.name, text, params,
                                                         {"SAVEPOINT " THEN_COMMIT_SAVEPOINT, "COMMIT"});
            if (!libpq::succeeded(all.before.get())) {
                lease.result = std::move(all.before);
                return false;
            }
            lease.result = std::move(all.statement);
            undo_statement = !libpq::succeeded(lease.result.get());
            commit_result = std::move(all.after);
            return !undo_statement;
        }
        if (lease.bound) {
            lease.result = libpq::run(session, lease.name, text, params);
            return libpq::succeeded(lease.result.get());
        }
        // Forward only, Qt's PostgreSQL driver reads a result row by row, each row a result of its
        // own; otherwise it reads the whole result in one go.
        lease.query->setForwardOnly(sqlite || !read_whole);
        if (!prepared) return lease.query->exec(text);
        for (int i = 0; i < int(params.size()); ++i) lease.query->bindValue(i, params.at(i));
        return lease.query->exec();
    };
    const auto last_error = [&](const Lease &lease) {
        return lease.bound ? libpq::error_of(session, lease.result.get()) : lease.query->lastError();
    };
    // A statement that is not kept goes (on PostgreSQL, Qt's driver frees its own).
    const auto discard = [&](Lease &lease) {
        if (!lease.name.isEmpty()) statements_->unused_names.push_back(std::exchange(lease.name, {}));
        lease.result.reset();
        lease.query.reset();
    };
    const auto give_back = [&](Lease &lease) {
        if (lease.query) lease.query->finish();
        lease.result.reset();
        if (lease.keep) statements_->put(std::move(lease));
        else discard(lease);
    };

    Lease lease;
    bool began = false;
    if (collect) {
        lease = std::move(sent_->lease);
        began = begin_with_statement = sent_->began;
    } else {
        lease = acquire();
        if (!in_transaction_ && !autocommit_ && !is_transaction_control(keyword)) {
            const bool begin = !sqlite || keyword == u"SAVEPOINT" ||
                               (!lease.readonly && !runs_outside_transactions_sqlite(keyword));
            if (begin) {
                if (lease.bound) begin_with_statement = true;
                else run("BEGIN");
                began = true;
            }
        }
    }
    if (flow == Flow::Send && lease.bound &&
        libpq::send_in_pipeline(session, lease.name, text, params,
                                begin_with_statement ? with_begin : libpq::Around{})) {
        sent_ = std::make_unique<Sent>();
        sent_->sql = sql;
        sent_->params = params;
        sent_->lease = std::move(lease);
        sent_->began = begin_with_statement;
        return;
    }
    // A statement Qt's driver runs for run_then_commit has its savepoint taken on its own.
    if (then_commit && !lease.bound) {
        run("SAVEPOINT " THEN_COMMIT_SAVEPOINT);
        then_commit = false;
        undo_statement = true;
    }
    bool ok = run_lease(lease);
    if (begin_failure) {
        // As a BEGIN of its own that failed.
        give_back(lease);
        raise_sql_error(*begin_failure, dialect_);
    }
    if (!ok && undo_statement) {
        // The transaction goes back to the savepoint, as it was before the statement.
        const QSqlError error = last_error(lease);
        if (is_plan_change(error)) lease.keep = false;
        give_back(lease);
        run("ROLLBACK TO SAVEPOINT " THEN_COMMIT_SAVEPOINT "; RELEASE SAVEPOINT " THEN_COMMIT_SAVEPOINT);
        raise_sql_error(error, dialect_);
    }
    if (!ok && !sqlite && lease.keep && is_plan_change(last_error(lease))) {
        // Another session changed a table under the kept statement; a transaction begun for this
        // statement alone can be begun again around a statement prepared anew.
        lease.keep = false;
        if (began) {
            discard(lease);
            run("ROLLBACK");
            run("BEGIN");
            lease = acquire();
            lease.keep = false;
            ok = run_lease(lease);
        }
    }
    const auto fail = [&](const QSqlError &error) {
        give_back(lease);
        if (sqlite) {
            refresh_transaction_state();
        } else if (ends_transaction) {
            in_transaction_ = false; // a failed COMMIT or ROLLBACK leaves none usable
            aborted_by_.reset();
        } else {
            if (error.nativeErrorCode() == u"25P02" && aborted_by_) raise_aborted(false);
            note_failure(error);
        }
        raise_sql_error(error, dialect_);
    };
    if (!ok) fail(last_error(lease));

    state.owner = this;
    state.dialect = dialect_;
    if (lease.bound) {
        libpq::Rows read = libpq::read(lease.result.get(), !read_whole);
        state.rows_affected = read.rows_affected;
        if (read.select) {
            state.columns = std::move(read.columns);
            state.rows = std::move(read.rows);
        }
        give_back(lease);
    } else {
        QSqlQuery &query = *lease.query;
        state.rows_affected = query.numRowsAffected();
        // QPSQL answers lastInsertId() with "SELECT lastval()", which fails (and aborts the
        // transaction) in a session that used no sequence; PostgreSQL ids come by RETURNING.
        if (sqlite) state.last_insert_id = query.lastInsertId();
        if (query.isSelect()) {
            const QSqlRecord record = query.record();
            QStringList names;
            names.reserve(record.count());
            for (int i = 0; i < record.count(); ++i) names << record.fieldName(i);
            state.columns = std::make_shared<const QStringList>(std::move(names));
            state.live = std::move(lease);
            if (!streaming) state.settle();
        } else {
            if (!sqlite && !prepared && may_hold_several_statements(text))
                if (const auto later = later_statement_failure(query)) fail(*later);
            give_back(lease);
        }
    }

    if (sqlite) {
        refresh_transaction_state();
    } else {
        if (keyword == u"BEGIN" || keyword == u"START") in_transaction_ = true;
        if (ends_transaction) in_transaction_ = false;
        // A savepoint rolled back to was made before the failure (an aborted transaction takes
        // no new one), so the transaction is usable again.
        if (ends_transaction || keyword == u"BEGIN" || keyword == u"START" || is_rollback_to(sql)) aborted_by_.reset();
    }
    if (flow == Flow::ThenCommit) {
        if (!commit_result) {
            run("COMMIT");
            return;
        }
        // A COMMIT that fails ends the transaction too.
        in_transaction_ = false;
        aborted_by_.reset();
        if (!libpq::succeeded(commit_result.get()))
            raise_sql_error(libpq::error_of(session, commit_result.get()), dialect_);
    }
}

StatementResult Connection::run_then_commit(const QString &sql, const QVariantList &params) {
    check_usable();
    finish_sent();
    CursorState state;
    if (dialect_ != SqlDialect::PostgreSQL || !in_transaction_ || aborted_by_) {
        execute_into(state, sql, params, false);
        commit();
    } else {
        execute_into(state, sql, params, false, false, Flow::ThenCommit);
    }
    return {std::move(state.columns), std::move(state.rows), state.rows_affected, std::move(state.last_insert_id)};
}

bool Connection::session_lost() {
    if (closed_) return true;
    if (QThread::currentThread() == thread_) finish_sent();
    if (dialect_ != SqlDialect::PostgreSQL || QThread::currentThread() != thread_) return false;
    settle_streams();
    QSqlQuery probe(QSqlDatabase::database(name_, false));
    if (probe.exec(QStringLiteral("SELECT 1"))) return false;
    // An aborted transaction refuses the probe and is still a session.
    return probe.lastError().nativeErrorCode() != u"25P02";
}

void Connection::note_failure(const QSqlError &error) {
    if (dialect_ == SqlDialect::PostgreSQL && in_transaction_ && !aborted_by_)
        aborted_by_ = std::make_unique<QSqlError>(error);
}

void Connection::raise_aborted(bool roll_back) {
    const QSqlError first = *aborted_by_;
    if (roll_back) {
        aborted_by_.reset();
        try {
            run("ROLLBACK");
        } catch (const core::Error &) {
            // The transaction is over either way.
        }
        in_transaction_ = false;
    }
    raise_sql_error(QSqlError(first.driverText(),
                              QStringLiteral("The transaction was %1 by an earlier error: %2")
                                  .arg(roll_back ? QStringLiteral("rolled back") : QStringLiteral("aborted"),
                                       sql_error_text(first)),
                              first.type(), first.nativeErrorCode()),
                    dialect_);
}

void Connection::commit() {
    check_usable();
    finish_sent();
    if (!in_transaction_) return;
    // A stream still being read may hold the failure that aborted the transaction.
    settle_streams();
    if (aborted_by_) raise_aborted(true);
    run("COMMIT");
}

void Connection::rollback() {
    check_usable();
    finish_sent();
    if (in_transaction_) run("ROLLBACK");
}

void Connection::mark_closed() {
    sent_.reset();
    drop_statements(false);
    libpq_session_ = nullptr;
    closed_ = true;
    in_transaction_ = false;
    aborted_by_.reset();
}

void Connection::close() {
    if (closed_) return;
    if (QThread::currentThread() == thread_) {
        finish_sent();
        drop_statements();
        if (in_transaction_) {
            try {
                run("ROLLBACK");
            } catch (const core::Error &) {
                // Closing discards the transaction anyway.
            }
        }
        // Kept statements go before the session does (PostgreSQL frees them on the server).
        drop_statements();
    }
    if (release_) {
        auto release = std::move(release_);
        release_ = nullptr;
        release(*this);
        mark_closed();
        owner_.reset();
        return;
    }
    mark_closed();
    remove_qt_connection(name_);
    owner_.reset();
}

} // namespace eklo::book
