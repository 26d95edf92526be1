/*
 * Checks session statistics at two levels. The first tests call the text, sorting, filtering and
 * summing functions on hand-made session maps and need no database. The later ones open the
 * statistics window from a real games window with an offline AuthManager and a temporary home,
 * then follow a selection or filter from one window to the other. Rows are identified by session
 * id throughout, so an expected order is simply a list of ids.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/session_statistics.h"
#include "eklo_study/ui/session_statistics_window.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;

namespace {

// Sets just the keys that sorting and filtering are tested on; the tests of rows and sums insert
// the remaining figures themselves.
QVariantMap session(int id, const QString &started, double completion, const QString &mode = "full_study") {
    return {{"Session_ID", id}, {"Started_At", started}, {"Completion_Percent", completion}, {"Game_Mode", mode}};
}

QList<int> ids(const QList<QVariantMap> &sessions) {
    QList<int> out;
    for (const auto &s : sessions) out << s.value("Session_ID").toInt();
    return out;
}

class SessionStatisticsTexts : public ::testing::Test {
protected:
    void SetUp() override { Localization::current_language = "en"; }
};

TEST_F(SessionStatisticsTexts, Durations) {
    struct Case {
        double seconds;
        const char *shown;
    };
    // Fractions are cut off, so 59.9 stays at 59 seconds, and a negative length counts as zero.
    // The hours part appears once there is a full hour and may outgrow two digits: 360000 / 3600 =
    // 100. For 3725 the split is 3600 + 2 * 60 + 5.
    for (const Case &c : std::initializer_list<Case>{
             {3725, "01:02:05"}, {65, "01:05"}, {0, "00:00"}, {59.9, "00:59"}, {-4, "00:00"}, {360000, "100:00:00"}})
        EXPECT_EQ(session_duration_text(c.seconds), c.shown) << c.seconds;
}

TEST_F(SessionStatisticsTexts, SortIsStableInBothDirections) {
    // History order: latest start first.
    QList<QVariantMap> sessions = {session(5, "2025-10-05T10:00:00", 50), session(4, "2025-10-04T10:00:00", 80),
                                   session(3, "2025-10-03T10:00:00", 50), session(2, "not a time", 80),
                                   session(1, "2025-10-01T10:00:00", 20)};
    struct Case {
        const char *column;
        bool reverse;
        QList<int> order;
    };
    // Sessions 5 and 3 tie at 50 percent, 4 and 2 at 80. Ties keep their history order in both
    // directions, so descending gives 4, 2, 5, 3, 1 and not the mirror image of the ascending
    // list, which would be 2, 4, 3, 5, 1.
    const QList<Case> cases = {
        {"completion", false, {1, 5, 3, 4, 2}},
        {"completion", true, {4, 2, 5, 3, 1}},
        // An unreadable start sorts as the earliest.
        {"started", true, {5, 4, 3, 1, 2}},
        {"started", false, {2, 1, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        // sort_sessions() works in place, so each case needs a fresh copy; otherwise the order of
        // ties would depend on the case before.
        QList<QVariantMap> sorted = sessions;
        sort_sessions(sorted, c.column, c.reverse);
        EXPECT_EQ(ids(sorted), c.order) << c.column << " " << c.reverse;
    }
}

TEST_F(SessionStatisticsTexts, PeriodsCountBackFromNow) {
    const QDateTime now = QDateTime::fromString("2025-10-21T12:00:00", Qt::ISODate);
    // The starts sit close to the limits. A day back from now is October 20 at 12:00, which keeps
    // session 1 (13:00) and drops session 2 (11:00). A month back is September 21 at 12:00:00, one
    // second before session 4. Session 6 has no start and passes only under "all".
    const QList<QVariantMap> sessions = {session(1, "2025-10-20T13:00:00", 0), session(2, "2025-10-20T11:00:00", 0),
                                         session(3, "2025-10-15T12:00:00", 0), session(4, "2025-09-21T12:00:01", 0),
                                         session(5, "2025-09-01T12:00:00", 0), session(6, "", 0)};
    struct Case {
        const char *period;
        QList<int> kept;
    };
    for (const Case &c : std::initializer_list<Case>{
             {"all", {1, 2, 3, 4, 5, 6}}, {"day", {1}}, {"week", {1, 2, 3}}, {"month", {1, 2, 3, 4}}})
        EXPECT_EQ(ids(filter_sessions_by_period(sessions, c.period, now)), c.kept) << c.period;
}

TEST_F(SessionStatisticsTexts, RowsAndAggregates) {
    QVariantMap s = session(9, "2025-10-21T14:03:07.5", 87.55, "");
    s.insert({{"Completed_At", "2025-10-21T14:30:00"},
              {"Game_ID", 12},
              {"Moves_Guessed", 30},
              {"Moves_Attempted", 34},
              {"Total_Moves", 0},
              {"Continuation_Count", 1},
              {"First_Try_Success", 25},
              {"Avg_Attempts_Per_Move", 1.125},
              {"Duration_Seconds", 3725.9}});
    // Each pair is an attempt number and a count of moves. Attempts from the third on share one
    // column, so 1 + 1 gives the "2" in the row, and 25 + 3 + 2 adds up to the 30 guessed moves.
    attach_attempt_figures(
        s, AttemptBreakdown::from_json({{"correct_by_attempt", QVariantList{QVariantList{1, 25}, QVariantList{2, 3},
                                                                            QVariantList{3, 1}, QVariantList{5, 1}}},
                                        {"wrong_moves", 4},
                                        {"wrong_clicks", 11}}));
    // An empty mode is shown as Full Study, and times are cut to the minute. The average 1.125 is
    // an exact tie and comes out as 1.12, not 1.13. With Total_Moves at 0 the moves cell has two
    // parts; a real total adds the third.
    EXPECT_EQ(session_row_values(s), QStringList({"2025-10-21 14:03", "2025-10-21 14:30", "Full Study", "12", "30/34",
                                                  "1", "87.5%", "25", "3", "2", "4", "11", "1.12", "01:02:05"}));
    s["Total_Moves"] = 40;
    EXPECT_EQ(session_row_values(s)[4], "30/34/40");

    // Has no Completed_At, so it counts as a session but not as a completed one.
    QVariantMap open = session(10, "2025-10-21T15:00:00", 10.0, "guess_next_move");
    open.insert({{"Duration_Seconds", 60}, {"Avg_Attempts_Per_Move", 0.0}});
    attach_attempt_figures(open, {});
    EXPECT_EQ(open.value("Wrong_Clicks").toInt(), 0);
    // Total time is 3725.9 + 60 = 3785.9 seconds, shown as 01:03:05, and the mean over both
    // sessions is 1892.95, shown as 31:32. Fractions are dropped when the text is made, not before
    // summing.
    const SessionAggregate figures = aggregate_sessions({s, open});
    // Completion over completed sessions only; attempts over sessions where it is not 0.
    EXPECT_EQ(summary_row_values("Total", figures),
              QStringList({"Total", "2", "30/34", "87.5%", "25", "3", "2", "4", "11", "1.12", "01:03:05", "31:32"}));
    // No sessions means no divisor for the averages; they must come out as zero.
    EXPECT_EQ(summary_row_values("Total", aggregate_sessions({})),
              QStringList({"Total", "0", "0/0", "0.0%", "0", "0", "0", "0", "0", "0.00", "00:00", "00:00"}));
    // The mode argument is just a label here: neither session was played in view_game, yet the
    // figures of both are printed.
    EXPECT_EQ(session_summary_line("week", std::optional<QString>("view_game"), figures),
              "Period: " + tr("week") +
                  " | Mode: View Game | Sessions: 2 | Completed: 1 | Moves: 30/34 | Total time: 01:03:05");
}

// The games window holds a raw pointer to the AuthManager, so games is declared after auth and
// released before it. The clock is not handed to the window, but advancing it runs work the
// windows have put off.
class SessionStatisticsWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<StudyGamesMainWindow> games;

    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        Localization::current_language = "en";
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        StudyGamesWindowOptions window_options;
        window_options.games_file = dir.filePath(".eklo/games.db");
        games = std::make_unique<StudyGamesMainWindow>(nullptr, auth.get(), window_options);
    }
    void TearDown() override {
        // The window goes first, while the home variable it was built under is still set.
        games.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    // Opens the window through the games window, as the two must be linked for selections to carry
    // over. A null pointer passes through the cast unchanged, so callers can assert on the result.
    SessionStatisticsWindow *open() {
        StudyGamesMainWindowTestPeer(*games).view_session_statistics();
        return static_cast<SessionStatisticsWindow *>(games->session_statistics_window.data());
    }
};

TEST_F(SessionStatisticsWindowTest, WithoutSessions) {
    auto *window = open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), tr("session_statistics_title"));
    EXPECT_EQ(window->summary_label->text(), "Period: " + tr("all") + " | Mode: " + tr("total") +
                                                 " | Sessions: 0 | Completed: 0 | Moves: 0/0 | Total time: 00:00");
    EXPECT_EQ(window->summary_tree->children(),
              QStringList({"total", "full_study", "guess_next_move", "sequential_memorization", "spaced_repetition",
                           "view_game"}));
    // Modes without sessions keep their row; cells 1, 3 and 9 are the session count, the average
    // completion and the average attempts.
    for (const QString &row : window->summary_tree->children()) {
        const QStringList values = window->summary_tree->values(row);
        EXPECT_EQ(values[1], "0");
        EXPECT_EQ(values[3], "0.0%");
        EXPECT_EQ(values[9], "0.00");
    }
    EXPECT_TRUE(window->sessions_tree->children().isEmpty());
}

TEST_F(SessionStatisticsWindowTest, FiltersSortsAndHandsASessionToTheGamesWindow) {
    const qint64 game = games->games_db->add_game("(;GM[1]SZ[19];B[aa];W[bb])");
    // The game was added after the window was built, so the list is loaded again to give the later
    // selection a row to find.
    StudyGamesMainWindowTestPeer(*games).load_game_list();
    auto &db = *games->study_db;
    const qint64 a = db.start_session(game, 1, 25, 5, 3, "full_study");
    db.complete_session(a, 2, 2, 2, 2, 30.0);
    const qint64 b = db.start_session(game, 1, 25, 5, 3, "spaced_repetition");
    // One miss and then a hit on the same move, which gives session b one second-try success and
    // one wrong click. It is never completed.
    db.record_guess_attempt(b, 1, 1, false);
    db.record_guess_attempt(b, 1, 2, true);
    // Both sessions started moments ago. Backdating a fixes the order b, a and puts it outside the
    // "week" period.
    db.conn->run("UPDATE Study_Sessions SET Started_At = ? WHERE Session_ID = ?", {"2025-01-01T10:00:00", a});

    auto *window = open();
    EXPECT_EQ(window->sessions_tree->children(), QStringList({QString::number(b), QString::number(a)}));
    EXPECT_EQ(window->sessions_tree->value(QString::number(b), "second_try"), "1");
    EXPECT_EQ(window->sessions_tree->value(QString::number(b), "wrong_clicks"), "1");

    // The mode narrows the line and the sessions; the summary table keeps every mode.
    SessionStatisticsWindowTestPeer(*window).on_mode_filter_selected("Spaced Repetition");
    EXPECT_EQ(window->mode_filter, std::optional<QString>("spaced_repetition"));
    EXPECT_EQ(window->mode_filter_var->currentText(), "Spaced Repetition");
    EXPECT_EQ(window->sessions_tree->children(), QStringList({QString::number(b)}));
    EXPECT_TRUE(window->summary_label->text().contains("Sessions: 1 | Completed: 0"));
    EXPECT_EQ(window->summary_tree->value("total", "sessions"), "2");
    // The total entry stands for no filter, kept as an empty optional and not as a mode key.
    SessionStatisticsWindowTestPeer(*window).on_mode_filter_selected(tr("total"));
    EXPECT_FALSE(window->mode_filter);

    // The period "week" leaves out the session started long ago.
    window->period_filter = "week";
    SessionStatisticsWindowTestPeer(*window).load_sessions();
    EXPECT_EQ(window->sessions_tree->children(), QStringList({QString::number(b)}));
    // No reload follows, so session a is still missing from the table. The sort below has to apply
    // the current filters again, not just reorder the rows on show.
    window->period_filter = "all";

    // Sorting by completion: ascending first, then descending.
    SessionStatisticsWindowTestPeer(*window).sort_sessions_by("completion");
    EXPECT_EQ(window->sessions_tree->children(), QStringList({QString::number(b), QString::number(a)}));
    SessionStatisticsWindowTestPeer(*window).sort_sessions_by("completion");
    EXPECT_EQ(window->sessions_tree->children(), QStringList({QString::number(a), QString::number(b)}));

    // A chosen session becomes the games window's highlighted one; a reload clears it.
    window->sessions_tree->selection_set({QString::number(a)});
    ASSERT_TRUE(games->selected_stats_session);
    EXPECT_EQ(games->selected_stats_session->session_id, a);
    const QStringList selected = games->games_tree->selection();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(games->games_tree->value(selected.front(), "id"), QString::number(game));
    SessionStatisticsWindowTestPeer(*window).load_sessions();
    EXPECT_FALSE(games->selected_stats_session);

    // The spaced-repetition row filters and opens the series statistics.
    window->summary_tree->selection_set({"spaced_repetition"});
    // Part of the reaction to the selection is deferred to the scheduler, so the clock must run
    // before the filter and the series window are checked.
    clock.advance(0);
    EXPECT_EQ(window->mode_filter, std::optional<QString>("spaced_repetition"));
    ASSERT_TRUE(window->sr_details);
    EXPECT_EQ(window->sr_details->windowTitle(), "Spaced Repetition Statistics");
    window->sr_details->destroy_window();

    // The summary row left its mode filter on, so b is the session still listed. Selecting it
    // gives on_close() a highlight to clear.
    window->sessions_tree->selection_set({QString::number(b)});
    EXPECT_TRUE(games->selected_stats_session);
    SessionStatisticsWindowTestPeer(*window).on_close();
    EXPECT_FALSE(games->selected_stats_session);
}

} // namespace
