/*
 * Checks spaced repetition from the bare schedule up to a series stored in a database. The
 * schedule is pure arithmetic: a session number and a game order give the slots. The manager adds
 * state, namely the open session, the current slot, the game order and the hint plan, and writes
 * it to the database. Its tests therefore build a new manager for each start or continuation, so
 * that whatever survives must have come from the stored rows. A session is finished slot by slot
 * and then completed before the next one can begin.
 */
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/core/tests/spaced_repetition_test_peer.h"

#include "eklo_core/errors.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// Games A, B, C, ... as ids 1, 2, 3, ...
QList<qint64> games(int n) {
    QList<qint64> ids;
    for (int i = 1; i <= n; ++i) ids.append(i);
    return ids;
}

// Writes a session as "A(3) B(2)", letter for game and number for repetition. It reads well only
// for ids 1 to 26; an empty session gives an empty text.
QString slots_text(const StudySession &session) {
    QStringList parts;
    for (const auto &slot : session.study_slots)
        parts.append(
            QString("%1(%2)").arg(QChar(static_cast<char16_t>('A' + slot.game_id - 1))).arg(slot.repetition_number));
    return parts.join(' ');
}

} // namespace

TEST(SpacedRepetitionSchedule, SessionsOfTheScheme) {
    struct Case {
        int m, n, games, session;
        const char *expected;
    };
    // Game g has repetition s - g + 1 in session s, and is in while that lies between 1 and the
    // smaller of m and n. In session 6 of 5x5 game A would be at 6 and drops out, while F enters
    // at 1. With 3x5 the three slots go to the newest games, which gives the same session as 5x3.
    const std::vector<Case> cases = {
        {5, 5, 7, 1, "A(1)"},
        {5, 5, 7, 3, "A(3) B(2) C(1)"},
        {5, 5, 7, 5, "A(5) B(4) C(3) D(2) E(1)"},
        {5, 5, 7, 6, "B(5) C(4) D(3) E(2) F(1)"},
        {5, 5, 7, 8, "D(5) E(4) F(3) G(2)"},
        {5, 5, 7, 11, "G(5)"},
        {5, 5, 7, 12, ""},
        {5, 5, 2, 4, "A(4) B(3)"},
        {5, 5, 2, 6, "B(5)"},
        {5, 3, 9, 5, "C(3) D(2) E(1)"},
        {3, 5, 9, 5, "C(3) D(2) E(1)"},
    };
    for (const auto &c : cases) {
        const SpacedRepetitionSchedule schedule(c.m, c.n);
        const auto session = schedule.generate_session(c.session, games(c.games));
        EXPECT_EQ(slots_text(session).toStdString(), c.expected) << c.m << "x" << c.n << " session " << c.session;
        // Slots must be numbered from 0 without gaps, even after older games have dropped out.
        for (int i = 0; i < session.study_slots.size(); ++i) EXPECT_EQ(session.study_slots[i].slot_index, i);
    }
    // The last game starts in session 7 and needs four more, so 7 + 5 - 1 = 11. No games need no
    // sessions, not 4.
    EXPECT_EQ(SpacedRepetitionSchedule(5, 5).calculate_total_sessions_needed(7), 11);
    EXPECT_EQ(SpacedRepetitionSchedule(5, 5).calculate_total_sessions_needed(2), 6);
    EXPECT_EQ(SpacedRepetitionSchedule(5, 5).calculate_total_sessions_needed(0), 0);
}

// With fewer games per session than repetitions a game is studied M times, not N: the count of
// sessions needed is that of the sessions that hold a game.
TEST(SpacedRepetitionSchedule, FewerGamesPerSessionThanRepetitions) {
    struct Case {
        int m, n, games, studied, sessions;
    } cases[] = {{3, 5, 9, 3, 11}, {1, 5, 4, 1, 4}, {5, 3, 9, 3, 11}, {5, 5, 7, 5, 11}};
    for (const auto &c : cases) {
        const SpacedRepetitionSchedule schedule(c.m, c.n);
        EXPECT_EQ(schedule.repetitions_studied(), c.studied) << c.m << "x" << c.n;
        EXPECT_EQ(schedule.calculate_total_sessions_needed(c.games), c.sessions) << c.m << "x" << c.n;
        const QList<qint64> order = games(c.games);
        QMap<qint64, int> times;
        // Three sessions beyond the expected end are generated as well, to show that the schedule
        // stays empty once it has run out.
        for (int s = 1; s <= c.sessions + 3; ++s) {
            const auto session = schedule.generate_session(s, order);
            EXPECT_EQ(session.study_slots.isEmpty(), s > c.sessions) << c.m << "x" << c.n << " session " << s;
            for (const auto &slot : session.study_slots) ++times[slot.game_id];
        }
        // Counts over the whole series, so a game that is skipped or studied once too often shows
        // up here, even if the session count is right.
        for (const qint64 g : order) EXPECT_EQ(times.value(g), c.studied) << c.m << "x" << c.n << " game " << g;
    }
}

TEST(SpacedRepetitionSchedule, PreviewText) {
    const SpacedRepetitionSchedule schedule(2, 2);
    EXPECT_EQ(schedule.format_session_preview(schedule.generate_preview(3, {12, 7})),
              "📅 Spaced Repetition Schedule: 2\u00d72\n\nSession 1: Game #12 (#1)\n"
              "Session 2: Game #12 (#2), Game #7 (#1)\nSession 3: Game #7 (#2)");
    // Session 9 lies past the end of a one-game series and gets the line for an empty session.
    EXPECT_EQ(schedule.format_session_preview({schedule.generate_session(9, {12})}),
              "📅 Spaced Repetition Schedule: 2\u00d72\n\nSession 9: ⚠ No games (need more games in database)");
    EXPECT_EQ((StudySlot{12, 3, 0}.to_string()), "Game#12 (rep 3)");
    EXPECT_EQ(schedule.generate_session(2, {12, 7}).to_string(), "Session 2: 2 games");
}

TEST(SRHintConfig, DefaultPlansAndStoredText) {
    EXPECT_EQ(SRHintConfig().to_json(), "[[5, true], [7, true], [8, true], [10, false], [0, true]]");
    // A plan longer than five is filled up with size 0 and true; a shorter one is the front of the
    // default.
    EXPECT_EQ(SRHintConfig(7).to_json(),
              "[[5, true], [7, true], [8, true], [10, false], [0, true], [0, true], [0, true]]");
    EXPECT_EQ(SRHintConfig(3).to_json(), "[[5, true], [7, true], [8, true]]");
    SRHintConfig plan;
    // Repetitions count from 1. Numbers outside the plan, here 0 and 6, read as the neutral hint,
    // and an update outside it, such as 9 below, is ignored rather than growing the list.
    EXPECT_EQ(plan.get_hint_for_repetition(0), (RepetitionHint{0, true}));
    EXPECT_EQ(plan.get_hint_for_repetition(6), (RepetitionHint{0, true}));
    EXPECT_EQ(plan.get_hint_for_repetition(4), (RepetitionHint{10, false}));
    plan.update_hint(2, 3, false);
    plan.update_hint(9, 3, false);
    EXPECT_EQ(plan.get_hint_for_repetition(2), (RepetitionHint{3, false}));
    EXPECT_EQ(plan.hints.size(), 5);
    EXPECT_EQ(SRHintConfig::from_json("[[1, false], [2, true], [3, true]]").hints.size(), 3);
    // Text that is no JSON, no list, or a list with entries of the wrong shape must throw, so the
    // caller can tell a damaged plan from a real one.
    for (const char *bad : {"", "{}", "[1, 2]", "[[1]]", "[[\"a\", true]]", "not json"})
        EXPECT_THROW(SRHintConfig::from_json(bad), eklo::core::ValueError) << bad;
    EXPECT_EQ(game_order_to_json({12, 7, 3}), "[12, 7, 3]");
    EXPECT_EQ(game_order_to_json({}), "[]");
}

namespace {

class SpacedRepetitionManagerTest : public ::testing::Test {
protected:
    // Declared before the database, which opens a file in it. Members are destroyed in reverse, so
    // the database goes before its folder is removed.
    QTemporaryDir dir;
    StudyDatabase db{dir.filePath("games.db")};

    // A manager as a window builds it for each start or continuation.
    std::unique_ptr<SpacedRepetitionManager> fresh(const QString &mode = "sequential", int m = 5, int n = 5) {
        auto manager = std::make_unique<SpacedRepetitionManager>(db);
        // A fixed seed makes the random mode shuffle the same way on each run.
        manager->random_engine.seed(7);
        manager->initialize_schedule(m, n, mode);
        return manager;
    }
    // Plays every slot of the current session and completes it.
    static void finish_session(SpacedRepetitionManager &manager) {
        while (!manager.is_session_completed()) manager.complete_current_game(10, 8, 12);
        manager.complete_session();
    }
};

} // namespace

TEST_F(SpacedRepetitionManagerTest, ASeriesRunsSessionAfterSession) {
    auto manager = fresh();
    EXPECT_EQ(manager->get_progress_summary(), "No active session");
    const auto first = *manager->get_or_resume_session(games(3));
    EXPECT_EQ(slots_text(first), "A(1)");
    EXPECT_EQ(manager->get_progress_summary(), "Session 1 | Game 1/1 | #1 (Repetition 1)");
    EXPECT_EQ(manager->get_hint_for_current_game(), (RepetitionHint{5, true}));
    // The row keeps the plan and the order as text; this is what a later manager resumes from.
    const auto row = *db.sr_get_active_session();
    EXPECT_EQ(row.hint_config_json, "[[5, true], [7, true], [8, true], [10, false], [0, true]]");
    EXPECT_EQ(row.game_order_json, "[1, 2, 3]");
    finish_session(*manager);
    EXPECT_EQ(manager->get_progress_summary(), "Session completed!");

    auto next = fresh();
    // The new manager knows nothing of the first session except through the database, yet goes on
    // with session 2: A for the second time, B for the first.
    EXPECT_EQ(slots_text(*next->get_or_resume_session(games(3))), "A(2) B(1)");
    EXPECT_EQ(next->get_hint_for_current_game(), (RepetitionHint{7, true}));
    next->complete_current_game(5, 4, 6);
    EXPECT_EQ(next->get_detailed_progress(), "Session 2 | Slot 2/2 | Unique games: 1/2 | Current: Game #2 (Rep 1)");
    // Completing a slot moves the stored row on to the next game at once, so a restart here would
    // resume at B.
    EXPECT_EQ(db.sr_get_active_session()->current_game_id, 2);
    // Only the first session is complete, but the finished slot of the open one already counts,
    // giving two. Two of the three games remain although A itself still has repetitions to come.
    const auto stats = next->get_overall_stats(games(3));
    EXPECT_EQ(stats.total_sessions, 1);
    EXPECT_EQ(stats.total_slots_completed, 2);
    EXPECT_EQ(stats.games_remaining, 2);
}

TEST_F(SpacedRepetitionManagerTest, ResumingRestoresThePlaceAndThePlanOfTheRow) {
    auto manager = fresh("sequential", 3, 4);
    manager->get_or_resume_session(games(4));
    finish_session(*manager);
    manager = fresh("sequential", 3, 4);
    manager->get_or_resume_session(games(4));
    manager->complete_current_game();
    // Stored in the open row together with slot 1; both must come back below.
    manager->save_progress(17);
    SRHintConfig changed(4);
    changed.update_hint(1, 2, false);
    manager->update_hint_config(changed);

    auto resumed = std::make_unique<SpacedRepetitionManager>(db); // no schedule: the row gives it
    resumed->get_or_resume_session(games(4));
    EXPECT_EQ(resumed->current_slot_index, 1);
    EXPECT_EQ(resumed->current_move_index, 17);
    EXPECT_EQ(resumed->schedule->games_per_session, 3);
    EXPECT_EQ(resumed->schedule->repetitions_per_game, 4);
    // The changed plan wins over the default, whose first entry is size 5 with true.
    EXPECT_EQ(resumed->hint_config->get_hint_for_repetition(1), (RepetitionHint{2, false}));
    EXPECT_EQ(resumed->get_current_slot()->game_id, 2);
}

TEST_F(SpacedRepetitionManagerTest, AnImportDoesNotShiftASequentialSeries) {
    auto manager = fresh();
    manager->get_or_resume_session({30, 20, 10}); // newest first
    finish_session(*manager);
    manager = fresh();
    manager->get_or_resume_session({30, 20, 10});
    manager->complete_current_game();
    // A game imported now comes first in the list; the series keeps its order and appends it.
    const QList<qint64> after_import{40, 30, 20, 10};
    auto resumed = fresh();
    const auto session = *resumed->get_or_resume_session(after_import);
    // The known order stays in front and the unknown id goes to the end. With the list's own order
    // game 40 would take the first slot, and the repetitions of 30 would be credited to it.
    EXPECT_EQ(resumed->game_order, (QList<qint64>{30, 20, 10, 40}));
    EXPECT_EQ(session.study_slots[0].game_id, 30);
    EXPECT_EQ(session.study_slots[1].game_id, 20);
    EXPECT_EQ(resumed->get_current_slot()->game_id, 20);
    finish_session(*resumed);
    auto third = fresh();
    // Session 3 shows that the kept order was stored as well: 30 is at its third repetition and 10
    // enters as planned.
    const auto next = *third->get_or_resume_session(after_import);
    EXPECT_EQ(next.study_slots[0].game_id, 30);
    EXPECT_EQ(next.study_slots[0].repetition_number, 3);
    EXPECT_EQ(next.study_slots[2].game_id, 10);
    EXPECT_EQ(next.study_slots[2].repetition_number, 1);
}

TEST_F(SpacedRepetitionManagerTest, ResumingUsesTheStoredSlots) {
    auto manager = fresh("choose");
    manager->get_or_resume_session(games(3));
    finish_session(*manager);
    manager = fresh("choose");
    manager->get_or_resume_session(games(3));
    manager->complete_current_game();
    manager->assign_current_slot_game(3); // the player picks C for the new game
    // The choice overwrites the second place of the order, where game 2 stood. Game 3 keeps its
    // own third place too, so duplicates are allowed.
    EXPECT_EQ(manager->game_order, (QList<qint64>{1, 3, 3}));
    // Someone rewrites the order behind the series; the stored slot rows still name the games.
    db.conn->run("UPDATE SR_Sessions SET Game_Order_JSON = '[2, 1, 3]' WHERE Is_Completed = 0");
    auto resumed = fresh("choose");
    const auto session = *resumed->get_or_resume_session(games(3));
    // Had the slots been rebuilt from the rewritten order, game 2 would stand first here.
    EXPECT_EQ(session.study_slots[0].game_id, 1);
    EXPECT_EQ(session.study_slots[1].game_id, 3);
    EXPECT_EQ(resumed->get_current_slot()->game_id, 3);
}

TEST_F(SpacedRepetitionManagerTest, GameOrdersByMode) {
    auto random = fresh("random");
    SpacedRepetitionManagerTestPeer::prepare_game_order(*random, games(50));
    // Sorting a copy proves that the shuffle lost and doubled nothing; the comparison below proves
    // that it moved something.
    auto sorted = random->game_order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, games(50));
    EXPECT_NE(random->game_order, games(50));
    const auto shuffled = random->game_order;
    // Only the new ids 51 and 52 are added, in list order and unshuffled. Shuffling again would
    // change which game is due in a running series.
    SpacedRepetitionManagerTestPeer::prepare_game_order(*random, games(52));
    EXPECT_EQ(random->game_order.mid(0, 50), shuffled);
    EXPECT_EQ(random->game_order.mid(50), (QList<qint64>{51, 52}));
    SpacedRepetitionManagerTestPeer::prepare_game_order(*random, games(10)); // removed games stay
    EXPECT_EQ(random->game_order.size(), 52);

    struct Case {
        const char *setting;
        QList<qint64> order;
    };
    // The setting is the number of games to skip from the front: "2" leaves 3 and 4, and "9" skips
    // past all four. Text that is no number skips nothing.
    for (const Case &c : {Case{"2", {3, 4}}, Case{"9", {}}, Case{"x", {1, 2, 3, 4}}, Case{"", {1, 2, 3, 4}}}) {
        db.set_setting("sr_sequential_start", c.setting);
        auto sequential = fresh();
        SpacedRepetitionManagerTestPeer::prepare_game_order(*sequential, games(4));
        EXPECT_EQ(sequential->game_order, c.order) << c.setting;
    }
    auto manager = fresh();
    // Set after the manager got its schedule and still effective, so the setting is read when the
    // order is built.
    db.set_setting("sr_sequential_start", "9");
    const auto empty = *manager->get_or_resume_session(games(4));
    EXPECT_TRUE(empty.study_slots.isEmpty());
    // With no slots the session counts as completed from the start, yet it is stored and takes
    // number 1.
    EXPECT_TRUE(manager->is_session_completed());
    EXPECT_EQ(db.sr_get_last_session_number(), 1);
}

TEST_F(SpacedRepetitionManagerTest, FailuresAndReset) {
    SpacedRepetitionManager manager(db);
    // Without a schedule the start must fail before anything is written, as the next check on the
    // database shows.
    EXPECT_THROW(manager.start_new_session(1, games(2)), eklo::core::RuntimeError);
    EXPECT_FALSE(db.sr_get_latest_session());
    EXPECT_EQ(manager.get_hint_for_current_game(), (RepetitionHint{0, true}));

    auto series = fresh();
    series->get_or_resume_session(games(2));
    // There is no WHERE, so every stored row gets text that does not parse. Resuming must then
    // fall back to the given list and the default plan instead of throwing.
    db.conn->run("UPDATE SR_Sessions SET Game_Order_JSON = 'broken', Hint_Config_JSON = 'broken'");
    auto resumed = fresh();
    resumed->get_or_resume_session(games(2));
    EXPECT_EQ(resumed->game_order, games(2));
    EXPECT_EQ(resumed->hint_config->hints.size(), 5);
    resumed->reset_all_progress();
    EXPECT_FALSE(resumed->current_session);
    EXPECT_FALSE(db.sr_get_latest_session());
    // The reset removes the session and the stored rows but leaves the order in memory; numbering
    // starts again at 1.
    EXPECT_EQ(resumed->game_order, games(2));
    EXPECT_EQ(resumed->get_or_resume_session(games(2))->session_number, 1);
}
