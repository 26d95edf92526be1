/*
 * Keeps a record of solving work in SQLite, with all reads and writes going through one
 * connection. The usual order is create_solver, start_session, start_action, add_attempt as often
 * as needed, finalize_action and end_session. Codes and numbers returned by the earlier calls are
 * the keys for the later ones. Session totals are not counted up step by step but recomputed from
 * the finished actions. Methods that write rows take an Immediate transaction before reading
 * anything their writes depend on, so numbering and totals hold with several writers.
 */
#include "eklo_problems/corner_db/solvers_base.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace eklo::problems::corner {

namespace {

// Must name the same columns as CREATE_ATTEMPTS. If the two drifted apart, each call of
// ensure_solver_schema would see a mismatch and move the table aside again.
const QStringList ATTEMPT_COLUMNS{"Cod_Action",    "N_Attempt",      "Sequence",
                                  "Attempt_Start", "Attempt_Finish", "Spent_Time"};

// Run twice during a migration: once for a database without the table, and again after the old
// table has been renamed out of the way.
const char *CREATE_ATTEMPTS = "CREATE TABLE IF NOT EXISTS Attempts (Cod_Action TEXT REFERENCES Actions(Cod_Action), "
                              "N_Attempt INT, Sequence TEXT, Attempt_Start INT, Attempt_Finish INT, Spent_Time INT, "
                              "PRIMARY KEY (Cod_Action, N_Attempt))";

QStringList columns_of(book::Connection &c, const QString &table) {
    QStringList names;
    // Field 1 of a table_info row is the column name. The table name is joined into the statement
    // as text, so it must be a fixed identifier like the one passed below. An unknown table gives
    // an empty list.
    for (const QVariantList &r : c.run("PRAGMA table_info(" + table + ")").rows) names << r[1].toString();
    return names;
}

// Tells null from empty: a default-constructed QString is stored as NULL, while an empty but
// non-null one is stored as empty text.
QVariant nullable(const QString &text) { return text.isNull() ? QVariant() : QVariant(text); }

} // namespace

void ensure_solver_schema(book::Connection &c) {
    book::Transaction tx(c);
    c.run("CREATE TABLE IF NOT EXISTS Solvers (Cod_Solver TEXT PRIMARY KEY, Name TEXT NOT NULL, Rank TEXT, "
          "Country TEXT, UserMeta TEXT, Active INTEGER DEFAULT 1, Created_At INT, Updated_At INT)");
    c.run("CREATE TABLE IF NOT EXISTS Sessions (N_Session INTEGER PRIMARY KEY AUTOINCREMENT, "
          "Cod_Solver TEXT REFERENCES Solvers(Cod_Solver), Session_Start INT, Session_End INT, Total_Problems INT, "
          "Solved_Problems INT, Failed_Problems INT, Avg_Time INT, Tags TEXT, Notes TEXT, Created_At INT, "
          "Updated_At INT)");
    // Corner_Prob is not created here. SQLite accepts a reference to a table that does not exist
    // yet when it creates this one.
    c.run("CREATE TABLE IF NOT EXISTS Actions (Cod_Action TEXT PRIMARY KEY, Cod_Solver TEXT REFERENCES "
          "Solvers(Cod_Solver), N_Session INT REFERENCES Sessions(N_Session), Cod_Prob INT REFERENCES "
          "Corner_Prob(Num_Prob), Prob_Start INT, Prob_Finish INT, Spent_Time INT, Solved INT, Num_Attempts INT, "
          "Created_At INT, Updated_At INT)");
    c.run(CREATE_ATTEMPTS);
    // Read after the CREATE, so a fresh database already has the expected columns and skips the
    // move.
    const QStringList present = columns_of(c, "Attempts");
    // Compared as sets, so column order does not matter, but one missing or extra column is enough
    // to start the move. Types and keys are not compared.
    if (QSet<QString>(present.begin(), present.end()) !=
        QSet<QString>(ATTEMPT_COLUMNS.begin(), ATTEMPT_COLUMNS.end())) {
        // All of the move or none of it: a failure halfway must not leave the live table missing.
        try {
            // Declared inside the try block, so it is unwound before the handler runs. The handler
            // then drops the error and the rest of the schema work goes on with the old table.
            book::Savepoint move(c, "attempts_migration");
            // The time in seconds keeps this name apart from tables set aside on earlier
            // occasions.
            const QString legacy = "Attempts_legacy_" + QString::number(QDateTime::currentSecsSinceEpoch());
            c.run("ALTER TABLE Attempts RENAME TO " + legacy);
            c.run(CREATE_ATTEMPTS);
            // The same list serves INSERT and SELECT, so values land in their own columns. An old
            // table with Cod_Action, N_Attempt and one unknown column has the first two copied.
            // The other four expected columns become NULL, and the unknown one remains only in the
            // renamed table.
            QStringList shared;
            for (const QString &column : ATTEMPT_COLUMNS)
                if (present.contains(column)) shared << column;
            if (!shared.isEmpty())
                c.run("INSERT INTO Attempts (" + shared.join(", ") + ") SELECT " + shared.join(", ") + " FROM " +
                      legacy);
        } catch (const core::Error &) {
        }
    }
    c.run("CREATE INDEX IF NOT EXISTS idx_sessions_solver ON Sessions(Cod_Solver)");
    c.run("CREATE INDEX IF NOT EXISTS idx_actions_session ON Actions(N_Session)");
    c.run("CREATE INDEX IF NOT EXISTS idx_actions_solver ON Actions(Cod_Solver)");
    c.run("CREATE INDEX IF NOT EXISTS idx_actions_prob ON Actions(Cod_Prob)");
    c.run("CREATE INDEX IF NOT EXISTS idx_attempts_action ON Attempts(Cod_Action)");
}

// A connection opened here is owned, so close() really closes it.
SolverDB::SolverDB(const QString &path, Clock clock) : clock_(std::move(clock)) {
    if (path.isEmpty()) throw core::ValueError("Need either path or conn");
    book::SqliteOpenOptions options;
    options.create = true;
    connection_ = book::Connection::open_sqlite(path, options);
    owned_ = true;
    // Has to run before ensure_solver_schema opens its transaction, because SQLite cannot switch
    // to WAL inside one.
    connection_->run("PRAGMA journal_mode = WAL");
    ensure_solver_schema(*connection_);
}

// owned_ stays false, so close() and the destructor leave the caller's connection open. Its
// journal mode is not touched either.
SolverDB::SolverDB(book::ConnectionPtr connection, Clock clock)
    : connection_(std::move(connection)), clock_(std::move(clock)) {
    if (!connection_) throw core::ValueError("Need either path or conn");
    ensure_solver_schema(*connection_);
}

SolverDB::~SolverDB() { close(); }

qint64 SolverDB::now() const { return clock_ ? clock_() : QDateTime::currentSecsSinceEpoch(); }

// Also serves as the update of an existing solver. OR REPLACE swaps the whole row, so a rank,
// country or meta left out on a second call becomes NULL rather than keeping its old value.
QString SolverDB::create_solver(const QString &cod_solver, const QString &name, const QString &rank,
                                const QString &country, const QVariantMap &user_meta, bool active) {
    const qint64 t = now();
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    const auto existing = connection_->run("SELECT Created_At FROM Solvers WHERE Cod_Solver = ?", {cod_solver}).rows;
    // Carried over by hand because the replaced row would lose it. A solver created at 100 and
    // saved again at 500 has Created_At 100 and Updated_At 500.
    const QVariant created = existing.isEmpty() || existing[0][0].isNull() ? QVariant(t) : existing[0][0];
    const QVariant meta = user_meta.isEmpty()
                              ? QVariant()
                              : QVariant(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(user_meta))
                                                               .toJson(QJsonDocument::Compact)));
    connection_->run("INSERT OR REPLACE INTO Solvers (Cod_Solver, Name, Rank, Country, UserMeta, Active, Created_At, "
                     "Updated_At) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {cod_solver, name, nullable(rank), nullable(country), meta, active ? 1 : 0, created, t});
    return cod_solver;
}

// Inactive solvers are listed too, with Active there for the caller to filter on. The default
// SQLite collation sorts upper-case ASCII letters before lower-case ones.
QList<QVariantList> SolverDB::list_solvers() const {
    return connection_->run("SELECT Cod_Solver, Name, Rank, Country, Active FROM Solvers ORDER BY Name").rows;
}

qint64 SolverDB::start_session(const QString &cod_solver, const QStringList &tags, const QString &notes) {
    const qint64 t = now();
    const QVariant tag_text = tags.isEmpty()
                                  ? QVariant()
                                  : QVariant(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags))
                                                                   .toJson(QJsonDocument::Compact)));
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    connection_->run("INSERT INTO Sessions (Cod_Solver, Session_Start, Session_End, Total_Problems, Solved_Problems, "
                     "Failed_Problems, Avg_Time, Tags, Notes, Created_At, Updated_At) "
                     "VALUES (?, ?, NULL, 0, 0, 0, NULL, ?, ?, ?, ?)",
                     {cod_solver, t, tag_text, nullable(notes), t, t});
    // The row id belongs to this connection, and asking inside the same transaction ties it to the
    // insert just made.
    return connection_->run("SELECT last_insert_rowid()").rows[0][0].toLongLong();
}

// Opens no transaction of its own; both callers already hold one. A set Spent_Time marks an action
// as finished, so open actions count neither as solved nor as failed. Three finished actions of
// 30, 45 and 50 seconds, two of them solved, give total 3, solved 2, failed 1 and average 41 (125
// / 3, rounded down).
void SolverDB::update_session_stats(qint64 n_session) {
    const QVariantList stats =
        connection_
            ->run("SELECT count(*), coalesce(sum(CASE WHEN Solved != 0 THEN 1 ELSE 0 END), 0), sum(Spent_Time) "
                  "FROM Actions WHERE N_Session = ? AND Spent_Time IS NOT NULL",
                  {n_session})
            .rows[0];
    const qint64 total = stats[0].toLongLong(), solved = stats[1].toLongLong();
    // With no finished action the average is NULL, which also avoids a division by zero.
    const QVariant avg = total == 0 ? QVariant() : QVariant(stats[2].toLongLong() / total);
    connection_->run("UPDATE Sessions SET Total_Problems = ?, Solved_Problems = ?, Failed_Problems = ?, Avg_Time = ?, "
                     "Updated_At = ? WHERE N_Session = ?",
                     {total, solved, total - solved, avg, now(), n_session});
}

// An unknown session number raises no error, since the updates simply match no row. Ending a
// session again moves its end to the later time.
void SolverDB::end_session(qint64 n_session) {
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    update_session_stats(n_session);
    const qint64 t = now();
    connection_->run("UPDATE Sessions SET Session_End = ?, Updated_At = ? WHERE N_Session = ?", {t, t, n_session});
}

// The date in the code comes from the start time, not from the moment of the call. A given start
// also fills Created_At and Updated_At.
QString SolverDB::start_action(const QString &cod_solver, qint64 n_session, qint64 cod_prob, qint64 start) {
    const qint64 t = start != 0 ? start : now();
    const QString prefix = "ACT" + QDateTime::fromSecsSinceEpoch(t).toString("yyyyMMdd") + u'_';
    // Counted and inserted under the write lock, so two writers never take the same number.
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    // 12 is the length of the prefix: "ACT", eight date digits and the underscore. The next number
    // is the count plus one, which relies on the day's rows staying in the table.
    const qint64 count = connection_->run("SELECT count(*) FROM Actions WHERE substr(Cod_Action, 1, 12) = ?", {prefix})
                             .rows[0][0]
                             .toLongLong();
    // The first action on 31 January 2024 becomes ACT20240131_00001. Five digits is a minimum
    // width, so number 100000 simply makes the code longer.
    const QString code = prefix + QStringLiteral("%1").arg(count + 1, 5, 10, QChar(u'0'));
    connection_->run("INSERT INTO Actions (Cod_Action, Cod_Solver, N_Session, Cod_Prob, Prob_Start, Prob_Finish, "
                     "Spent_Time, Solved, Num_Attempts, Created_At, Updated_At) "
                     "VALUES (?, ?, ?, ?, ?, NULL, NULL, 0, 0, ?, ?)",
                     {code, cod_solver, n_session, cod_prob, t, t, t});
    return code;
}

int SolverDB::add_attempt(const QString &cod_action, const QString &sequence, qint64 start, qint64 finish) {
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    // Checked explicitly so that an unknown code gives a clear error before anything is written.
    if (connection_->run("SELECT 1 FROM Actions WHERE Cod_Action = ?", {cod_action}).rows.isEmpty())
        throw core::KeyError("Unknown action: " + cod_action);
    const int number = connection_
                           ->run("SELECT coalesce(max(N_Attempt), 0) FROM Attempts WHERE Cod_Action = ?", {cod_action})
                           .rows[0][0]
                           .toInt() +
                       1;
    const qint64 begin = start != 0 ? start : now();
    const qint64 end = finish != 0 ? finish : begin;
    // A finish before the start is stored as given, but the time spent is held at 0: start 1000
    // and finish 990 give 0 seconds.
    connection_->run("INSERT INTO Attempts (Cod_Action, N_Attempt, Sequence, Attempt_Start, Attempt_Finish, "
                     "Spent_Time) VALUES (?, ?, ?, ?, ?, ?)",
                     {cod_action, number, sequence, begin, end, std::max<qint64>(0, end - begin)});
    connection_->run("UPDATE Actions SET Num_Attempts = ?, Updated_At = ? WHERE Cod_Action = ?",
                     {number, now(), cod_action});
    return number;
}

// May be called again for the same action: the row is overwritten and the session recomputed, so
// nothing is counted twice.
void SolverDB::finalize_action(const QString &cod_action, bool solved, qint64 finish) {
    const qint64 end = finish != 0 ? finish : now();
    book::Transaction tx(*connection_, book::TransactionLock::Immediate);
    const auto found = connection_->run("SELECT Prob_Start, N_Session FROM Actions WHERE Cod_Action = ?", {cod_action})
                           .rows;
    if (found.isEmpty()) throw core::KeyError("Action not found: " + cod_action);
    // Without a stored start the action counts as taking 0 seconds. It still gets a non-NULL
    // Spent_Time and so enters the totals.
    const qint64 begin = found[0][0].isNull() ? end : found[0][0].toLongLong();
    const qint64 attempts =
        connection_->run("SELECT count(*) FROM Attempts WHERE Cod_Action = ?", {cod_action}).rows[0][0].toLongLong();
    connection_->run("UPDATE Actions SET Prob_Finish = ?, Spent_Time = ?, Solved = ?, Num_Attempts = ?, "
                     "Updated_At = ? WHERE Cod_Action = ?",
                     {end, std::max<qint64>(0, end - begin), solved ? 1 : 0, attempts, end, cod_action});
    // Must follow the UPDATE above, because the statistics pick up this action only once its
    // Spent_Time is set.
    if (!found[0][1].isNull()) update_session_stats(found[0][1].toLongLong());
}

// Includes unfinished actions, whose Prob_Finish and Spent_Time are NULL.
QList<QVariantList> SolverDB::list_actions_for_session(qint64 n_session) const {
    return connection_
        ->run("SELECT Cod_Action, Cod_Prob, Prob_Start, Prob_Finish, Spent_Time, Solved, Num_Attempts FROM Actions "
              "WHERE N_Session = ? ORDER BY Prob_Start",
              {n_session})
        .rows;
}

QList<QVariantList> SolverDB::list_attempts(const QString &cod_action) const {
    return connection_
        ->run("SELECT N_Attempt, Sequence, Attempt_Start, Attempt_Finish, Spent_Time FROM Attempts "
              "WHERE Cod_Action = ? ORDER BY N_Attempt",
              {cod_action})
        .rows;
}

// Safe to repeat: the reset pointer makes a second call, such as the destructor's, return at once.
// After an owned connection is closed the other methods must not be used, as they dereference that
// pointer. Errors are swallowed because the destructor must not throw.
void SolverDB::close() {
    if (!owned_ || !connection_) return;
    try {
        connection_->close();
    } catch (const core::Error &) {
    }
    connection_.reset();
}

} // namespace eklo::problems::corner
