/*
 * Keeps accounts and what belongs to them in SQL, from one set of statements for SQLite and
 * PostgreSQL. The methods send their statements through exec(), which picks the calling thread's
 * connection and replaces it after a failure outside a transaction. Steps that must hold together
 * go through transaction(), which keeps write_mutex_ locked and lets nested calls join. db_ has to
 * be open before the first exec(); the schema comes next, then the session statements that let
 * other threads have connections. The caller passes the time in as `now`, and the lookups that
 * take it ignore rows whose end has been reached.
 */
#include "apps/eklo_server/core/sql_account_store.h"

#include "apps/eklo_server/core/account_name.h"
#include "apps/eklo_server/core/thread_connections.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QSqlError>
#include <QVariant>
#include <atomic>

namespace eklo::server {

namespace {

// Gives each store in the process its own connection name (eklo_server_accounts_0, then _1),
// because addDatabase() with a name in use replaces that connection.
std::atomic<int> next_connection{0};

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.store"));
    return logger;
}

// These words are stored in one_time_tokens.purpose and compared on lookup, so changing one makes
// tokens already issued unfindable.
const char *purpose_name(OneTimePurpose purpose) { return purpose == OneTimePurpose::Setup ? "setup" : "reset"; }

// user_from() reads these by position, so a column added, dropped or moved here must change there
// too.
const QString USER_COLUMNS = QStringLiteral(
    "user_id, username, email, password_hash, all_books, reader, study, games_db, problems, "
    "study_web, disabled, created_at");

// A NULL email or password_hash comes out as an empty string, the reverse of text_or_null().
UserRecord user_from(const QVariantList &r) {
    UserRecord u;
    u.user_id = r[0].toLongLong();
    u.username = r[1].toString();
    u.email = r[2].toString();
    u.password_hash = r[3].toString();
    u.all_books = r[4].toBool();
    u.reader = r[5].toBool();
    u.study = r[6].toBool();
    u.games_db = r[7].toBool();
    u.problems = r[8].toBool();
    u.study_web = r[9].toBool();
    u.disabled = r[10].toBool();
    u.created_at = r[11].toLongLong();
    return u;
}

Loan loan_from(const QVariantList &r) {
    Loan l;
    l.loan_id = r[0].toLongLong();
    l.user_id = r[1].toLongLong();
    l.book_id = r[2].toLongLong();
    l.borrowed_at = r[3].toLongLong();
    l.due_at = r[4].toLongLong();
    l.renewals = r[5].toInt();
    return l;
}

ProgressItem progress_from(const QVariantList &r) {
    ProgressItem p;
    p.book_id = r[0].toLongLong();
    p.key = r[1].toString();
    p.status = r[2].toString();
    if (!r[3].isNull()) p.first = r[3].toString();
    p.attempts = r[4].toLongLong();
    p.at = r[5].toString();
    return p;
}

// An empty string is stored as SQL NULL; the null variant still has the string type.
QVariant text_or_null(const QString &s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

} // namespace

SqlAccountStore::SqlAccountStore(Dialect dialect, const QString &driver)
    : dialect_(dialect), connection_name_(QStringLiteral("eklo_server_accounts_%1").arg(next_connection++)) {
    db_ = QSqlDatabase::addDatabase(driver, connection_name_);
}

// The order matters: the connections built on the named one go first, and db_ is emptied before
// removeDatabase(), which expects that no QSqlDatabase handle still uses the name. No other thread
// may be using the store by now.
SqlAccountStore::~SqlAccountStore() {
    threads_.reset();
    own_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name_);
}

core::SqlDialect SqlAccountStore::sql_dialect() const {
    return dialect_ == Dialect::Sqlite ? core::SqlDialect::SQLite : core::SqlDialect::PostgreSQL;
}

// Until this runs, connection() gives every thread own_; afterwards threads other than the creator
// go to threads_. The pointer is set without a lock, so call this before other threads use the
// store. The statements are kept for reopen_connection() as well.
void SqlAccountStore::set_session_statements(const QStringList &statements) {
    session_statements_ = statements;
    threads_ = std::make_unique<ThreadConnections>(connection_name_, sql_dialect(), statements);
}

// own_ is made on first use and again after reopen_connection() has dropped it, so a reference
// from here must not be kept across a failing exec().
book::Connection &SqlAccountStore::connection() {
    if (std::this_thread::get_id() == creator_ || !threads_) {
        if (!own_) own_ = adopt_in_autocommit(connection_name_, sql_dialect());
        return *own_;
    }
    return threads_->get();
}

book::StatementResult SqlAccountStore::exec(const QString &sql, const QVariantList &binds) {
    // Constraint failures arrive as IntegrityError, other failures as DatabaseError.
    book::Connection &c = connection();
    // A constraint failure says that the row was refused, not that the connection is bad, so the
    // connection is kept. After other failures the statement is not retried: the caller gets the
    // error, and a later call uses the reopened connection.
    try {
        return c.run(sql, binds);
    } catch (const core::IntegrityError &) {
        throw;
    } catch (const core::DatabaseError &) {
        // Inside a transaction the connection goes once it is rolled back.
        if (!c.in_transaction()) reopen_connection();
        throw;
    }
}

// Replaces just the calling thread's connection. For the creator's connection, failures are logged
// instead of thrown, so that the error which led here is the one the caller sees.
void SqlAccountStore::reopen_connection() {
    if (std::this_thread::get_id() != creator_ && threads_) {
        threads_->reopen();
        return;
    }
    if (!own_) return;
    own_->close();
    own_.reset();
    db_.close();
    if (!db_.open()) {
        log().error(QStringLiteral("Cannot reopen the account database: ") + db_.lastError().text());
        return;
    }
    try {
        // Uses run() directly: exec() would answer a failing statement by calling
        // reopen_connection() again, and so on while the failure lasts.
        for (const QString &statement : session_statements_) connection().run(statement);
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Cannot set up the reopened account database connection: ") + e.message());
    }
}

// Can run at every start. IF NOT EXISTS leaves existing tables as they are, so a column added to
// this text does not reach a database made earlier. users comes first because PostgreSQL refuses a
// reference to a table that does not exist.
void SqlAccountStore::create_schema() {
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS users ("
                       " user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " username TEXT NOT NULL, username_key TEXT NOT NULL UNIQUE,"
                       " email TEXT, password_hash TEXT,"
                       " all_books INTEGER NOT NULL DEFAULT 0, reader INTEGER NOT NULL DEFAULT 1,"
                       " study INTEGER NOT NULL DEFAULT 0, games_db INTEGER NOT NULL DEFAULT 0,"
                       " problems INTEGER NOT NULL DEFAULT 0, study_web INTEGER NOT NULL DEFAULT 0,"
                       " disabled INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS users_email_idx ON users (lower(email))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sessions ("
                       " token_hash TEXT PRIMARY KEY,"
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " device_name TEXT, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,"
                       " revoked INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS one_time_tokens ("
                       " token_hash TEXT PRIMARY KEY,"
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " purpose TEXT NOT NULL, expires_at INTEGER NOT NULL, used_at INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS book_grants ("
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " book_id INTEGER NOT NULL, PRIMARY KEY (user_id, book_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS subscriptions ("
                       " user_id INTEGER PRIMARY KEY REFERENCES users (user_id) ON DELETE CASCADE,"
                       " plan TEXT NOT NULL, expires_at INTEGER NOT NULL, max_loans INTEGER NOT NULL,"
                       " loan_days INTEGER NOT NULL, max_renewals INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS loans ("
                       " loan_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " book_id INTEGER NOT NULL, borrowed_at INTEGER NOT NULL, due_at INTEGER NOT NULL,"
                       " renewals INTEGER NOT NULL DEFAULT 0, returned_at INTEGER)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS loans_user_idx ON loans (user_id, returned_at)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS download_tickets ("
                       " ticket_hash TEXT PRIMARY KEY,"
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " book_id INTEGER NOT NULL, expires_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS problem_progress ("
                       " user_id INTEGER NOT NULL REFERENCES users (user_id) ON DELETE CASCADE,"
                       " book_id INTEGER NOT NULL, problem_key TEXT NOT NULL, status TEXT NOT NULL,"
                       " first_status TEXT, attempts INTEGER NOT NULL, at TEXT NOT NULL,"
                       " PRIMARY KEY (user_id, book_id, problem_key))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS limit_counters ("
                       " scope TEXT NOT NULL, counter_key TEXT NOT NULL, window_start INTEGER NOT NULL,"
                       " events INTEGER NOT NULL, blocked_until INTEGER NOT NULL, expires_at INTEGER NOT NULL,"
                       " PRIMARY KEY (scope, counter_key))"),
    };
    // Both databases can roll back table creation, so a failure part way leaves no half-made
    // schema.
    transaction([&] {
        for (QString s : statements) {
            // The longer phrase goes first: replacing INTEGER first would leave BIGINT PRIMARY KEY
            // AUTOINCREMENT, which the other pattern no longer matches and PostgreSQL rejects. As
            // written, loan_id becomes an identity column and "book_id INTEGER" becomes "book_id
            // BIGINT". PostgreSQL's INTEGER has 32 bits, too few for the qint64 ids and times.
            if (dialect_ == Dialect::Postgres)
                s.replace(QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"),
                          QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"))
                    .replace(QLatin1String("INTEGER"), QLatin1String("BIGINT"));
            exec(s);
        }
    });
}

// Brings stored keys in line with what username_key() gives now; keys that already match are
// skipped. Each UPDATE stands alone on purpose: within one PostgreSQL transaction, the first
// refused key would make the statements after it fail too.
void SqlAccountStore::rekey_usernames() {
    const auto users = exec(QStringLiteral("SELECT user_id, username, username_key FROM users")).rows;
    for (const QVariantList &u : users) {
        const QString key = username_key(u[1].toString());
        if (key == u[2].toString()) continue;
        try {
            exec(QStringLiteral("UPDATE users SET username_key = ? WHERE user_id = ?"), {key, u[0]});
        } catch (const core::IntegrityError &) {
            // Two stored names that are one name now: this one keeps its old key and stays
            // reachable by its own spelling; the administrator decides which account goes.
            log().warning(
                QStringLiteral("Account %1 has a name that another account's equals once normalised; left as it is")
                    .arg(u[0].toLongLong()));
        }
    }
}

// `sql` needs a RETURNING clause with the id as its first column; both dialects accept that, so no
// second query is needed.
qint64 SqlAccountStore::insert_returning_id(const QString &sql, const QVariantList &binds) {
    const book::StatementResult r = exec(sql, binds);
    if (r.rows.isEmpty()) throw core::DatabaseError(QStringLiteral("Account database error: no id returned"));
    return r.rows.front()[0].toLongLong();
}

// Runs `work` between BEGIN and COMMIT, and rolls back on any exception before passing it on.
// `work` may call methods that lock write_mutex_ again, so the mutex has to be recursive. It must
// also run its statements on this thread, because exec() picks the connection by thread.
void SqlAccountStore::transaction(const std::function<void()> &work) {
    std::lock_guard lock(write_mutex_);
    // A depth above 0 seen while holding the mutex means that this same thread began the
    // transaction. The call then joins it without a savepoint, so its changes stand or fall with
    // the outer call.
    if (transaction_depth_ > 0) {
        work();
        return;
    }
    // IMMEDIATE takes SQLite's write lock at once, so two writers never deadlock upgrading.
    exec(dialect_ == Dialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    // Set only once BEGIN has succeeded; otherwise a failed BEGIN would leave later calls running
    // their work with no transaction.
    transaction_depth_ = 1;
    try {
        work();
        exec(QStringLiteral("COMMIT"));
        transaction_depth_ = 0;
    } catch (...) {
        transaction_depth_ = 0;
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const core::Error &) {
            // The work's own failure is the one to report.
        }
        // Rethrows the work's exception to sort it by type. After a constraint failure the
        // connection is kept; after another database error it is replaced here, since exec()
        // leaves it alone inside a transaction. Other exceptions match neither handler and pass on
        // unchanged.
        try {
            throw;
        } catch (const core::IntegrityError &) {
            throw;
        } catch (const core::DatabaseError &) {
            reopen_connection();
            throw;
        }
    }
}

// The UNIQUE username_key refuses a taken name with an IntegrityError, so two simultaneous
// registrations cannot both succeed. The rights take their column defaults: reader on, the others
// off.
qint64 SqlAccountStore::create_user(const QString &username, const QString &email, const QString &password_hash,
                                    qint64 now) {
    std::lock_guard lock(write_mutex_);
    return insert_returning_id(
        QStringLiteral("INSERT INTO users (username, username_key, email, password_hash, created_at)"
                       " VALUES (?, ?, ?, ?, ?) RETURNING user_id"),
        {username, username_key(username), text_or_null(email), text_or_null(password_hash), now});
}

// `where` becomes part of the SQL text, so it must be fixed text with one placeholder; outside
// data goes in `value`. Emails are not unique, and the lowest user_id wins when several rows
// match.
std::optional<UserRecord> SqlAccountStore::find_user_where(const QString &where, const QVariant &value) {
    const auto rows = exec(QStringLiteral("SELECT ") + USER_COLUMNS + QStringLiteral(" FROM users WHERE ") + where +
                               QStringLiteral(" ORDER BY user_id LIMIT 1"),
                           {value})
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    return user_from(rows.front());
}

std::optional<UserRecord> SqlAccountStore::find_user(qint64 user_id) {
    return find_user_where(QStringLiteral("user_id = ?"), user_id);
}

std::optional<UserRecord> SqlAccountStore::find_user_by_name(const QString &username) {
    // The older keys have to be tried first. Say account 1 kept its old key and account 2 holds
    // the new one: starting with the new key would return account 2 for account 1's own spelling.
    const QString key = username_key(username);
    // A name stored by an older version keeps its old key while the new one is taken by another
    // account; its own spelling still finds it.
    for (const QString &older : older_username_keys(username))
        if (older != key)
            if (auto user = find_user_where(QStringLiteral("username_key = ?"), older)) return user;
    return find_user_where(QStringLiteral("username_key = ?"), key);
}

std::optional<UserRecord> SqlAccountStore::find_user_by_email(const QString &email) {
    if (email.isEmpty()) return std::nullopt;
    // lower(email) is the expression that users_email_idx is built on, so the search can use that
    // index.
    return find_user_where(QStringLiteral("lower(email) = lower(?)"), email);
}

void SqlAccountStore::set_password_hash(qint64 user_id, const QString &password_hash) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE user_id = ?"), {password_hash, user_id});
}

// Overwrites all seven flags, so start from a freshly read record when changing one. The name,
// email and password hash in `u` are ignored. Flags are bound as 0 or 1 because PostgreSQL does
// not take a boolean for a BIGINT column.
void SqlAccountStore::update_rights(const UserRecord &u) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("UPDATE users SET all_books = ?, reader = ?, study = ?, games_db = ?, problems = ?,"
                        " study_web = ?, disabled = ? WHERE user_id = ?"),
         {int(u.all_books), int(u.reader), int(u.study), int(u.games_db), int(u.problems), int(u.study_web),
          int(u.disabled), u.user_id});
}

void SqlAccountStore::add_session(const QString &token_hash, qint64 user_id, const QString &device_name, qint64 now,
                                  qint64 expires_at) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("INSERT INTO sessions (token_hash, user_id, device_name, created_at, expires_at)"
                        " VALUES (?, ?, ?, ?, ?)"),
         {token_hash, user_id, device_name, now, expires_at});
}

// With expires_at 1000, a session is found at 999 and no longer at 1000. Unknown, revoked and
// expired tokens give the same empty result.
std::optional<SessionRecord> SqlAccountStore::find_session(const QString &token_hash, qint64 now) {
    const auto q = exec(QStringLiteral("SELECT user_id, expires_at FROM sessions"
                                       " WHERE token_hash = ? AND revoked = 0 AND expires_at > ?"),
                        {token_hash, now});
    if (q.rows.isEmpty()) return std::nullopt;
    return SessionRecord{q.rows.front()[0].toLongLong(), q.rows.front()[1].toLongLong()};
}

bool SqlAccountStore::revoke_session(const QString &token_hash) {
    std::lock_guard lock(write_mutex_);
    // The revoked = 0 condition makes true mean that this call ended the session; repeating it
    // changes no row and gives false.
    const auto q = exec(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE token_hash = ? AND revoked = 0"),
                        {token_hash});
    return q.rows_affected > 0;
}

void SqlAccountStore::revoke_user_sessions(qint64 user_id) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ?"), {user_id});
}

void SqlAccountStore::withdraw_one_time_tokens(qint64 user_id, OneTimePurpose purpose) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("DELETE FROM one_time_tokens WHERE user_id = ? AND purpose = ? AND used_at IS NULL"),
         {user_id, QString::fromLatin1(purpose_name(purpose))});
}

void SqlAccountStore::add_one_time_token(const QString &token_hash, qint64 user_id, OneTimePurpose purpose,
                                         qint64 expires_at, bool withdraw_earlier) {
    // Withdrawing and inserting share a transaction, so a failed insert leaves the earlier tokens
    // usable.
    transaction([&] {
        if (withdraw_earlier) withdraw_one_time_tokens(user_id, purpose);
        exec(QStringLiteral("INSERT INTO one_time_tokens (token_hash, user_id, purpose, expires_at)"
                            " VALUES (?, ?, ?, ?)"),
             {token_hash, user_id, QString::fromLatin1(purpose_name(purpose)), expires_at});
    });
}

std::optional<qint64> SqlAccountStore::find_one_time_token(const QString &token_hash, OneTimePurpose purpose,
                                                           qint64 now) {
    const auto q = exec(QStringLiteral("SELECT user_id FROM one_time_tokens WHERE token_hash = ?"
                                       " AND purpose = ? AND used_at IS NULL AND expires_at > ?"),
                        {token_hash, QString::fromLatin1(purpose_name(purpose)), now});
    if (q.rows.isEmpty()) return std::nullopt;
    return q.rows.front()[0].toLongLong();
}

std::optional<qint64> SqlAccountStore::consume_one_time_token(const QString &token_hash, OneTimePurpose purpose,
                                                              qint64 now) {
    std::optional<qint64> user;
    // Lookup and marking both happen under write_mutex_, so when two threads bring the same token,
    // the second finds used_at set and gets nothing. If COMMIT fails, the exception leaves before
    // `user` is returned.
    transaction([&] {
        user = find_one_time_token(token_hash, purpose, now);
        if (!user) return;
        exec(QStringLiteral("UPDATE one_time_tokens SET used_at = ? WHERE token_hash = ?"), {now, token_hash});
    });
    return user;
}

void SqlAccountStore::grant_books(qint64 user_id, const std::set<qint64> &book_ids) {
    // All the books are granted or none. One granted before is passed over; a plain insert would
    // hit the primary key and undo the whole set.
    transaction([&] {
        for (const qint64 id : book_ids)
            exec(QStringLiteral("INSERT INTO book_grants (user_id, book_id) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                 {user_id, id});
    });
}

void SqlAccountStore::revoke_books(qint64 user_id, const std::set<qint64> &book_ids) {
    transaction([&] {
        for (const qint64 id : book_ids)
            exec(QStringLiteral("DELETE FROM book_grants WHERE user_id = ? AND book_id = ?"), {user_id, id});
    });
}

// Lists single grants only; the all_books flag of the user record is not reflected here.
std::set<qint64> SqlAccountStore::granted_books(qint64 user_id) {
    const auto q = exec(QStringLiteral("SELECT book_id FROM book_grants WHERE user_id = ?"), {user_id});
    std::set<qint64> out;
    for (const QVariantList &r : q.rows) out.insert(r[0].toLongLong());
    return out;
}

// user_id is the primary key, so a user has one subscription, and a new one replaces its fields
// without extending the old.
void SqlAccountStore::set_subscription(qint64 user_id, const Subscription &s) {
    exec(QStringLiteral("INSERT INTO subscriptions (user_id, plan, expires_at, max_loans, loan_days, max_renewals)"
                        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET plan = excluded.plan,"
                        " expires_at = excluded.expires_at, max_loans = excluded.max_loans,"
                        " loan_days = excluded.loan_days, max_renewals = excluded.max_renewals"),
         {user_id, s.plan, s.expires_at, s.max_loans, s.loan_days, s.max_renewals});
}

std::optional<Subscription> SqlAccountStore::subscription(qint64 user_id) {
    const auto q = exec(QStringLiteral("SELECT plan, expires_at, max_loans, loan_days, max_renewals"
                                       " FROM subscriptions WHERE user_id = ?"),
                        {user_id});
    if (q.rows.isEmpty()) return std::nullopt;
    const QVariantList &r = q.rows.front();
    return Subscription{r[0].toString(), r[1].toLongLong(), r[2].toInt(), r[3].toInt(), r[4].toInt()};
}

// A loan ends by itself: with due_at 1000 it is listed at 999 but not at 1000, even while
// returned_at is NULL. The soonest due comes first.
std::vector<Loan> SqlAccountStore::active_loans(qint64 user_id, qint64 now) {
    const auto q = exec(QStringLiteral("SELECT loan_id, user_id, book_id, borrowed_at, due_at, renewals FROM loans"
                                       " WHERE user_id = ? AND returned_at IS NULL AND due_at > ?"
                                       " ORDER BY due_at, loan_id"),
                        {user_id, now});
    std::vector<Loan> out;
    for (const QVariantList &r : q.rows) out.push_back(loan_from(r));
    return out;
}

// The plan's limits are not looked at here; a caller that counts loans first needs the count and
// this call in one transaction().
Loan SqlAccountStore::create_loan(qint64 user_id, qint64 book_id, qint64 now, qint64 due_at) {
    std::lock_guard lock(write_mutex_);
    const qint64 id = insert_returning_id(
        QStringLiteral(
            "INSERT INTO loans (user_id, book_id, borrowed_at, due_at) VALUES (?, ?, ?, ?) RETURNING loan_id"),
        {user_id, book_id, now, due_at});
    return Loan{id, user_id, book_id, now, due_at, 0};
}

// Takes the new values, not increments. An unknown loan_id changes nothing and raises no error.
void SqlAccountStore::update_loan(qint64 loan_id, qint64 due_at, int renewals) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("UPDATE loans SET due_at = ?, renewals = ? WHERE loan_id = ?"), {due_at, renewals, loan_id});
}

// The row is kept; setting returned_at is what drops it from active_loans() before it is due.
void SqlAccountStore::end_loan(qint64 loan_id, qint64 now) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("UPDATE loans SET returned_at = ? WHERE loan_id = ?"), {now, loan_id});
}

void SqlAccountStore::add_download_ticket(const QString &ticket_hash, const DownloadTicket &t) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("INSERT INTO download_tickets (ticket_hash, user_id, book_id, expires_at) VALUES (?, ?, ?, ?)"),
         {ticket_hash, t.user_id, t.book_id, t.expires_at});
}

// Finding a ticket does not use it up: it is found again until expires_at.
std::optional<DownloadTicket> SqlAccountStore::find_download_ticket(const QString &ticket_hash, qint64 now) {
    const auto q = exec(QStringLiteral("SELECT user_id, book_id, expires_at FROM download_tickets"
                                       " WHERE ticket_hash = ? AND expires_at > ?"),
                        {ticket_hash, now});
    if (q.rows.isEmpty()) return std::nullopt;
    const QVariantList &r = q.rows.front();
    return DownloadTicket{r[0].toLongLong(), r[1].toLongLong(), r[2].toLongLong()};
}

std::vector<ProgressItem> SqlAccountStore::progress(qint64 user_id) {
    const auto q = exec(QStringLiteral("SELECT book_id, problem_key, status, first_status, attempts, at"
                                       " FROM problem_progress WHERE user_id = ? ORDER BY book_id, problem_key"),
                        {user_id});
    std::vector<ProgressItem> out;
    for (const QVariantList &r : q.rows) out.push_back(progress_from(r));
    return out;
}

// The stored row is overwritten, not merged, so the caller must pass the first status and attempts
// it wants kept. An unset `first` is written as NULL, which progress_from() reads back as unset.
void SqlAccountStore::put_progress(qint64 user_id, const ProgressItem &p) {
    exec(QStringLiteral(
             "INSERT INTO problem_progress (user_id, book_id, problem_key, status, first_status, attempts, at)"
             " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, book_id, problem_key) DO UPDATE SET"
             " status = excluded.status, first_status = excluded.first_status,"
             " attempts = excluded.attempts, at = excluded.at"),
         {user_id, p.book_id, p.key, p.status, p.first ? QVariant(*p.first) : QVariant(QMetaType(QMetaType::QString)),
          p.attempts, p.at});
}

std::optional<ProgressItem> SqlAccountStore::find_progress(qint64 user_id, qint64 book_id, const QString &key) {
    const auto q = exec(QStringLiteral("SELECT book_id, problem_key, status, first_status, attempts, at"
                                       " FROM problem_progress WHERE user_id = ? AND book_id = ? AND problem_key = ?"),
                        {user_id, book_id, key});
    if (q.rows.isEmpty()) return std::nullopt;
    return progress_from(q.rows.front());
}

// Leaves out expired counters even before purge_expired() has deleted them. LimitCounter is filled
// by position, so the column order matters.
std::vector<std::pair<QString, LimitCounter>> SqlAccountStore::limit_counters(const QString &scope, qint64 now) {
    const auto q = exec(QStringLiteral("SELECT counter_key, window_start, events, blocked_until, expires_at"
                                       " FROM limit_counters WHERE scope = ? AND expires_at > ?"),
                        {scope, now});
    std::vector<std::pair<QString, LimitCounter>> out;
    for (const QVariantList &r : q.rows)
        out.emplace_back(r[0].toString(),
                         LimitCounter{r[1].toLongLong(), r[2].toInt(), r[3].toLongLong(), r[4].toLongLong()});
    return out;
}

// Writes the counter's whole state, so saving the same one twice does not count an event twice.
void SqlAccountStore::put_limit_counter(const QString &scope, const QString &key, const LimitCounter &c) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("INSERT INTO limit_counters (scope, counter_key, window_start, events, blocked_until,"
                        " expires_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (scope, counter_key) DO UPDATE SET"
                        " window_start = excluded.window_start, events = excluded.events,"
                        " blocked_until = excluded.blocked_until, expires_at = excluded.expires_at"),
         {scope, key, c.window_start, c.count, c.blocked_until, c.expires_at});
}

void SqlAccountStore::delete_limit_counter(const QString &scope, const QString &key) {
    std::lock_guard lock(write_mutex_);
    exec(QStringLiteral("DELETE FROM limit_counters WHERE scope = ? AND counter_key = ?"), {scope, key});
}

// Deletes what the lookups already refuse: they ask for expires_at > now, this takes expires_at <=
// now, plus revoked sessions and used tokens. How often it runs therefore affects table size, not
// answers. Loans and subscriptions are kept past their end.
void SqlAccountStore::purge_expired(qint64 now) {
    transaction([&] {
        exec(QStringLiteral("DELETE FROM limit_counters WHERE expires_at <= ?"), {now});
        exec(QStringLiteral("DELETE FROM sessions WHERE expires_at <= ? OR revoked = 1"), {now});
        exec(QStringLiteral("DELETE FROM download_tickets WHERE expires_at <= ?"), {now});
        exec(QStringLiteral("DELETE FROM one_time_tokens WHERE expires_at <= ? OR used_at IS NOT NULL"), {now});
    });
}

} // namespace eklo::server
