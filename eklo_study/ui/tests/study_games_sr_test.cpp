/*
 * Drives a spaced-repetition series through a games window: configuration, sessions, pause,
 * continue, stop and the stored statistics. The fixture builds three short games in a temporary
 * home folder and opens the window on them, while a virtual clock decides when scheduled work
 * runs. Modal questions are answered in two ways: a window subclass returns preset fields, and
 * scripted dialogs answer the message boxes, so an answer has to be in place before the call that
 * asks for it. The tests then compare labels, menu states, the loaded game and the database rows.
 * The home folder variable and the current language are shared by the whole process, so the
 * fixture sets both before each test.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// All games have the same length, so guess(0, kMoves) finishes whichever game is loaded.
constexpr int kMoves = 6;

// Game k plays its moves on row 2k, black first.
QString game_sgf(int k) {
    // For k = 1 the moves are ";B[ac]", ";W[bc]", ";B[cc]" and so on, since 'a' + 2 * 1 is 'c'.
    // Three games use rows 0, 2 and 4, so they share no point and a click meant for one game
    // cannot match a move of another.
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[Black %1]PW[White %1]RE[W+R]").arg(k);
    for (int i = 0; i < kMoves; ++i)
        sgf += QString(i % 2 ? ";W[%1%2]" : ";B[%1%2]").arg(QChar(u'a' + i)).arg(QChar(u'a' + 2 * k));
    return sgf + ")";
}

// The games window with its modal questions answered from the test.
class ScriptedGamesWindow : public StudyGamesMainWindow {
public:
    using StudyGamesMainWindow::StudyGamesMainWindow;
    // The question is asked about an existing session record, so the value matters once a series
    // is stored. Tests then set "continue" or "new" before they start the study again.
    QString start_choice = "cancel";
    std::optional<int> starting_game = 1;
    // An empty value stands for a cancelled choice; a test that picks a game by hand puts its id
    // here first.
    std::optional<qint64> chosen_game;
    // The three answers ignore their arguments, so they stay the same whichever session or game
    // the window offers.
    QString _ask_sr_start_choice(const SrSessionRecord &) override { return start_choice; }
    std::optional<int> _ask_starting_game_number(int) override { return starting_game; }
    std::optional<qint64> _choose_game_for_sr(int, std::optional<qint64>) override { return chosen_game; }
};

// The order of the members matters. They are destroyed in reverse, and the window holds a plain
// pointer to the auth manager, so the window has to be declared after it. The folder comes first
// because the files of the others lie in it.
class SeriesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<ScriptedGamesWindow> window;
    // QMap keeps its keys sorted, and the games are added in the order of k. The tests therefore
    // read the first key as the oldest game and the last key as the newest.
    QMap<qint64, int> row_of; // game id → k

    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        Localization::current_language = "en";
        {
            // The inner block ends the life of this database object before the window opens the
            // same file.
            eklo::games::GamesDatabase games(dir.filePath(".eklo/games.db"));
            for (int k = 0; k < 3; ++k) row_of[games.add_game(game_sgf(k))] = k;
        }
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        open_window();
    }
    void TearDown() override {
        window.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    void open_window() {
        // The old window is destroyed first. Without this line make_unique would build the new
        // window while the old one still had the same files in use.
        window.reset();
        StudyGamesWindowOptions options;
        options.games_file = dir.filePath(".eklo/games.db");
        options.hint_seed = 3;
        window = std::make_unique<ScriptedGamesWindow>(nullptr, auth.get(), options);
        // Lets work scheduled for the first 100 ms run now, so that it cannot mix with the steps
        // of a test.
        clock.advance(100);
    }
    // Clicks the right points of moves from + 1 to `to` of the loaded game. With k = 2, guess(0,
    // 2) clicks (0, 4) and (1, 4). A game must be loaded, because its id decides the row.
    void guess(int from, int to) {
        const int k = row_of.value(*window->current_game_id);
        for (int i = from; i < to; ++i) StudyGamesMainWindowTestPeer(*window).on_board1_click(i, 2 * k);
    }
    // Goes through the real dialog, with m games per session and n repetitions per game. The
    // confirmation is scripted before confirm(), which raises it. A failed ASSERT here leaves this
    // helper but not the calling test.
    void configure(int m, int n, const QString &selection, ScriptedDialogs &boxes) {
        StudyGamesMainWindowTestPeer(*window).start_spaced_repetition();
        auto *dialog = static_cast<SpacedRepetitionConfigDialog *>(window->sr_config_dialog.data());
        ASSERT_TRUE(dialog);
        dialog->games_per_session_var->setValue(m);
        dialog->repetitions_per_game_var->setValue(n);
        dialog->set_game_selection(selection);
        boxes.expect(DialogCall::YesNo, "Confirm Study Scheme").answer_with(true);
        SpacedRepetitionConfigDialogTestPeer(*dialog).confirm();
    }
    // Reads {true, false, false, false} without an active series and {false, true, true, true}
    // with one. Index 0 is the entry that starts a study; the other three need a series to act on.
    QList<bool> menu_state() const {
        QList<bool> state;
        for (QAction *action : window->sr_menu_actions) state << action->isEnabled();
        return state;
    }
    // A session must already be stored, since the optional is dereferenced directly.
    SrSessionRecord latest() { return *window->study_db->sr_get_latest_session(); }
    qint64 newest_game() const { return row_of.lastKey(); }
};

TEST_F(SeriesTest, ASeriesFromItsConfigurationToItsSecondSession) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    EXPECT_EQ(menu_state(), QList<bool>({true, false, false, false}));
    // Kept before the series starts, because the hint plan replaces the window's settings and the
    // end of the session has to bring this value back.
    const bool own_board2_hint = window->settings.hint_board2_enabled;
    configure(2, 2, "sequential", boxes);

    // Session 1: the first listed game (the newest) at repetition 1, with the plan's values.
    ASSERT_TRUE(window->current_game_id);
    EXPECT_EQ(*window->current_game_id, newest_game());
    EXPECT_EQ(window->session_game_mode, "spaced_repetition");
    EXPECT_EQ(window->finish_button->text(), "⏸ Pause Session");
    ASSERT_TRUE(window->edit_hints_button);
    EXPECT_FALSE(window->edit_hints_button->isHidden());
    EXPECT_FALSE(window->settings.hint_board1_enabled);
    EXPECT_EQ(window->settings.hint_board2_size, 5);
    EXPECT_EQ(window->settings.hint_board2_after, 0);
    EXPECT_EQ(window->feedback_label->text(), "Full Study (Repetition #1) - Use navigation buttons");
    // The newest game was added last, with k = 2, hence the names "Black 2" and "White 2".
    EXPECT_TRUE(window->game_info_label->text().endsWith("| Black 2 vs White 2 (W+R)"))
        << window->game_info_label->text().toStdString();
    EXPECT_EQ(menu_state(), QList<bool>({false, true, true, true}));
    EXPECT_EQ(window->study_db->get_setting("sr_games_per_session", ""), "2");

    guess(0, kMoves);
    // Runs what is due at the present moment without moving the time on. The end of the session is
    // looked for after this call, not right after the last click.
    clock.advance(0);
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().title, "Session Complete! 🎉");
    EXPECT_FALSE(window->sr_manager);
    EXPECT_EQ(menu_state(), QList<bool>({true, false, false, false}));
    EXPECT_EQ(latest().is_completed, 1);
    // The window's own values are back.
    EXPECT_TRUE(window->settings.hint_board1_enabled);
    EXPECT_EQ(window->settings.hint_board2_enabled, own_board2_hint);
    EXPECT_EQ(window->finish_button->text(), "✓ " + tr("finish_session"));

    // Continue Series: session 2 holds the first game again at repetition 2, then the next game.
    window->start_choice = "continue";
    StudyGamesMainWindowTestPeer(*window).start_spaced_repetition();
    EXPECT_EQ(latest().session_number, 2);
    EXPECT_EQ(*window->current_game_id, newest_game());
    EXPECT_EQ(window->feedback_label->text(), "Full Study (Repetition #2) - Use navigation buttons");
    EXPECT_EQ(window->settings.hint_board2_size, 7);
    guess(0, kMoves);
    // The question may be scripted after the last click, because the end of the game is handled by
    // the advance(0) that follows. The answer "yes" loads the next game.
    boxes.expect(DialogCall::YesNo, "Game Complete").answer_with(true);
    clock.advance(0);
    EXPECT_TRUE(boxes.calls().back().message.contains("Repetition #1"));
    ASSERT_TRUE(window->current_game_id);
    EXPECT_NE(*window->current_game_id, newest_game());

    // Pause after two moves: the series keeps slot and move; a new window finds it again.
    guess(0, 2);
    boxes.expect(DialogCall::YesNo, "Pause Session?").answer_with(true);
    window->finish_button->click();
    EXPECT_EQ(boxes.calls().back().title, "Session Paused");
    // Slots count from 0, so index 1 is the second game of the session, and two guessed moves give
    // move index 2.
    EXPECT_EQ(latest().current_slot_index, 1);
    EXPECT_EQ(latest().current_move_index, 2);
    // With three games the index is 3 - 2 = 1, the middle id. The series went from the newest game
    // to the one added before it.
    const qint64 paused_game = row_of.keys().at(row_of.size() - 2);
    open_window();
    // The new window already shows an active series in its menu, before any game has been loaded
    // again.
    EXPECT_EQ(menu_state(), QList<bool>({false, true, true, true}));
    StudyGamesMainWindowTestPeer(*window).continue_sr_study();
    ASSERT_TRUE(window->current_game_id);
    EXPECT_EQ(*window->current_game_id, paused_game);
    EXPECT_EQ(window->game_controller->current_move_index, 2);

    // Stop: the session counts as completed with what was left.
    boxes.expect(DialogCall::YesNo, "Stop Study?").answer_with(true);
    StudyGamesMainWindowTestPeer(*window).stop_sr_study();
    EXPECT_EQ(latest().is_completed, 1);
    EXPECT_FALSE(window->sr_manager);
    EXPECT_EQ(boxes.calls().back().title, "Study Stopped");
}

TEST_F(SeriesTest, NewSeriesThenCancelKeepsTheOldSeries) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    configure(1, 2, "sequential", boxes);
    boxes.expect(DialogCall::YesNo, "Pause Session?").answer_with(true);
    StudyGamesMainWindowTestPeer(*window).pause_sr_session();
    window->start_choice = "new";
    boxes.expect(DialogCall::YesNo, "New Spaced Repetition Series").answer_with(true);
    StudyGamesMainWindowTestPeer(*window).start_spaced_repetition();
    ASSERT_TRUE(window->sr_config_dialog);
    // The button is found by its text, which works because the fixture sets the language to
    // English.
    for (auto *button : window->sr_config_dialog->findChildren<QPushButton *>())
        if (button->text() == "Cancel") button->click();
    // The stored session and the manager in the window must both survive the cancelled dialog.
    EXPECT_TRUE(window->study_db->sr_get_active_session().has_value());
    EXPECT_TRUE(window->sr_manager);

    // Confirming the new scheme is what resets: a fresh session 1.
    boxes.expect(DialogCall::YesNo, "New Spaced Repetition Series").answer_with(true);
    configure(1, 3, "sequential", boxes);
    // A size of 1 shows that the earlier session was removed and not just followed by another. The
    // 3 repetitions below show that the remaining one is the new one, as the old one had 2.
    EXPECT_EQ(window->study_db->sr_get_session_history().size(), 1);
    EXPECT_EQ(latest().repetitions_per_game, 3);
}

TEST_F(SeriesTest, HandPickedGamesAndGamesTheListDoesNotHold) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // Cancelling the hand-picked choice starts nothing.
    window->chosen_game.reset();
    configure(1, 1, "choose", boxes);
    EXPECT_FALSE(window->current_game_id);

    // A game missing from the list is listed and selected, so the series goes on.
    const qint64 oldest = row_of.firstKey();
    for (const QString &iid : window->games_tree->children())
        if (window->games_tree->value(iid, "id") == QString::number(oldest)) window->games_tree->remove({iid});
    // The cancelled choice left a series without a loaded game. This start therefore takes the
    // "continue" answer and asks for the game a second time, now with an id to return.
    window->chosen_game = oldest;
    window->start_choice = "continue";
    StudyGamesMainWindowTestPeer(*window).start_spaced_repetition();
    ASSERT_TRUE(window->current_game_id);
    EXPECT_EQ(*window->current_game_id, oldest);
    EXPECT_EQ(window->session_game_mode, "spaced_repetition");

    // Edit Hints mid-game: a plan without hints for repetition 1, applied to the game at its move.
    guess(0, 2);
    StudyGamesMainWindowTestPeer(*window).edit_sr_hints();
    auto *hints = static_cast<SRHintsEditorDialog *>(window->sr_hints_dialog.data());
    ASSERT_TRUE(hints);
    // Index 0 holds the values of repetition 1. A size of 0 means no hint, which is why the board
    // 2 hint is off after saving.
    hints->hint_size_vars[0]->setValue(0);
    SRHintsEditorDialogTestPeer(*hints).save();
    clock.advance(0);
    EXPECT_EQ(boxes.calls().back().title, "Hints Updated");
    // New hints must not restart the game; the two guessed moves stay.
    EXPECT_EQ(window->game_controller->current_move_index, 2);
    EXPECT_FALSE(window->settings.hint_board2_enabled);
    // Compares the first seven characters: the plan opens with the new size 0, and the rest of the
    // text is left open.
    EXPECT_EQ(window->study_db->sr_get_active_session()->hint_config_json.left(7), "[[0, tr");
}

TEST_F(SeriesTest, AHandPickedGameIsFoundAgainAfterTheWindowCloses) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // The middle game is neither the newest nor the oldest, so a fallback to either end of the
    // list would be noticed.
    const qint64 picked = row_of.keys().at(1);
    window->chosen_game = picked;
    configure(1, 2, "choose", boxes);
    ASSERT_TRUE(window->current_game_id);
    EXPECT_EQ(*window->current_game_id, picked);
    // Closed mid-game without a pause: the series keeps the stored slot (its game included).
    guess(0, 3);
    open_window();
    window->chosen_game.reset(); // a new choice would be cancelled: the stored game must come back
    StudyGamesMainWindowTestPeer(*window).continue_sr_study();
    ASSERT_TRUE(window->current_game_id);
    EXPECT_EQ(*window->current_game_id, picked);
    // Without a pause the move reached is not stored, so the game comes back at move 0 and not at
    // 3. After a pause, as in the first test, it comes back at its move.
    EXPECT_EQ(window->game_controller->current_move_index, 0);
}

TEST_F(SeriesTest, MenuStatesFollowTheSeriesInBothLanguages) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    configure(1, 2, "sequential", boxes);
    // English comes last because the box titles expected after the loop are English.
    for (const char *language : {"uk", "en"}) {
        StudyGamesMainWindowTestPeer(*window).set_language(language);
        EXPECT_EQ(menu_state(), QList<bool>({false, true, true, true})) << language;
    }
    boxes.expect(DialogCall::YesNo, "Stop Study?").answer_with(true);
    StudyGamesMainWindowTestPeer(*window).stop_sr_study();
    StudyGamesMainWindowTestPeer(*window).set_language("uk");
    EXPECT_EQ(menu_state(), QList<bool>({true, false, false, false}));
    // tr() is evaluated while Ukrainian is current, so the expected text follows the language of
    // the menu.
    EXPECT_TRUE(window->sr_menu_actions[0]->text().contains(tr("spaced_repetition_study")));
    StudyGamesMainWindowTestPeer(*window).set_language("en");
}

TEST_F(SeriesTest, ContinueAndStatisticsWithoutASeries) {
    ScriptedDialogs boxes;
    // Messages are not allowed in general in this test, so each warning is scripted just before
    // the call that shows it.
    boxes.expect(DialogCall::Warning, "No Active Session");
    StudyGamesMainWindowTestPeer(*window).continue_sr_study();
    boxes.expect(DialogCall::Warning, "No Data");
    StudyGamesMainWindowTestPeer(*window).show_sr_statistics();
    EXPECT_EQ(StudyGamesMainWindowTestPeer(*window).format_sr_series_details(), "No Spaced Repetition sessions yet.");
}

TEST_F(SeriesTest, SummaryAndDetailsOfTheStoredSeries) {
    auto &db = *window->study_db;
    const qint64 first = db.sr_create_session(1, 2, 3, "random", "sequential_memorization");
    db.sr_create_slots(first, {{0, 7, 1}});
    // These numbers come back in the slot's line below: 6 of 8 moves right gives 75.0%, reached
    // with 11 attempts. Slot index 0 is printed as 1.
    db.sr_complete_slot(first, 0, 8, 6, 11);
    db.sr_complete_session(first);
    const qint64 second = db.sr_create_session(2, 2, 3, "random", "sequential_memorization");
    db.sr_create_slots(second, {{0, 7, 2}, {1, 9, 1}});
    // Slot index 1 and move 4 are printed as "current slot 2, move 4".
    db.sr_update_session_progress(second, 1, 9, 4);
    // One of the two sessions is completed, which gives "1/2", and one of the three slots is done,
    // which gives "1/3".
    EXPECT_EQ(StudyGamesMainWindowTestPeer(*window).get_sr_series_summary(),
              QStringList({"#1", "2×3", "random / Sequential", "1/2", "1/3", "2", "active, last #2"}));
    const QString details = StudyGamesMainWindowTestPeer(*window).format_sr_series_details();
    const QStringList lines = details.split('\n');
    // The last check reads index 13, so at least 14 lines are needed. The lines with start and end
    // times are compared in part, because those times differ from run to run.
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines[0], "Sessions: 2 total, 1 completed, 1 active");
    EXPECT_EQ(lines[1], "Selection mode: random");
    EXPECT_EQ(lines[2], "Study mode: Sequential");
    EXPECT_TRUE(lines[4].startsWith("Session #1 [completed] started ")) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(", ended ")) << lines[4].toStdString();
    EXPECT_EQ(lines[5], "  Slot | Game # | Rep | Status    | Moves       | Accuracy | Attempts");
    EXPECT_EQ(lines[7], "     1 |      7 |   1 | done      |     6/8     |    75.0% |       11");
    EXPECT_TRUE(lines[9].endsWith(", current slot 2, move 4")) << lines[9].toStdString();
    // A slot not yet played has 0 moves, and its accuracy is printed as 0.0% without a division by
    // zero showing up.
    EXPECT_EQ(lines[13], "     2 |      9 |   1 | pending   |     0/0     |     0.0% |        0");
}

} // namespace
