/*
 * Checks the text and rows that the two statistics windows build from a study database. The tests
 * write sessions straight through StudyDatabase, open a window on it, and compare the window's
 * trees and text panes with figures worked out by hand. The fixture gives each test a database of
 * its own in a temporary study home; one test closes it and lets the games window open the same
 * file instead. Windows made with a null parent are ended with destroy_window, and scripted
 * dialogs stand in for message boxes.
 */
#include "eklo_book/db/connection.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Builds a 19x19 game of six moves along row a, starting at column letter 'a' + first_point.
// game_sgf(6) gives ;B[ga];W[ha] and so on up to W[la], so starts that are six apart yield games
// with no point in common and are stored as different games.
QString game_sgf(int first_point) {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[B]PW[W]");
    for (int i = 0; i < 6; ++i) sgf += QString(i % 2 ? ";W[%1a]" : ";B[%1a]").arg(QChar(u'a' + first_point + i));
    return sgf + ")";
}

// Holds one open StudyDatabase for each test. The database lives inside dir, so TearDown closes it
// before dir is destroyed and its files go.
class StatisticsWindowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<StudyDatabase> study;

    void SetUp() override {
        // The study home points into the temporary folder for as long as the test runs, and
        // TearDown unsets it so that the next test starts without it.
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        Localization::current_language = "en";
        study = std::make_unique<StudyDatabase>(dir.filePath(".eklo/games.db"));
    }
    void TearDown() override {
        study.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    // A completed study session started at `started` (local ISO).
    qint64 completed_session(qint64 game, const QString &started, int attempted, double seconds) {
        // start_session takes only the game, so the wanted start time is written into the row
        // afterwards. The counts are derived with whole-number division: 10 attempted gives 5 and
        // 2.
        const qint64 id = study->start_session(game);
        study->complete_session(id, 50, attempted, attempted / 2, attempted / 4, seconds);
        study->conn->run("UPDATE Study_Sessions SET Started_At = ? WHERE Session_ID = ?", {started, id});
        return id;
    }
};

TEST_F(StatisticsWindowsTest, SeriesSessionsWithTheirSlotsAndOverallFigures) {
    const qint64 done = study->sr_create_session(1, 2, 2);
    study->sr_create_slots(done, {{0, 11, 1}, {1, 12, 1}});
    // Slot 0 gets 4 moves with 3 right, shown below as "4 moves", "75.0%" and "3/4".
    study->sr_complete_slot(done, 0, 4, 3, 5);
    // A slot completed with no moves at all is the case where a rate would divide by zero.
    study->sr_complete_slot(done, 1, 0, 0, 0);
    study->sr_complete_session(done);
    const qint64 active = study->sr_create_session(2, 2, 2);
    // Game 11 comes back here as repetition 2, so the four slots hold three different games: 11,
    // 12 and 13.
    study->sr_create_slots(active, {{0, 11, 2}, {1, 13, 1}});

    SpacedRepetitionManager manager(*study);
    QPointer<SRStatisticsDialog> dialog = new SRStatisticsDialog(nullptr, *study, manager);
    EXPECT_EQ(dialog->windowTitle(), "Spaced Repetition Statistics");
    auto *tree = dialog->sessions_tree;
    const QStringList rows = tree->children();
    // An ASSERT, because the lines below index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2);
    // Highest session number first; the active one has no end and is paused.
    const QStringList top = tree->values(rows[0]);
    EXPECT_EQ(top[0], "2");
    EXPECT_EQ(top.mid(2), QStringList({"-", "-", "2", "⏸ Paused"}));
    EXPECT_EQ(tree->values(rows[1]).last(), "✅ Complete");
    const QStringList slots_of_done = tree->children(rows[1]);
    ASSERT_EQ(slots_of_done.size(), 2);
    EXPECT_EQ(tree->values(slots_of_done[0]), QStringList({"  Game #11", "Rep 1", "4 moves", "75.0%", "3/4", "✓"}));
    // With 0 moves the rate is a dash, yet the slot still carries its completion mark.
    EXPECT_EQ(tree->values(slots_of_done[1]), QStringList({"  Game #12", "Rep 1", "0 moves", "-", "0/0", "✓"}));
    EXPECT_FALSE(tree->is_open(rows[1]));

    // Choosing a session opens it, choosing it again after another closes it.
    tree->selection_set({rows[1]});
    EXPECT_TRUE(tree->is_open(rows[1]));
    // Selecting a slot inside the session leaves the session open. It also moves the selection
    // away, so that the next selection of the session row is a change again and toggles it shut.
    tree->selection_set({slots_of_done[0]});
    EXPECT_TRUE(tree->is_open(rows[1]));
    tree->selection_set({rows[1]});
    EXPECT_FALSE(tree->is_open(rows[1]));

    // Without a games file the rate is over the games of the slots, completed or not: 2 of 3.
    const QString overall = dialog->overall_text->toPlainText();
    // Two sessions are stored, but the paused one is not counted.
    EXPECT_TRUE(overall.contains("  • Total Sessions: 1\n")) << overall.toStdString();
    // Games 11 and 12 have completed slots. Game 13 sits in an open slot, and the second slot of
    // game 11 adds no further game.
    EXPECT_TRUE(overall.contains("  • Unique Games Studied: 2\n")) << overall.toStdString();
    EXPECT_TRUE(overall.contains("  • Completion Rate: 66.7%\n")) << overall.toStdString();
    EXPECT_TRUE(overall.contains("master all 3 games")) << overall.toStdString();
    dialog->destroy_window();
}

// With a games file the rate is taken over the games stored there, not over the games of the
// slots. One studied game of four gives 25.0% with 3 left, where the slots alone would give 1 of
// 1.
TEST_F(StatisticsWindowsTest, SeriesOverallUsesTheGamesFileWhenGiven) {
    qint64 game = 0;
    // After the loop, game holds the id of the last game added, which is the one studied below.
    for (int i = 0; i < 4; ++i) game = study->games_db->add_game(game_sgf(i * 6));
    const qint64 session = study->sr_create_session(1, 1, 1);
    study->sr_create_slots(session, {{0, game, 1}});
    study->sr_complete_slot(session, 0, 6, 6, 6);
    SpacedRepetitionManager manager(*study);
    QPointer<SRStatisticsDialog> dialog = new SRStatisticsDialog(nullptr, *study, manager, study->games_db.get());
    const QString overall = dialog->overall_text->toPlainText();
    EXPECT_TRUE(overall.contains("  • Games Not Yet Studied: 3\n")) << overall.toStdString();
    EXPECT_TRUE(overall.contains("  • Completion Rate: 25.0%\n")) << overall.toStdString();
    dialog->destroy_window();
}

TEST_F(StatisticsWindowsTest, StudyStatisticsTabs) {
    // Both days come from the clock because the window opens on the current day.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    completed_session(1, yesterday + "T09:00:00", 20, 600);
    completed_session(2, today + "T08:00:00", 40, 1200);
    // The start carries a fraction of a second, and the history below still shows it cut to the
    // minute, as T10:30.
    completed_session(1, today + "T10:30:00.250000", 10, 300);
    study->start_session(3); // still open: no part of any figure

    QPointer<StatisticsWindow> window = new StatisticsWindow(nullptr, *study);
    EXPECT_EQ(window->windowTitle(), "Study Statistics");
    EXPECT_EQ(window->date_var->text(), today);
    EXPECT_TRUE(window->overall_text->toPlainText().contains("Total Sessions Completed: 3\n"));
    EXPECT_TRUE(window->overall_text->toPlainText().contains("Unique Games Studied: 2\n"));
    const QString daily = window->daily_text->toPlainText();
    EXPECT_TRUE(daily.contains("DAILY STATISTICS - " + today)) << daily.toStdString();
    EXPECT_TRUE(daily.contains("Sessions Completed: 2\n")) << daily.toStdString();
    // Today's two sessions last 1200 and 300 seconds, which makes 25.0 minutes; yesterday's 600
    // seconds stay out.
    EXPECT_TRUE(daily.contains("Total Time: 25.0 minutes\n")) << daily.toStdString();

    // Completed sessions only, latest start first.
    auto *history = window->history_tree;
    QStringList dates;
    for (const QString &iid : history->children()) dates << history->value(iid, "date");
    EXPECT_EQ(dates, QStringList({today + "T10:30", today + "T08:00", yesterday + "T09:00"}));
    // For the 10:30 session: 10 attempted, 5 right out of 50 as 10.0, 10 / 4 = 2, and 300 seconds
    // as 5.0 minutes.
    EXPECT_EQ(history->values(history->children().front()).mid(2), QStringList({"10", "10.0", "2", "5.0"}));

    // One change of day and what must show after it: the text left in the date entry and the
    // session count in the daily pane. The steps run in order on the same window, each from the
    // state the one before left.
    struct Step {
        std::function<void()> act;
        QString day;
        const char *count;
    };
    const QList<Step> steps = {
        {[&] { StatisticsWindowTestPeer(*window).select_yesterday(); }, yesterday, "Sessions Completed: 1\n"},
        {[&] { StatisticsWindowTestPeer(*window).select_today(); }, today, "Sessions Completed: 2\n"},
        // A day typed in another form matches nothing, and an empty entry is not today.
        {[&] {
             window->date_var->setText("21.10.2025");
             StatisticsWindowTestPeer(*window).load_daily_stats();
         },
         "21.10.2025", "Sessions Completed: 0\n"},
        {[&] {
             window->date_var->clear();
             StatisticsWindowTestPeer(*window).load_daily_stats();
         },
         "", "Sessions Completed: 0\n"},
    };
    for (const Step &step : steps) {
        step.act();
        const QString text = window->daily_text->toPlainText();
        EXPECT_EQ(window->date_var->text(), step.day);
        EXPECT_TRUE(text.contains(QString::fromUtf8(step.count))) << step.day.toStdString() << text.toStdString();
    }
    window->destroy_window();
}

TEST_F(StatisticsWindowsTest, GamesWindowOpensTheStatisticsAndTheDailyBox) {
    // The games window opens this same file itself, so the fixture's connection is closed first.
    study.reset();
    AuthManager::Options options;
    options.auth_mode = "OFFLINE";
    AuthManager auth(options);
    StudyGamesWindowOptions window_options;
    window_options.games_file = dir.filePath(".eklo/games.db");
    StudyGamesMainWindow games(nullptr, &auth, window_options);
    const qint64 id = games.study_db->start_session(1);
    // These numbers reappear in the box below: 8 of 10 is 80.0%, 90 seconds are 1.5 minutes, and 6
    // is the first-try count.
    games.study_db->complete_session(id, 10, 10, 8, 6, 90.0);

    ScriptedDialogs boxes;
    // The box has to be announced before the call that opens it.
    boxes.expect(DialogCall::Info, "Daily Statistics");
    StudyGamesMainWindowTestPeer(games).view_daily_stats();
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The whole message is compared, so the leading newline and the eight spaces after the last
    // one count too.
    EXPECT_EQ(boxes.calls()[0].message, QString("\nDaily Statistics (%1):\n\nSessions Completed: 1\n"
                                                "Total Time: 1.5 minutes\nAverage Completion: 80.0%\n"
                                                "First-Try Successes: 6\n        ")
                                            .arg(QDate::currentDate().toString("yyyy-MM-dd")));

    StudyGamesMainWindowTestPeer(games).view_statistics();
    ASSERT_TRUE(games.statistics_window);
    // As a child of the games window, the statistics window is deleted along with it by Qt, so
    // this test does not destroy it.
    EXPECT_EQ(games.statistics_window->parentWidget(), &games);
    // statistics_window is held under a more general type, so the cast is needed to reach
    // overall_text.
    EXPECT_TRUE(static_cast<StatisticsWindow *>(games.statistics_window.data())
                    ->overall_text->toPlainText()
                    .contains("Total Sessions Completed: 1\n"));
}

} // namespace

// The statistics windows in the study windows' smoke test (see "Window smoke tests" in the
// toolkit's README): over an empty study database.
TEST_F(StatisticsWindowsTest, EveryStatisticsWindowOpensAtItsSizeShowsSomethingAndCloses) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // Declared before the openers because the lambda below captures it by reference and the dialog
    // works with it.
    SpacedRepetitionManager manager(*study);
    eklo::toolkit::WindowOpeners openers;
    // The openers return nothing, so the smoke test gets no pointer to the window from them.
    openers.add("SRStatisticsDialog", [&] { (new SRStatisticsDialog(nullptr, *study, manager))->show(); });
    openers.add("StatisticsWindow", [&] { (new StatisticsWindow(nullptr, *study))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
}
