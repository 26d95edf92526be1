/*
 * Checks the spaced repetition texts as plain functions first, then the configuration and hints
 * dialogs on a study database in a temporary home. Both dialogs follow the session rule that the
 * texts state: M games per session, N repetitions, and games + min(M, N) - 1 sessions. Handlers
 * are called through test peers while scripted boxes supply the answers. Dialogs are created with
 * new and may delete themselves, so the tests hold them in a QPointer and accept either a null
 * pointer or a destroyed window as closed.
 */
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/sr_dialog_texts.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Four alternating moves along one board row. Row 0 gives B[aa], W[ba], B[ca], W[da]; another row
// changes the second letter, so the games differ. Rows 0 to 18 stay on the board.
QString game_sgf(int row) {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[B]PW[W]");
    for (int i = 0; i < 4; ++i)
        sgf += QString(i % 2 ? ";W[%1%2]" : ";B[%1%2]").arg(QChar(u'a' + i)).arg(QChar(u'a' + row));
    return sgf + ")";
}

// Searches all descendants and compares the whole label, so the text must match exactly. Returns
// nullptr when no button has it.
QPushButton *button_named(QWidget *window, const QString &text) {
    for (auto *b : window->findChildren<QPushButton *>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TEST(SrDialogTexts, PreviewOfThreeGames) {
    // Three games at 5×5 need 3 + 5 - 1 = 7 sessions, so session 8 is the one that shows the
    // warning. The 3 in the statistics comes back as the games not yet studied.
    const QString text = sr_preview_text(5, 5, {4, 9, 2}, {0, 0, 0, 3, false});
    // min(10, 3 + 5) sessions, the last one past every game.
    EXPECT_TRUE(text.startsWith("📅 Spaced Repetition Schedule: 5×5\n\nSession 1: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Session 8: ⚠ No games (need more games in database)\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Session 9")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n" + QString(51, QChar(0x2550)) +
                              "\n\n📊 Your SR Progress:\n"
                              "• Completed sessions: 0\n• Unique games studied: 0\n• Total game views: 0\n"
                              "• Games not yet studied: 3\n\nHow it works:\n• Each session: study up to 5 games\n"
                              "• Each game: reviewed 5 times total\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("...and so on\n\nYou can pause at any move and resume later!\n")) << text.toStdString();

    // An empty game list replaces the whole preview, heading included, whatever M and N are.
    EXPECT_EQ(sr_preview_text(2, 3, {}, {}), "⚠ No games in database!\n\nPlease import games first.");

    struct Info {
        int m, n, games;
        const char *mode, *line;
    };
    // Sessions are games + min(M, N) - 1: 10 games at 5×2 give 10 + 2 - 1 = 11, and 9 games at 3×5
    // give 9 + 3 - 1 = 11. The last mode key has no label of its own and is printed as it is. With
    // no games the line is empty.
    for (const Info &c : std::initializer_list<Info>{
             {5, 5, 3, "full_study", "📊 Total: 3 games in database → 7 sessions needed | Mode: Full Study"},
             {5, 2, 10, "sequential_memorization",
              "📊 Total: 10 games in database → 11 sessions needed | Mode: Sequential"},
             {5, 1, 1, "guess_next_move", "📊 Total: 1 games in database → 1 sessions needed | Mode: guess_next_move"},
             // A session holds at most M games: with M < N each game is studied M times.
             {3, 5, 9, "full_study", "📊 Total: 9 games in database → 11 sessions needed | Mode: Full Study"},
             {1, 5, 4, "full_study", "📊 Total: 4 games in database → 4 sessions needed | Mode: Full Study"},
             {5, 5, 0, "full_study", ""}})
        EXPECT_EQ(sr_preview_info(c.m, c.n, c.games, c.mode), QString::fromUtf8(c.line)) << c.m << "x" << c.n;
}

// The texts promise what the schedule does: with fewer games per session than repetitions, each
// game is reviewed M times and the preview stops one session after the last game's last review.
TEST(SrDialogTexts, FewerGamesPerSessionThanRepetitions) {
    // Two games at 3×5 take 2 + 3 - 1 = 4 sessions. The fifth is shown only as the warning, and
    // the preview ends there.
    const QString text = sr_preview_text(3, 5, {4, 9}, {0, 0, 0, 2, false});
    EXPECT_TRUE(text.contains("• Each game: reviewed 3 times total (a session holds at most 3 games, fewer than the "
                              "5 repetitions)\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("reviewed 5 times")) << text.toStdString();
    EXPECT_TRUE(text.contains("Session 5: ⚠ No games")) << text.toStdString();
    EXPECT_FALSE(text.contains("Session 6")) << text.toStdString();
    EXPECT_TRUE(sr_confirm_text(1, 5, "sequential", "full_study", 4)
                    .contains("• 5 repetitions per game: each game is reviewed 1 times, as a session holds at most 1 "
                              "games\n"));
}

TEST(SrDialogTexts, Confirmation) {
    EXPECT_EQ(sr_confirm_text(3, 4, "random", "sequential_memorization", 12),
              "Start Spaced Repetition Study?\n\nScheme: 3×4\n• 3 games per session\n"
              "• 4 repetitions per game: each game is reviewed 3 times, as a session holds at most 3 games\n"
              "• Game selection: Random order (shuffled)\n\n• Study mode: Sequential\nAvailable games: 12\n\n"
              "Ready to begin?");
    struct Case {
        const char *key, *text;
    };
    // These keys pick the order of the games and are separate from the study mode, although
    // "sequential" resembles one of the mode labels.
    for (const Case &c : std::initializer_list<Case>{{"sequential", "Sequential order (1, 2, 3...)"},
                                                     {"random", "Random order (shuffled)"},
                                                     {"choose", "Choose manually each time"}})
        EXPECT_TRUE(sr_confirm_text(5, 5, c.key, "full_study", 1).contains(QString("• Game selection: ") + c.text));
    // With M not below N the extra clause is left out; the line break straight after "game" in the
    // expected text proves it.
    EXPECT_TRUE(sr_confirm_text(5, 5, "sequential", "full_study", 1).contains("• 5 repetitions per game\n"));
}

// Gives each test its own home directory and database. The directory is declared before the
// database, so it would also be destroyed after it.
class SrDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<StudyDatabase> study;
    QList<qint64> games;

    void SetUp() override {
        // Set before the database and the dialogs exist, so that a lookup of the study home made
        // by them lands in the temporary directory.
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        study = std::make_unique<StudyDatabase>(dir.filePath(".eklo/games.db"));
    }
    void TearDown() override {
        // The database goes first, while its directory and the home variable are still there.
        study.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    // Counts rows from 0 on each call, so a second call in one test would add the same moves
    // again. The ids are kept in the order of adding.
    void add_games(int count) {
        for (int i = 0; i < count; ++i) games.append(study->games_db->add_game(game_sgf(i)));
    }
    // Adds the row counts of both tables. Counts cannot be negative, so 0 means that both are
    // empty.
    int sr_rows() {
        return study->conn
            ->execute("SELECT (SELECT COUNT(*) FROM SR_Sessions) + (SELECT COUNT(*) FROM SR_Slot_Progress)")
            .fetchall()
            .front()[0]
            .toInt();
    }
    // Writes one session with one slot, which puts a row in each of the two tables that sr_rows()
    // counts. It uses the first added game, or id 1 when the list is empty, so add_games() should
    // come first where a real game matters.
    void add_series() {
        const qint64 session = study->sr_create_session(1, 1, 1);
        study->sr_create_slots(session, {{0, games.value(0, 1), 1}});
    }
};

// Holds the last values given to the confirm callback and how often it ran; calls stays 0 until
// the first confirmation.
struct Confirmed {
    int m = 0, n = 0;
    QString selection, mode;
    int calls = 0;
};

TEST_F(SrDialogsTest, ConfigurationReadsTheSettingsAndConfirmsOnlyOnYes) {
    add_games(3);
    // Stored as a decimal on purpose: the spin box must still come up with 3.
    study->set_setting("sr_games_per_session", "3.0");
    study->set_setting("sr_repetitions_per_game", "2");
    study->set_setting("sr_game_selection_mode", "random");
    study->set_setting("sr_study_mode", "sequential_memorization");
    Confirmed confirmed;
    // The callback captures this pointer by reference and reads it only when it runs, by which
    // time the assignment is done. QPointer turns null if the dialog has been deleted by then.
    QPointer<SpacedRepetitionConfigDialog> dialog = new SpacedRepetitionConfigDialog(
        nullptr, *study->games_db,
        [&](int m, int n, const QString &selection, const QString &mode) {
            // Called after the dialog has closed.
            EXPECT_TRUE(!dialog || dialog->is_destroyed());
            // The right side is built in full before the assignment, so the old count is read
            // first and carried over plus one.
            confirmed = {m, n, selection, mode, confirmed.calls + 1};
        },
        study.get());
    EXPECT_EQ(dialog->windowTitle(), "Spaced Repetition Study - Configuration");
    EXPECT_EQ(dialog->games_per_session_var->value(), 3);
    EXPECT_EQ(dialog->repetitions_per_game_var->value(), 2);
    EXPECT_EQ(dialog->game_selection(), "random");
    EXPECT_EQ(dialog->study_mode(), "sequential_memorization");
    EXPECT_TRUE(dialog->preview_text->toPlainText().startsWith("📅 Spaced Repetition Schedule: 3×2"));
    // Three games at 3×2: 3 + 2 - 1 = 4 sessions.
    EXPECT_EQ(dialog->info_label->text(), "📊 Total: 3 games in database → 4 sessions needed | Mode: Sequential");

    // The arrows refresh; a change of the selection does not.
    dialog->repetitions_per_game_var->stepUp();
    EXPECT_TRUE(dialog->preview_text->toPlainText().startsWith("📅 Spaced Repetition Schedule: 3×3"));
    const QString before = dialog->preview_text->toPlainText();
    dialog->set_game_selection("choose");
    EXPECT_EQ(dialog->preview_text->toPlainText(), before);

    ScriptedDialogs boxes;
    // Answering No must leave the dialog open and the callback unused, so that the same dialog can
    // be confirmed again below.
    boxes.expect(DialogCall::YesNo, "Confirm Study Scheme").answer_with(bool(false));
    SpacedRepetitionConfigDialogTestPeer(*dialog).confirm();
    EXPECT_TRUE(boxes.calls().back().message.contains("• Game selection: Choose manually each time"));
    // An assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->is_destroyed());
    EXPECT_EQ(confirmed.calls, 0);

    boxes.expect(DialogCall::YesNo, "Confirm Study Scheme").answer_with(bool(true));
    SpacedRepetitionConfigDialogTestPeer(*dialog).confirm();
    EXPECT_EQ(confirmed.calls, 1);
    EXPECT_EQ(confirmed.m, 3);
    // The setting was 2 and the arrow raised it to 3, so the callback receives what the widgets
    // show and not what was stored.
    EXPECT_EQ(confirmed.n, 3);
    EXPECT_EQ(confirmed.selection, "choose");
    EXPECT_EQ(confirmed.mode, "sequential_memorization");
}

TEST_F(SrDialogsTest, ConfigurationWithoutGamesRefusesToStartAndCancelCallsNothing) {
    int calls = 0;
    // No study database is passed here, so the values checked below are the dialog's defaults and
    // not stored settings.
    QPointer<SpacedRepetitionConfigDialog> dialog = new SpacedRepetitionConfigDialog(
        nullptr, *study->games_db, [&](int, int, const QString &, const QString &) { ++calls; });
    EXPECT_EQ(dialog->games_per_session_var->value(), 5);
    EXPECT_EQ(dialog->game_selection(), "sequential");
    EXPECT_EQ(dialog->study_mode(), "full_study");
    EXPECT_EQ(dialog->preview_text->toPlainText(), "⚠ No games in database!\n\nPlease import games first.");
    EXPECT_EQ(dialog->info_label->text(), "");
    ScriptedDialogs boxes;
    // Only the error box is scripted: with no games the confirmation question is not reached, and
    // the dialog stays open.
    boxes.expect(DialogCall::Error, "Error");
    SpacedRepetitionConfigDialogTestPeer(*dialog).confirm();
    EXPECT_EQ(boxes.calls().back().message, "No games in database!\n\nPlease import games before starting study.");
    EXPECT_FALSE(dialog->is_destroyed());
    button_named(dialog, "Cancel")->click();
    EXPECT_TRUE(!dialog || dialog->is_destroyed());
    EXPECT_EQ(calls, 0);
}

TEST_F(SrDialogsTest, ResetAllProgressAsksTwice) {
    add_games(1);
    add_series();
    QPointer<SpacedRepetitionConfigDialog> dialog = new SpacedRepetitionConfigDialog(nullptr, *study->games_db, {},
                                                                                     study.get());
    ScriptedDialogs boxes;
    struct Case {
        std::vector<bool> answers;
        bool deleted;
    };
    // The rows are added once, before the loop, so the case that deletes them has to come last. A
    // No to the first question ends the attempt, and a No to the second keeps the rows too.
    for (const Case &c : std::initializer_list<Case>{{{false}, false}, {{true, false}, false}, {{true, true}, true}}) {
        boxes.expect(DialogCall::YesNo, "Reset SR Progress?").answer_with(bool(c.answers[0]));
        if (c.answers.size() > 1) boxes.expect(DialogCall::YesNo, "Final Confirmation").answer_with(bool(c.answers[1]));
        if (c.deleted) boxes.expect(DialogCall::Info, "Progress Reset");
        SpacedRepetitionConfigDialogTestPeer(*dialog).reset_progress();
        // Works in both directions: the rows must be gone after two Yes answers and must still be
        // there after a refusal.
        EXPECT_EQ(sr_rows() == 0, c.deleted);
        EXPECT_FALSE(dialog->is_destroyed());
    }
    EXPECT_EQ(boxes.calls().back().message,
              "✓ All Spaced Repetition progress has been reset.\n\nYou can now start fresh from Session 1.");
    // A reset leaves the dialog open, so the test closes it itself.
    dialog->destroy_window();
}

TEST_F(SrDialogsTest, HintsEditorRowsSaveAndDefaults) {
    SRHintConfig plan(7);
    // Repetitions 6 and 7 get values that differ from the defaults, so a reset is visible in those
    // rows. Repetitions count from 1 while the dialog's rows count from 0: repetition 6 is index
    // 5.
    plan.update_hint(6, 4, false);
    plan.update_hint(7, 9, false);
    // A copy, since the dialog works on the caller's plan and the comparison after Cancel needs
    // the earlier state.
    const SRHintConfig original = plan;
    int applied = 0;
    QPointer<SRHintsEditorDialog> dialog = new SRHintsEditorDialog(nullptr, plan, [&](const SRHintConfig &given) {
        ++applied;
        EXPECT_EQ(given.hints, plan.hints);
    });
    EXPECT_EQ(dialog->windowTitle(), "SR Hints Configuration");
    ASSERT_EQ(dialog->hint_size_vars.size(), 7);
    EXPECT_EQ(dialog->hint_size_vars[5]->value(), 4);
    EXPECT_FALSE(dialog->hide_numbers_vars[6]->isChecked());

    // Defaults fill rows 6 and 7 with no hint and hidden numbers; Cancel then leaves the plan alone.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Reset to Defaults?").answer_with(bool(true));
    SRHintsEditorDialogTestPeer(*dialog).reset_defaults();
    // The question lists the defaults of five repetitions only, though this plan has seven.
    EXPECT_TRUE(boxes.calls().back().message.contains("Rep 5: region=0, hide numbers"));
    EXPECT_FALSE(boxes.calls().back().message.contains("Rep 6"));
    // One size per row: four shrinking steps of help are not assumed here, just 5, 7, 8, 10, then
    // no region from repetition 5 on. Row index 3, with region 10, still shows its numbers.
    const QList<int> sizes = {5, 7, 8, 10, 0, 0, 0};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(dialog->hint_size_vars[r]->value(), sizes[r]) << r;
    EXPECT_TRUE(dialog->hide_numbers_vars[5]->isChecked());
    EXPECT_TRUE(dialog->hide_numbers_vars[6]->isChecked());
    EXPECT_FALSE(dialog->hide_numbers_vars[3]->isChecked());
    button_named(dialog, "Cancel")->click();
    EXPECT_EQ(plan.hints, original.hints);
    EXPECT_EQ(applied, 0);

    // Save & Apply writes the rows into the caller's plan and hands it over.
    QPointer<SRHintsEditorDialog> second = new SRHintsEditorDialog(nullptr, plan, [&](const SRHintConfig &given) {
        ++applied;
        EXPECT_EQ(given.hints, plan.hints);
    });
    second->hint_size_vars[0]->setValue(2);
    second->hide_numbers_vars[0]->setChecked(false);
    SRHintsEditorDialogTestPeer(*second).save();
    // One call in total: the cancelled dialog added none.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(plan.get_hint_for_repetition(1), RepetitionHint(2, false));
    // This row was not touched in the second dialog and still has 4, not the default 0, so the
    // cancelled reset left no trace and saving keeps unedited rows.
    EXPECT_EQ(plan.get_hint_for_repetition(6), RepetitionHint(4, false));
    EXPECT_TRUE(!second || second->is_destroyed());
}

} // namespace

// The spaced repetition dialogs in the study windows' smoke test (see "Window smoke tests" in
// the toolkit's README).
TEST_F(SrDialogsTest, EveryDialogOpensAtItsSizeShowsSomethingAndCloses) {
    add_games(1);
    ScriptedDialogs boxes;
    // Boxes are not the subject here, so messages are allowed without being scripted one by one.
    boxes.allow_messages();
    SRHintConfig plan(7);
    // Each entry pairs a name with a function that creates and shows the window when called. The
    // functions capture by reference, so the plan and the database must live until the smoke test
    // returns.
    eklo::toolkit::WindowOpeners openers;
    openers.add("SpacedRepetitionConfigDialog",
                [&] { (new SpacedRepetitionConfigDialog(nullptr, *study->games_db, {}, study.get()))->show(); });
    openers.add("SRHintsEditorDialog",
                [&] { (new SRHintsEditorDialog(nullptr, plan, [](const SRHintConfig &) {}))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
}
