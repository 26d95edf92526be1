/*
 * Checks the record of solving work: solvers, their sessions, the actions on single problems and
 * the attempts within an action. Work flows downwards through these levels, and finishing an
 * action feeds the session's statistics. A clock supplied by the test makes default times
 * predictable, while explicit times test the arithmetic. Results are often read over a separate
 * connection, so they show what was committed to the file and not what an object holds in memory.
 */
#include "eklo_problems/corner_db/solvers_base.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::corner;
using eklo::book::Connection;

namespace {

// Action codes carry the local calendar day, so times are built in the local zone. Noon leaves
// room for the offsets of some minutes used below without crossing midnight.
qint64 local_time(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0)).toSecsSinceEpoch();
}

QStringList cells(const QList<QVariantList> &rows) {
    QStringList out;
    for (const QVariantList &row : rows) {
        QStringList parts;
        for (const QVariant &v : row) parts << (v.isNull() ? QStringLiteral("null") : v.toString());
        out << parts.join(u'|');
    }
    return out;
}

struct Solvers : ::testing::Test {
    QTemporaryDir dir;
    qint64 clock = 1000;
    QString path() const { return dir.filePath("corner.db"); }
    SolverDB open() {
        // The clock is captured through the fixture, so a test can assign a new value after
        // opening and the store sees it at once. The store must not outlive the fixture.
        return SolverDB(path(), [this] { return clock; });
    }
    QStringList query(const QString &sql) {
        // A fresh connection sees committed data, so a write left in an open transaction would
        // make these checks fail.
        auto c = Connection::open_sqlite(path());
        return cells(c->run(sql).rows);
    }
};

TEST_F(Solvers, SchemaIsCreatedOnceWithItsIndexes) {
    { SolverDB db = open(); }
    const QString objects = "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name";
    const QStringList first = query(objects);
    // Five indexes and four tables. The second opening must yield the same list, which also shows
    // that no table was moved aside without need.
    EXPECT_EQ(first, (QStringList{"index|idx_actions_prob", "index|idx_actions_session", "index|idx_actions_solver",
                                  "index|idx_attempts_action", "index|idx_sessions_solver", "table|Actions",
                                  "table|Attempts", "table|Sessions", "table|Solvers"}));
    { SolverDB db = open(); }
    EXPECT_EQ(query(objects), first);
    // An empty path and a null connection are both refused in the constructor, before there is
    // anything to work on.
    EXPECT_THROW(SolverDB{QString()}, eklo::core::ValueError);
    EXPECT_THROW(SolverDB{eklo::book::ConnectionPtr()}, eklo::core::ValueError);
}

TEST_F(Solvers, OldAttemptsTableIsMovedAsideWithItsKnownColumns) {
    {
        eklo::book::SqliteOpenOptions options;
        options.create = true;
        auto c = Connection::open_sqlite(path(), options);
        // Three of these columns exist in the new table and Old_Note does not. The rows below keep
        // the three shared values and get NULL in the three columns that the old table lacked.
        c->run("CREATE TABLE Attempts (Cod_Action TEXT, N_Attempt INT, Sequence TEXT, Old_Note TEXT)");
        c->run("INSERT INTO Attempts VALUES ('ACT1', 1, ';B[aa]', 'x'), ('ACT1', 2, ';B[bb]', 'y')");
        c->commit();
    }
    SolverDB db = open();
    EXPECT_EQ(query("SELECT * FROM Attempts ORDER BY N_Attempt"),
              (QStringList{"ACT1|1|;B[aa]|null|null|null", "ACT1|2|;B[bb]|null|null|null"}));
    const QStringList legacy = query("SELECT name FROM sqlite_master WHERE name LIKE 'Attempts_legacy_%'");
    ASSERT_EQ(legacy.size(), 1);
    // The old table is renamed with a numeric suffix rather than dropped, so Old_Note can still be
    // read there.
    EXPECT_TRUE(QRegularExpression("^Attempts_legacy_\\d+$").match(legacy[0]).hasMatch()) << legacy[0].toStdString();
}

TEST_F(Solvers, AFailedMoveLeavesTheOldAttemptsTableInPlace) {
    {
        eklo::book::SqliteOpenOptions options;
        options.create = true;
        auto c = Connection::open_sqlite(path(), options);
        // Repeated keys cannot be copied into the new table: the move fails halfway.
        c->run("CREATE TABLE Attempts (Cod_Action TEXT, N_Attempt INT, Extra TEXT)");
        c->run("INSERT INTO Attempts VALUES ('ACT1', 1, 'a'), ('ACT1', 1, 'b')");
        c->commit();
    }
    { SolverDB db = open(); }
    // The failed copy is undone as a whole: both rows are back under the old name and no renamed
    // table remains. Opening does not throw, and the index is still created on the old table.
    EXPECT_EQ(query("SELECT * FROM Attempts ORDER BY Extra"), (QStringList{"ACT1|1|a", "ACT1|1|b"}));
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name LIKE 'Attempts_legacy_%'"), QStringList{"0"});
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name = 'idx_attempts_action'"), QStringList{"1"});
}

TEST_F(Solvers, SolverIsReplacedKeepingItsCreationTime) {
    SolverDB db = open();
    db.create_solver("s1", "Zed", "3d", "UA", {{"club", "Kyiv"}});
    clock = 2000;
    // Saving an existing code replaces the entry instead of merging it: the values left out here
    // become NULL. The creation time of 1000 stays and the update time becomes 2000.
    db.create_solver("s1", "Ann", {}, {}, {}, false);
    db.create_solver("s2", "Bob");
    EXPECT_EQ(cells(db.list_solvers()), (QStringList{"s1|Ann|null|null|0", "s2|Bob|null|null|1"}));
    EXPECT_EQ(query("SELECT Cod_Solver, UserMeta, Created_At, Updated_At FROM Solvers ORDER BY Cod_Solver"),
              (QStringList{"s1|null|1000|2000", "s2|null|2000|2000"}));
    db.create_solver("s3", "Cy", {}, {}, {{"club", "Kyiv"}});
    // This JSON has no blanks after separators, unlike the tags and extra data of the problem
    // table.
    EXPECT_EQ(query("SELECT UserMeta FROM Solvers WHERE Cod_Solver = 's3'"), QStringList{"{\"club\":\"Kyiv\"}"});
}

TEST_F(Solvers, SessionStatisticsCountFinishedActionsOnly) {
    SolverDB db = open();
    db.create_solver("s1", "Ann");
    const qint64 session = db.start_session("s1", {"warm-up", "life and death"}, "evening");
    const qint64 t0 = local_time(2024, 3, 15);
    // Times spent of 30, 45 and 50 seconds add up to 125; divided by 3 that is 41.67, stored as
    // 41.
    const QList<std::pair<qint64, bool>> finished{{30, true}, {45, false}, {50, true}};
    QStringList codes;
    for (qsizetype i = 0; i < finished.size(); ++i) {
        const qint64 start = t0 + 100 * i;
        codes << db.start_action("s1", session, 7 + i, start);
        db.finalize_action(codes.last(), finished[i].second, start + finished[i].first);
    }
    // The open action takes a code but does not enter the statistics, so the total stays 3 with
    // four actions started.
    codes << db.start_action("s1", session, 99, t0 + 900); // never finished
    EXPECT_EQ(codes, (QStringList{"ACT20240315_00001", "ACT20240315_00002", "ACT20240315_00003", "ACT20240315_00004"}));
    // The figures are already there before end_session, because finishing an action updates them.
    // The end time is still NULL.
    EXPECT_EQ(query("SELECT Total_Problems, Solved_Problems, Failed_Problems, Avg_Time, Session_End, Tags, Notes "
                    "FROM Sessions"),
              QStringList{"3|2|1|41|null|[\"warm-up\",\"life and death\"]|evening"});
    clock = 5000;
    db.end_session(session);
    EXPECT_EQ(query("SELECT Session_End, Updated_At FROM Sessions"), QStringList{"5000|5000"});
    EXPECT_EQ(cells(db.list_actions_for_session(session)).first(),
              QString("ACT20240315_00001|7|%1|%2|30|1|0").arg(t0).arg(t0 + 30));

    // The first action of the next day starts again at 1; a finish before the start spends 0.
    const QString next_day = db.start_action("s1", session, 8, local_time(2024, 3, 16));
    // The counter belongs to the day in the code, so 00001 is unique together with its date, not
    // by itself.
    EXPECT_EQ(next_day, "ACT20240316_00001");
    db.finalize_action(next_day, false, local_time(2024, 3, 16) - 10);
    EXPECT_EQ(query("SELECT Spent_Time FROM Actions WHERE Cod_Action = 'ACT20240316_00001'"), QStringList{"0"});
    const qint64 empty = db.start_session("s1");
    db.end_session(empty);
    // With no finished action there is no average: the column is NULL, not 0, and readers must
    // allow for that.
    EXPECT_EQ(query(QString("SELECT Total_Problems, Avg_Time, Tags FROM Sessions WHERE N_Session = %1").arg(empty)),
              QStringList{"0|null|null"});
}

TEST_F(Solvers, AttemptsAreNumberedAndCountedWhenTheActionFinishes) {
    SolverDB db = open();
    db.create_solver("s1", "Ann");
    const qint64 session = db.start_session("s1");
    const QString code = db.start_action("s1", session, 1, 500);
    // The missing times are both taken from the clock, which stands at 1000.
    EXPECT_EQ(db.add_attempt(code, ";B[aa]"), 1); // no times: start and finish now, nothing spent
    EXPECT_EQ(db.add_attempt(code, ";B[bb];W[cc]", 600, 640), 2);
    EXPECT_EQ(db.add_attempt(code, ";B[dd]", 700, 650), 3); // a finish before the start spends 0
    EXPECT_EQ(cells(db.list_attempts(code)),
              (QStringList{"1|;B[aa]|1000|1000|0", "2|;B[bb];W[cc]|600|640|40", "3|;B[dd]|700|650|0"}));
    // The count is already 3 while the action is still open, so it does not depend on
    // finalize_action.
    EXPECT_EQ(query("SELECT Num_Attempts FROM Actions"), QStringList{"3"});
    db.finalize_action(code, true, 800);
    // The 300 seconds run from the action's own start at 500 to its finish at 800. They are not
    // the sum of the attempts, which is 40.
    EXPECT_EQ(cells(db.list_actions_for_session(session)), QStringList{code + "|1|500|800|300|1|3"});

    // Both calls must throw KeyError for an unknown code. A call that returns is recorded as a
    // failure, and another kind of exception escapes the handler and fails the test too.
    for (const auto &call : {std::function<void()>([&] { db.add_attempt("ACT0", ";B[aa]"); }),
                             std::function<void()>([&] { db.finalize_action("ACT0", true); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const eklo::core::KeyError &e) {
            EXPECT_TRUE(e.message() == "Unknown action: ACT0" || e.message() == "Action not found: ACT0")
                << e.message().toStdString();
        }
    }
}

TEST_F(Solvers, TwoWritersOnOneFileNeverShareAnActionCode) {
    SolverDB first = open();
    SolverDB second = open();
    first.create_solver("s1", "Ann");
    const qint64 t = local_time(2024, 3, 15);
    // Elements of a braced list are evaluated from left to right, so the two stores really write
    // in turn. The first store's second code is 00003, which requires the next number to come from
    // the file; a counter kept in each object would hand out 00002 twice.
    QStringList codes{first.start_action("s1", 1, 1, t), second.start_action("s1", 1, 2, t),
                      first.start_action("s1", 1, 3, t)};
    EXPECT_EQ(codes, (QStringList{"ACT20240315_00001", "ACT20240315_00002", "ACT20240315_00003"}));
}

} // namespace
