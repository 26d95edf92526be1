/*
 * Checks the study side of StudyDatabase on files in a temporary directory: opening and upgrading
 * the tables, writing sessions and attempts, and the listings and statistics read back from them.
 * A session goes from start_session through progress updates to complete_session, while guess
 * attempts are stored as rows of their own and supply the click counts and the mean. Most
 * expectations are worked out by hand from small inputs. Some tests write SQL straight through the
 * connection to reach states such as old dates or NULL columns.
 */
#include "eklo_study/db/study_database.h"

#include "eklo_book/db/connection.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::study::SessionSuccessCounts;
using eklo::study::StudyDatabase;

namespace {

// Unlike a fixture with a ready database, this one supplies just the path, so a test can prepare
// the file first or open it more than once.
class StudyDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The subdirectory does not exist in a new temporary directory, so opening the database also
    // has to create it.
    QString path() const { return dir.filePath("home/games.db"); }

    // A session row written directly, for states the operations reach only over time.
    static qint64 insert_session(StudyDatabase &db, const QString &started, const QVariant &completed,
                                 const QVariant &total, const QVariant &index) {
        // An empty QVariant is stored as NULL, which is how the callers express an open session or
        // an unknown total.
        return db.conn
            ->run("INSERT INTO Study_Sessions (Game_ID, Started_At, Completed_At, Total_Moves, Current_Move_Index) "
                  "VALUES (1, ?, ?, ?, ?)",
                  {started, completed, total, index})
            .last_insert_id.toLongLong();
    }
    // Reads through the record's map, not the raw table, so a value the record fills in is seen as
    // filled in. The session must exist, because the optional is dereferenced directly.
    static QVariant column(StudyDatabase &db, qint64 session, const QString &name) {
        return db.get_session_stats(session)->to_map().value(name);
    }
};

QStringList columns_of(StudyDatabase &db, const QString &table) {
    QStringList names;
    for (const auto &row : db.conn->execute("PRAGMA table_info(" + table + ")").fetchall())
        names.append(row["name"].toString());
    return names;
}

} // namespace

TEST_F(StudyDatabaseTest, OpeningCreatesTablesAndDefaultsAndReopeningKeepsValues) {
    {
        // The inner block closes this connection before the file is opened again.
        StudyDatabase db(path());
        EXPECT_EQ(db.get_setting("max_attempts"), "3");
        EXPECT_EQ(db.get_setting("last_game_id"), "");
        EXPECT_EQ(db.get_all_settings().size(), eklo::study::default_study_settings().size());
        EXPECT_FALSE(db.get_setting("no_such_key").has_value());
        EXPECT_EQ(db.get_setting("no_such_key", "fallback"), "fallback");
        // Differs from the default of 3, so reopening would show it if defaults overwrote stored
        // values.
        db.set_setting("max_attempts", "7");
    }
    StudyDatabase again(path());
    EXPECT_EQ(again.get_setting("max_attempts"), "7");
    for (const QString table :
         {"Study_Sessions", "Guess_Attempts", "Study_Schedule", "SR_Sessions", "SR_Slot_Progress"}) {
        auto names = columns_of(again, table);
        EXPECT_FALSE(names.isEmpty()) << table.toStdString();
        // removeDuplicates returns how many names it removed; 0 shows that reopening added no
        // column a second time.
        EXPECT_EQ(names.removeDuplicates(), 0) << table.toStdString();
    }
    const auto indexes = again.conn->execute("SELECT name FROM sqlite_master WHERE type = 'index'").fetchall();
    QStringList index_names;
    for (const auto &row : indexes) index_names.append(row[0].toString());
    for (const QString name : {"idx_study_sessions_game", "idx_guess_attempts_session", "idx_schedule_date"})
        EXPECT_TRUE(index_names.contains(name)) << name.toStdString();
}

TEST_F(StudyDatabaseTest, OlderFileGetsLateColumnsByNameAndResumePoints) {
    {
        eklo::games::GamesDatabase games(path());
        // Lays down an older table shape before StudyDatabase sees the file: the mode, resume
        // index and continuation count are absent. The upgrade has to add them without losing
        // rows.
        games.conn->run("CREATE TABLE Study_Sessions (Session_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "Game_ID INTEGER NOT NULL, Session_Number INTEGER DEFAULT 1, Started_At TIMESTAMP NOT NULL, "
                        "Completed_At TIMESTAMP, Duration_Seconds REAL, Total_Moves INTEGER, "
                        "Moves_Attempted INTEGER DEFAULT 0, Moves_Guessed INTEGER DEFAULT 0, "
                        "Completion_Percent REAL DEFAULT 0.0, First_Try_Success INTEGER DEFAULT 0, "
                        "Avg_Attempts_Per_Move REAL, Diagram_Step INTEGER, Hint_Size INTEGER, Max_Attempts INTEGER)");
        games.conn->run("CREATE TABLE SR_Sessions (SR_Session_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "Session_Number INTEGER NOT NULL UNIQUE, Games_Per_Session INTEGER NOT NULL, "
                        "Repetitions_Per_Game INTEGER NOT NULL, Started_At TIMESTAMP NOT NULL)");
        struct Old {
            QVariant attempted, guessed;
        };
        // These rows get the ids 1, 2 and 3, which the checks below use. They cover both counts
        // present, a NULL attempted count, and zeros.
        for (const Old &old : {Old{12, 9}, Old{QVariant(), 4}, Old{0, 0}})
            games.conn->run("INSERT INTO Study_Sessions (Game_ID, Started_At, Moves_Attempted, Moves_Guessed) "
                            "VALUES (1, '2025-01-01T10:00:00', ?, ?)",
                            {old.attempted, old.guessed});
        games.conn->commit();
    }
    StudyDatabase db(path());
    const auto names = columns_of(db, "Study_Sessions");
    // The missing columns are appended in this order after the existing ones, so code that reads
    // an upgraded table must go by name, not by position.
    EXPECT_EQ(names.mid(names.size() - 3), (QStringList{"Game_Mode", "Current_Move_Index", "Continuation_Count"}));
    EXPECT_TRUE(columns_of(db, "SR_Sessions").contains("Game_Order_JSON"));
    EXPECT_TRUE(columns_of(db, "SR_Sessions").contains("SR_Study_Mode"));
    // The resume point is taken from the attempted moves, and from the guessed moves where that is
    // NULL: 12 from (12, 9), 4 from (NULL, 4) and 0 from (0, 0).
    EXPECT_EQ(column(db, 1, "Current_Move_Index").toInt(), 12);
    EXPECT_EQ(column(db, 2, "Current_Move_Index").toInt(), 4);
    EXPECT_EQ(column(db, 3, "Current_Move_Index").toInt(), 0);
    EXPECT_EQ(column(db, 1, "Game_Mode").toString(), "full_study");
}

TEST_F(StudyDatabaseTest, CompletingClampsResumeIndexAndPercent) {
    StudyDatabase db(path());
    // The first fields are passed to complete_session; percent and stored_index are what the row
    // must hold afterwards.
    struct Case {
        int total, attempted, guessed;
        std::optional<int> index;
        double percent;
        int stored_index;
    };
    // Case by case: 250 guessed of 200 is held at 100 percent and index 260 at 200. A total of 0
    // gives 0 percent without a division and puts no upper limit on index 9. With no index given,
    // the count of 10 takes its place, and 10 of 40 is 25 percent. Negative values become 0.
    const std::vector<Case> cases = {
        {200, 250, 250, 260, 100.0, 200},
        {0, 7, 5, 9, 0.0, 9},
        {40, 10, 10, std::nullopt, 25.0, 10},
        {40, 10, -3, -5, 0.0, 0},
    };
    for (const auto &c : cases) {
        const qint64 id = db.start_session(1);
        db.complete_session(id, c.total, c.attempted, c.guessed, 0, 12.5, c.index);
        const auto row = db.get_session_stats(id)->to_map();
        EXPECT_DOUBLE_EQ(row["Completion_Percent"].toDouble(), c.percent) << c.total << " " << c.guessed;
        EXPECT_EQ(row["Current_Move_Index"].toInt(), c.stored_index) << c.total;
        EXPECT_DOUBLE_EQ(row["Duration_Seconds"].toDouble(), 12.5);
        EXPECT_FALSE(row["Completed_At"].toString().isEmpty());
    }
    db.complete_session(9999, 10, 1, 1, 1); // an unknown session: nothing happens
    EXPECT_FALSE(db.get_session_stats(9999).has_value());
}

TEST_F(StudyDatabaseTest, MeanAttemptsCountOnlyCorrectClicks) {
    StudyDatabase db(path());
    const qint64 id = db.start_session(1);
    db.record_guess_attempt(id, 1, 1, true);
    db.record_guess_attempt(id, 2, 1, true);
    for (int attempt = 1; attempt <= 3; ++attempt) db.record_guess_attempt(id, 3, attempt, false);
    db.record_guess_attempt(id, 3, 4, true);
    db.record_guess_attempt(id, 4, 1, false); // placed automatically later: no correct row
    db.complete_session(id, 4, 4, 3, 2);
    // The correct clicks came at attempts 1, 1 and 4, so the mean is 6 / 3 = 2. The wrong clicks
    // add no rows of their own to it, and move 4, never clicked correctly, is left out.
    EXPECT_DOUBLE_EQ(column(db, id, "Avg_Attempts_Per_Move").toDouble(), 2.0);
    // No duration was passed, so the exact value depends on the run and just its sign can be
    // checked.
    EXPECT_GE(column(db, id, "Duration_Seconds").toDouble(), 0.0);

    const qint64 empty = db.start_session(1);
    // A session without attempts must still complete, with a mean of 0 instead of NULL.
    db.complete_session(empty, 4, 0, 0, 0);
    EXPECT_DOUBLE_EQ(column(db, empty, "Avg_Attempts_Per_Move").toDouble(), 0.0);
}

TEST_F(StudyDatabaseTest, ProgressLeavesCompletionAndMeanUntouched) {
    StudyDatabase db(path());
    const qint64 id = db.start_session(5, 1, 25, 5, 3, "guess_next_move");
    // The arguments after the id are total, attempted, guessed, first-try successes and resume
    // index. Without an index the attempted count of 30 is used, while the percentage comes from
    // the guessed count: 20 of 100.
    db.update_session_progress(id, 100, 30, 20, 15, std::nullopt);
    auto row = db.get_session_stats(id)->to_map();
    EXPECT_TRUE(row["Completed_At"].isNull());
    // The mean is written on completion, so a session still in progress keeps NULL here.
    EXPECT_TRUE(row["Avg_Attempts_Per_Move"].isNull());
    EXPECT_EQ(row["Current_Move_Index"].toInt(), 30);
    EXPECT_DOUBLE_EQ(row["Completion_Percent"].toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(row["Duration_Seconds"].toDouble(), 0.0);
    EXPECT_EQ(row["Game_Mode"].toString(), "guess_next_move");
    db.increment_session_continuation(id);
    db.increment_session_continuation(id);
    EXPECT_EQ(column(db, id, "Continuation_Count").toInt(), 2);
}

TEST_F(StudyDatabaseTest, SessionToContinuePrefersNewestCompletionThenNewestStart) {
    StudyDatabase db(path());
    EXPECT_FALSE(db.get_latest_session_to_continue().has_value());
    insert_session(db, "2025-03-01T09:00:00", "2025-03-01T10:00:00", 50, 50); // finished: no candidate
    // With an unknown total the session cannot be judged finished, so it stays a candidate even at
    // index 0.
    const qint64 unknown_total = insert_session(db, "2025-03-02T09:00:00", QVariant(), QVariant(), 0);
    EXPECT_EQ(db.get_latest_session_to_continue()->session_id, unknown_total);
    // Among sessions never completed, the later start wins: 3 March over 2 March.
    const qint64 later_open = insert_session(db, "2025-03-03T09:00:00", QVariant(), 80, 10);
    EXPECT_EQ(db.get_latest_session_to_continue()->session_id, later_open);
    // Completed once but stopped at move 40 of 80, so it can still be continued. Having a
    // completion time puts it ahead of the open sessions, although its dates are the oldest here.
    const qint64 completed_early = insert_session(db, "2025-01-01T09:00:00", "2025-01-01T09:30:00", 80, 40);
    EXPECT_EQ(db.get_latest_session_to_continue()->session_id, completed_early);
}

TEST_F(StudyDatabaseTest, AttemptCountsRangesAndBreakdown) {
    StudyDatabase db(path());
    const qint64 id = db.start_session(1);
    for (int move = 1; move <= 20; ++move) {
        // Moves 4, 8, 12, 16 and 20 get a wrong first click and a correct second one; the other 15
        // are correct at once. That makes 20 + 5 = 25 rows.
        if (move % 4 == 0) db.record_guess_attempt(id, move, 1, false, true, 3);
        db.record_guess_attempt(id, move, move % 4 == 0 ? 2 : 1, true);
    }
    EXPECT_EQ(db.get_session_attempt_count(id), 25);
    EXPECT_EQ(db.get_session_attempted_move_count(id), 20);
    EXPECT_EQ(db.get_session_success_counts(id), (SessionSuccessCounts{20, 15}));

    // A range whose end lies before its start is empty and deletes nothing.
    db.delete_session_attempts_for_move_range(id, 11, 10);
    EXPECT_EQ(db.get_session_attempt_count(id), 25);
    // Both ends belong to the range, so moves 1 to 10 remain. Moves 4 and 8 needed a second click,
    // which leaves 10 correct moves, 8 of them at the first try.
    db.delete_session_attempts_for_move_range(id, 11, 20);
    EXPECT_EQ(db.get_session_success_counts(id), (SessionSuccessCounts{10, 8}));

    db.update_session_progress(id, 20, 10, 8, 8, 10);
    const auto breakdown = db.get_session_attempt_breakdown(id)->to_json();
    EXPECT_EQ(breakdown["total_clicks"].toInt(), 12);
    EXPECT_EQ(breakdown["correct_clicks"].toInt(), 10);
    EXPECT_EQ(breakdown["wrong_clicks"].toInt(), 2);
    // Each pair holds the attempt number and its number of clicks: 8 correct at the first attempt,
    // 2 at the second.
    EXPECT_EQ(breakdown["correct_by_attempt"].toList(), (QVariantList{QVariantList{1, 8}, QVariantList{2, 2}}));
    // The explicit QVariant makes a list that holds one pair. Without it the outer braces could be
    // taken as a copy of the inner list.
    EXPECT_EQ(breakdown["wrong_by_attempt"].toList(), (QVariantList{QVariant(QVariantList{1, 2})}));
    EXPECT_EQ(breakdown["wrong_moves"].toInt(), 2);
    // 8 of the 10 moves left had no wrong click.
    EXPECT_DOUBLE_EQ(breakdown["move_accuracy"].toDouble(), 80.0);
    EXPECT_EQ(breakdown["session"].toMap()["Session_ID"].toLongLong(), id);
    EXPECT_FALSE(db.get_session_attempt_breakdown(777)) << "no breakdown of an unknown session";
    EXPECT_EQ(db.get_session_success_counts(777), (SessionSuccessCounts{0, 0}));
}

TEST_F(StudyDatabaseTest, HistoryJoinsGamesAndFillsGaps) {
    StudyDatabase db(path());
    const qint64 game = db.games_db->add_game("(;GM[1]PB[Black One]PW[White One]RE[B+R];B[pd];W[dd])");
    const qint64 gone = db.games_db->add_game("(;GM[1]PB[X]PW[Y];B[aa])");
    const qint64 kept = db.start_session(game);
    // Index 15 exceeds the total of 10 and is stored as 10; 4 guessed of 10 gives the 40 percent
    // checked below.
    db.update_session_progress(kept, 10, 12, 4, 1, 15);
    const qint64 orphan = db.start_session(gone);
    // Deleting the game leaves its session in place, so the history has to list a session whose
    // game row is gone.
    db.games_db->delete_game(gone);
    // An old start date fixes the order, since both sessions were started moments apart. The NULL
    // mode checks that the listing reads it as full_study.
    db.conn->run("UPDATE Study_Sessions SET Started_At = '2025-01-01T00:00:00', Game_Mode = NULL WHERE Session_ID = ?",
                 {kept});
    const auto history = db.get_session_history_details();
    ASSERT_EQ(history.size(), 2);
    // The history begins with the newest start, which is the session of the deleted game.
    EXPECT_EQ(history[0].to_map()["Session_ID"].toLongLong(), orphan);
    EXPECT_EQ(history[0].to_map()["Black_Player"].toString(), "Unknown");
    EXPECT_EQ(history[0].to_map()["White_Player"].toString(), "Unknown");
    EXPECT_EQ(history[0].to_map()["Event"].toString(), "");
    EXPECT_EQ(history[0].to_map()["Total_Moves"].toInt(), 0);
    EXPECT_EQ(history[1].to_map()["Black_Player"].toString(), "Black One");
    EXPECT_EQ(history[1].to_map()["Result"].toString(), "B+R");
    EXPECT_EQ(history[1].to_map()["Game_Mode"].toString(), "full_study");
    EXPECT_EQ(history[1].to_map()["Current_Move_Index"].toInt(), 10);
    EXPECT_DOUBLE_EQ(history[1].to_map()["Completion_Percent"].toDouble(), 40.0);
    // The argument limits the number of sessions returned.
    EXPECT_EQ(db.get_session_history_details(1).size(), 1);
    EXPECT_EQ(db.get_game_sessions(game).size(), 1);
}

TEST_F(StudyDatabaseTest, DailyAndOverallStatsCountCompletedSessionsOnly) {
    StudyDatabase db(path());
    // A day without completed sessions gives zeros for its sums and mean, not NULL.
    const auto empty = db.get_daily_stats("2020-02-02").to_json();
    EXPECT_EQ(empty, (QVariantMap{{"date", "2020-02-02"},
                                  {"sessions_completed", 0},
                                  {"total_time_seconds", 0.0},
                                  {"avg_completion", 0.0},
                                  {"first_try_total", 0}}));
    const qint64 a = db.start_session(1);
    // The two completed sessions reach 100 and 50 percent, hence the mean of 75. Their times add
    // up to 30 + 10 = 40 seconds and their first-try successes to 6 + 2 = 8, or 4 per session.
    db.complete_session(a, 10, 10, 10, 6, 30.0);
    const qint64 b = db.start_session(2);
    db.complete_session(b, 10, 10, 5, 2, 10.0);
    db.start_session(2); // never completed
    const auto today = db.get_daily_stats().to_json();
    EXPECT_EQ(today["date"].toString(), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(today["sessions_completed"].toInt(), 2);
    EXPECT_DOUBLE_EQ(today["total_time_seconds"].toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(today["avg_completion"].toDouble(), 75.0);
    EXPECT_EQ(today["first_try_total"].toInt(), 8);
    const auto overall = db.get_overall_stats().to_json();
    EXPECT_EQ(overall["total_sessions"].toInt(), 2);
    EXPECT_DOUBLE_EQ(overall["avg_first_try"].toDouble(), 4.0);
    EXPECT_EQ(overall["unique_games"].toInt(), 2);
}

TEST_F(StudyDatabaseTest, SettingWritesLocalTimeAndDropsDescription) {
    StudyDatabase db(path());
    db.set_setting("max_attempts", "4");
    db.set_setting("board_theme", "dark");
    const auto row = db.conn->execute("SELECT * FROM Study_Settings WHERE Key = 'max_attempts'").fetchall().front();
    EXPECT_EQ(row["Value"].toString(), "4");
    EXPECT_TRUE(row["Description"].toString().isEmpty());
    // Accepts a local time with a T and either no fraction or one of exactly six digits. A
    // trailing Z or a zone offset would fail the match.
    static const QRegularExpression local_form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?$)");
    EXPECT_TRUE(local_form.match(row["Modified_At"].toString()).hasMatch())
        << row["Modified_At"].toString().toStdString();
    EXPECT_EQ(db.get_all_settings()["board_theme"].toString(), "dark");
}

TEST(StudyTimestamp, FractionIsSixDigitsAndLeftOutWhenZero) {
    const QDate day(2025, 10, 21);
    // QDateTime counts in milliseconds, so 123 is padded to the six digits 123000.
    EXPECT_EQ(eklo::study::study_timestamp(QDateTime(day, QTime(14, 3, 7, 123))), "2025-10-21T14:03:07.123000");
    EXPECT_EQ(eklo::study::study_timestamp(QDateTime(day, QTime(14, 3, 7))), "2025-10-21T14:03:07");
}

// Two connections to one file take turns writing. SQLite allows one writer at a time, so an
// operation that left its transaction open would block the next write from the other connection.
TEST_F(StudyDatabaseTest, SecondConnectionWritesBetweenOperations) {
    StudyDatabase db(path());
    eklo::games::GamesDatabase list(path());
    const qint64 session = db.start_session(1);
    const qint64 game = list.add_game("(;GM[1];B[pd])");
    db.record_guess_attempt(session, 1, 1, true);
    EXPECT_TRUE(list.delete_game(game));
    db.delete_session(session);
    EXPECT_FALSE(db.get_session_stats(session).has_value());
    // Deleting a session takes its attempts with it.
    EXPECT_EQ(db.get_session_attempt_count(session), 0);
}
