#pragma once
// How named solvers work through corner problems: solvers, their sessions, every problem tackled
// in a session (an action) and every attempt at it, with each session's statistics kept up to
// date as actions are finished. The tables live in the corner problem database's SQLite file.
// Times are whole seconds since the Unix epoch.
#include "eklo_book/db/connection.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::problems::corner {

// Creates the four tables and five indexes where missing and moves an old-shaped "Attempts" table
// aside (renamed, its known columns copied); commits. A failing move is undone whole and ignored.
void ensure_solver_schema(book::Connection &connection);

class SolverDB {
public:
    using Clock = std::function<qint64()>; // seconds since the epoch; the system clock when empty

    // One of the two is needed (ValueError "Need either path or conn"); a given connection is
    // used and never closed.
    explicit SolverDB(const QString &path, Clock clock = {});
    explicit SolverDB(book::ConnectionPtr connection, Clock clock = {});
    ~SolverDB();
    SolverDB(const SolverDB &) = delete;
    SolverDB &operator=(const SolverDB &) = delete;

    QString create_solver(const QString &cod_solver, const QString &name, const QString &rank = {},
                          const QString &country = {}, const QVariantMap &user_meta = {}, bool active = true);
    // (Cod_Solver, Name, Rank, Country, Active) by name.
    QList<QVariantList> list_solvers() const;
    qint64 start_session(const QString &cod_solver, const QStringList &tags = {}, const QString &notes = {});
    void end_session(qint64 n_session);
    // A start time of 0 is now. The code is "ACT", the start's local date and a day's number.
    QString start_action(const QString &cod_solver, qint64 n_session, qint64 cod_prob, qint64 start = 0);
    // Start 0 is now; finish 0 is the start. KeyError "Unknown action: <code>".
    int add_attempt(const QString &cod_action, const QString &sequence, qint64 start = 0, qint64 finish = 0);
    // Finish 0 is now. KeyError "Action not found: <code>".
    void finalize_action(const QString &cod_action, bool solved, qint64 finish = 0);
    // (Cod_Action, Cod_Prob, Prob_Start, Prob_Finish, Spent_Time, Solved, Num_Attempts) by start.
    QList<QVariantList> list_actions_for_session(qint64 n_session) const;
    // (N_Attempt, Sequence, Attempt_Start, Attempt_Finish, Spent_Time) by number.
    QList<QVariantList> list_attempts(const QString &cod_action) const;
    void close();

private:
    qint64 now() const;
    void update_session_stats(qint64 n_session);

    book::ConnectionPtr connection_;
    bool owned_ = false;
    Clock clock_;
};

} // namespace eklo::problems::corner
