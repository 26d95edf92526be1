/*
 * Runs the sr_ operations of StudyDatabase against a real database file: sessions are created,
 * given slots, moved forward and completed, and the read operations are checked between the steps.
 * The session id returned by the create call ties slots, progress and completion together. The
 * overall figures are derived from completed slots and sessions, so the tests build those rows
 * first and read the figures last.
 */
#include "eklo_study/db/study_database.h"

#include "eklo_core/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::study::StudyDatabase;

namespace {

// GoogleTest builds a new fixture for each test, so ids and session numbers start afresh. The
// directory is declared before the database because its path is used to open it, and because
// members are destroyed in reverse order: the database closes before its directory is removed.
class SrRecordsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    StudyDatabase db{dir.filePath("games.db")};
};

} // namespace

TEST_F(SrRecordsTest, EmptyDatabaseHasNoSeries) {
    EXPECT_FALSE(db.sr_get_active_session());
    EXPECT_FALSE(db.sr_get_latest_session());
    EXPECT_EQ(db.sr_get_last_session_number(), 0);
    EXPECT_TRUE(db.sr_get_session_history().isEmpty());
    EXPECT_TRUE(db.sr_get_session_games(1).isEmpty());
    // Game 5 is listed twice but counts once: {4, 5, 5, 6} leaves 3 games remaining, not 4.
    const auto stats = db.sr_get_overall_stats({4, 5, 5, 6});
    EXPECT_EQ(stats.total_sessions, 0);
    EXPECT_EQ(stats.total_games_studied, 0);
    EXPECT_EQ(stats.total_slots_completed, 0);
    EXPECT_EQ(stats.games_remaining, 3);
    EXPECT_FALSE(stats.all_games_completed);
}

TEST_F(SrRecordsTest, ActiveAndLatestSessions) {
    const qint64 one = db.sr_create_session(1, 5, 5);
    const qint64 two = db.sr_create_session(2, 5, 5, "random", "sequential_memorization", QString("[[5, true]]"),
                                            QString("[3, 1]"));
    const qint64 three = db.sr_create_session(3, 5, 5);
    db.sr_complete_session(one);
    db.sr_complete_session(two);
    EXPECT_EQ(db.sr_get_active_session()->sr_session_id, three);
    EXPECT_EQ(db.sr_get_latest_session()->sr_session_id, three);
    db.sr_complete_session(three);
    EXPECT_FALSE(db.sr_get_active_session());
    EXPECT_EQ(db.sr_get_latest_session()->session_number, 3);
    EXPECT_EQ(db.sr_get_last_session_number(), 3);
    // Session numbers are unique, even when the earlier session with that number is already
    // completed.
    EXPECT_THROW(db.sr_create_session(3, 5, 5), eklo::core::IntegrityError);

    const auto history = db.sr_get_session_history();
    ASSERT_EQ(history.size(), 3);
    // The history runs from the highest session number down, so index 1 is session 2 and index 2
    // is session 1.
    EXPECT_EQ(history[0].session_number, 3);
    EXPECT_EQ(history[1].sr_study_mode, "sequential_memorization");
    // The listing leaves out the JSON columns and the current game.
    EXPECT_TRUE(history[0].game_order_json.isNull());
    EXPECT_TRUE(history[0].hint_config_json.isNull());
    EXPECT_FALSE(history[0].current_game_id);
    EXPECT_EQ(history[2].is_completed, 1);
}

TEST_F(SrRecordsTest, SlotsProgressAndCompletion) {
    const qint64 s = db.sr_create_session(1, 5, 5, "choose", "full_study", std::nullopt, QString("[7]"));
    // The slot at index 1 is written before the one at index 0. The read below must sort by slot
    // index, not by insertion, to give game 7 first.
    db.sr_create_slot(s, 1, 8, 1);
    db.sr_create_slot(s, 0, 7, 2);
    const auto slot_rows = db.sr_get_session_slots(s);
    ASSERT_EQ(slot_rows.size(), 2);
    EXPECT_EQ(slot_rows[0].game_id, 7);
    EXPECT_EQ(slot_rows[0].is_completed, 0);

    // Without an order argument the stored game order stays as it was; the second call passes one
    // and replaces it.
    db.sr_update_slot_game(s, 1, 9);
    EXPECT_EQ(db.sr_get_active_session()->game_order_json, "[7]");
    db.sr_update_slot_game(s, 1, 10, QString("[7, 10]"));
    EXPECT_EQ(db.sr_get_active_session()->game_order_json, "[7, 10]");
    db.sr_update_session_progress(s, 1, 10, 23);
    const auto active = *db.sr_get_active_session();
    EXPECT_EQ(active.current_slot_index, 1);
    EXPECT_EQ(active.current_game_id, 10);
    EXPECT_EQ(active.current_move_index, 23);

    db.sr_complete_slot(s, 0, 40, 35, 50);
    const auto games = db.sr_get_session_games(s);
    ASSERT_EQ(games.size(), 2);
    EXPECT_EQ(games[0].progress_id, 0) << "the listing leaves out the row's ids";
    EXPECT_EQ(games[0].moves_correct, 35);
    EXPECT_EQ(games[0].is_completed, 1);
    EXPECT_FALSE(games[0].completed_at.isNull());
    EXPECT_EQ(games[1].game_id, 10);

    // Updates of rows that do not exist change nothing.
    db.sr_update_session_progress(999, 1, 1, 1);
    // The session has slots 0 and 1. Completing slot 7 must not insert a row, so the count stays
    // 2.
    db.sr_complete_slot(s, 7, 1, 1, 1);
    EXPECT_EQ(db.sr_get_session_slots(s).size(), 2);
}

TEST_F(SrRecordsTest, OverallFiguresCountDistinctCompletedGames) {
    const qint64 s = db.sr_create_session(1, 5, 5);
    db.sr_create_slot(s, 0, 2, 1);
    db.sr_create_slot(s, 1, 7, 1);
    db.sr_create_slot(s, 2, 3, 1);
    db.sr_complete_slot(s, 0, 1, 1, 1);
    db.sr_complete_slot(s, 1, 1, 1, 1);
    // Of the listed games 1, 2 and 3 only game 2 is completed, which leaves 2 remaining. Game 7 is
    // not listed but still counts as studied.
    auto stats = db.sr_get_overall_stats({1, 2, 3});
    EXPECT_EQ(stats.total_games_studied, 2);
    EXPECT_EQ(stats.total_slots_completed, 2);
    EXPECT_EQ(stats.games_remaining, 2);
    EXPECT_FALSE(stats.all_games_completed);
    db.sr_complete_session(s);
    // Games 2 and 7 are both completed, so the list is done although the slot of game 3 is still
    // open.
    stats = db.sr_get_overall_stats({2, 7});
    EXPECT_EQ(stats.total_sessions, 1);
    EXPECT_TRUE(stats.all_games_completed);
    // The session after the series' last game holds no slot: completing it studies nothing.
    const qint64 empty = db.sr_create_session(2, 5, 5);
    db.sr_complete_session(empty);
    EXPECT_EQ(db.sr_get_overall_stats({2, 7}).total_sessions, 1);
}

TEST_F(SrRecordsTest, ResetRemovesOnlyTheSeries) {
    // An ordinary study session, an attempt and a setting are written beside the series, so that a
    // reset reaching too far would show.
    const qint64 study = db.start_session(1);
    db.record_guess_attempt(study, 1, 1, true);
    db.set_setting("max_attempts", "9");
    const qint64 s = db.sr_create_session(1, 5, 5);
    db.sr_create_slot(s, 0, 1, 1);
    db.sr_reset_all_progress();
    EXPECT_FALSE(db.sr_get_latest_session());
    EXPECT_TRUE(db.sr_get_session_slots(s).isEmpty());
    EXPECT_EQ(db.sr_get_last_session_number(), 0);
    EXPECT_TRUE(db.get_session_stats(study));
    EXPECT_EQ(db.get_session_attempt_count(study), 1);
    EXPECT_EQ(db.get_setting("max_attempts"), "9");
}
