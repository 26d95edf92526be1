/*
 * Drives a whole joseki window against a small tree database, with clicks sent through the canvas
 * and menu or button operations called through the peer. Each test gets its own temporary
 * directory, virtual clock and scripted message boxes, so delays and dialogs are under its
 * control. The tests then compare the three things that must stay in step: the recorded moves, the
 * walker's position in the tree, and what is drawn. Recorded moves keep the tree's orientation,
 * while stones and labels are read at displayed points.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/modes/joseki_settings.h"
#include "eklo_study/modes/joseki_symmetry.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A small joseki tree: the 3-4 point with a low approach and a high approach; below the low
// approach a tenuki, and below the tenuki the tree goes on.
//   B(3,4) ── W(5,3) ── B(5,4) ── W(6,4)
//          │          └─ B tenuki ── W(4,6)
//          └─ W(5,4) ── B(5,3)
struct JosekiFixture : public ::testing::Test {
    // The directory, clock and boxes are declared before the window because members are destroyed
    // in reverse order: the window goes first, while the things it uses still exist.
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<JosekiTestWindow> window;
    // Not owned: it points into the current window, so it changes with each open() and must not be
    // used after window.reset().
    JosekiMode *mode = nullptr;

    void SetUp() override {
        // Set before the window is built, so that the settings file lands in the temporary home
        // and not in the user's own.
        qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
        {
            // The inner scope closes this tree object before open() lets the window use the same
            // database file.
            EkloJosekiTree tree(dir.filePath("tree.db"));
            const qint64 root = tree.add_move(std::nullopt, "B", 3, 4);
            const qint64 low = tree.add_child(root, 5, 3);
            const qint64 press = tree.add_child(low, 5, 4);
            tree.add_child(press, 6, 4);
            // The tree stores a tenuki as the point (0, 0), whereas the mode records it in
            // current_moves as (-1, -1).
            const qint64 tenuki = tree.add_child(low, 0, 0);
            tree.add_child(tenuki, 4, 6);
            const qint64 high = tree.add_child(root, 5, 4);
            tree.add_child(high, 5, 3);
        }
        open();
    }
    void TearDown() override { qunsetenv("EKLO_STUDY_HOME"); }
    void open() {
        // The old window has to go first: assigning the result of make_unique alone would build
        // the new one while the old one still had the same databases open.
        window.reset();
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        window = std::make_unique<JosekiTestWindow>(options);
        mode = window->mode;
    }

    // A click on the board point, through the canvas.
    void click(int x, int y) {
        const auto centre = mode->board_renderer->get_canvas_coordinates(x, y);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(centre);
        // The event goes to the viewport, the child widget that receives a graphics view's mouse
        // input, so the centre is converted to view coordinates first.
        QTest::mouseClick(mode->board_canvas->viewport(), Qt::LeftButton, {}, mode->board_canvas->view_point(*centre));
    }
    QString stone(int x, int y) const { return mode->board.get_stone(x, y); }
    // The letters drawn at a board point.
    QStringList labels_at(int x, int y) const {
        QStringList letters;
        const auto centre = *mode->board_renderer->get_canvas_coordinates(x, y);
        // Several items carry the tag for one label, and not all need be text, so the cast filters
        // them and repeated letters are merged below.
        for (int id : mode->board_canvas->find_withtag("move_label")) {
            const auto box = mode->board_canvas->bbox(QString::number(id));
            auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(mode->board_canvas->item(id));
            if (box && box->contains(centre) && text) letters.append(text->text());
        }
        letters.removeDuplicates();
        return letters;
    }
    int items(const QString &tag) const { return static_cast<int>(mode->board_canvas->find_withtag(tag).size()); }
};

} // namespace

TEST_F(JosekiFixture, WalkPlaysLabelledContinuationsAndStepsBack) {
    EXPECT_EQ(mode->available_next_moves, (MoveList{{"B", 3, 4}}));
    EXPECT_EQ(labels_at(3, 4), QStringList{"A"});
    click(3, 4);
    EXPECT_EQ(stone(3, 4), "Black Stone");
    // Letters follow the order of this list: (5, 3) is A and (5, 4) is B.
    EXPECT_EQ(mode->available_next_moves, (MoveList{{"W", 5, 3}, {"W", 5, 4}}));
    EXPECT_EQ(labels_at(5, 3), QStringList{"A"});
    EXPECT_EQ(labels_at(5, 4), QStringList{"B"});
    EXPECT_EQ(items("last_move"), 1);
    click(5, 4);
    EXPECT_EQ(stone(5, 4), "White Stone");
    EXPECT_EQ(mode->stats_label->text(), "Variations: 1\nMoves: 2");
    JosekiModeTestPeer(*mode).prev_move();
    EXPECT_EQ(stone(5, 4), "");
    // Prev has to move the walker back too; a stone removed from the board alone would leave the
    // wrong continuations on offer.
    EXPECT_EQ(mode->db->get_current_position(), mode->db->search_position({{3, 4}}));
    // The move last played from here comes back with Next, and its label is green.
    JosekiModeTestPeer(*mode).refresh_board();
    const auto green = [&] {
        for (int id : mode->board_canvas->find_withtag("move_label")) {
            auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(mode->board_canvas->item(id));
            if (text && text->text() == "B" && text->brush().color() == QColor("#00AA00")) return true;
        }
        return false;
    };
    EXPECT_TRUE(green());
    // Next takes the remembered (5, 4), although (5, 3) comes first in the list.
    JosekiModeTestPeer(*mode).next_move();
    EXPECT_EQ(mode->current_moves.back(), (JosekiEntry{"W", 5, 4}));
    JosekiModeTestPeer(*mode).next_move();
    EXPECT_EQ(mode->current_moves.size(), 3);
    EXPECT_EQ(mode->stats_label->text(), "🏁 End of variant");
    // The end notice is temporary: after 5000 ms of virtual time the counts are back in the same
    // label.
    clock.advance(5000);
    EXPECT_EQ(mode->stats_label->text(), "Variations: 2\nMoves: 4");
    JosekiModeTestPeer(*mode).go_to_start();
    EXPECT_TRUE(mode->current_moves.isEmpty());
    EXPECT_EQ(stone(3, 4), "");
}

TEST_F(JosekiFixture, ClicksOnEveryImageOfAContinuationTurnTheDisplay) {
    for (int k = 0; k < 8; ++k) {
        // Back to the empty board, so that the next first click can choose a new orientation.
        JosekiModeTestPeer(*mode).go_to_start();
        const QPoint first = apply_symmetry(3, 4, k);
        click(first.x(), first.y());
        EXPECT_EQ(stone(first.x(), first.y()), "Black Stone") << k;
        EXPECT_EQ(mode->current_symmetry, k) << k;
        // The replies are labelled in the same orientation, and a click there plays them.
        const QPoint reply = apply_symmetry(5, 4, k);
        EXPECT_EQ(labels_at(reply.x(), reply.y()), QStringList{"B"}) << k;
        click(reply.x(), reply.y());
        EXPECT_EQ(stone(reply.x(), reply.y()), "White Stone") << k;
        // The record keeps the tree's coordinates whatever the display shows; otherwise the walker
        // could not match later moves against the tree.
        EXPECT_EQ(mode->current_moves.back(), (JosekiEntry{"W", 5, 4})) << k;
    }
    // Prev shows the rest in the tree's orientation.
    JosekiModeTestPeer(*mode).prev_move();
    // The last round had k = 7 with Black at (16, 17); after Prev the same stone is drawn at (3,
    // 4).
    EXPECT_EQ(mode->current_symmetry, 0);
    EXPECT_EQ(stone(3, 4), "Black Stone");
}

TEST_F(JosekiFixture, TenukiFollowsTheTreesTenukiAndPrevStaysInStep) {
    click(3, 4);
    click(5, 3);
    JosekiModeTestPeer(*mode).tenuki();
    EXPECT_EQ(mode->current_moves.back(), (JosekiEntry{"B", -1, -1}));
    EXPECT_EQ(mode->available_next_moves, (MoveList{{"W", 4, 6}}));
    JosekiModeTestPeer(*mode).tenuki(); // two in a row are refused
    EXPECT_EQ(mode->current_moves.size(), 3);
    click(4, 6);
    EXPECT_EQ(stone(4, 6), "White Stone");
    // The first Prev takes back W(4, 6), the second the tenuki. Since the tree holds this tenuki,
    // the walker has to step back for both.
    JosekiModeTestPeer(*mode).prev_move();
    JosekiModeTestPeer(*mode).prev_move();
    EXPECT_EQ(mode->available_next_moves, (MoveList{{"B", 5, 4}, {"B", 0, 0}}));
    // The tenuki continuation is not labelled; the next one takes the following letter.
    EXPECT_EQ(labels_at(5, 4), QStringList{"A"});
    // Nine items belong to the one labelled continuation; the screenshot test finds 18 for two.
    EXPECT_EQ(items("move_label"), 9);

    // Where the tree has no tenuki the entry is only recorded, and Prev leaves the walker.
    JosekiModeTestPeer(*mode).go_to_start();
    click(3, 4);
    const auto walker = mode->db->get_current_position();
    JosekiModeTestPeer(*mode).tenuki();
    EXPECT_EQ(mode->db->get_current_position(), walker);
    JosekiModeTestPeer(*mode).prev_move();
    EXPECT_EQ(mode->db->get_current_position(), walker);
    // Had Prev moved the walker, it would stand at the start, where B(3, 4) is the sole
    // continuation instead of these two.
    EXPECT_EQ(mode->available_next_moves.size(), 2);
}

TEST_F(JosekiFixture, GuessAsWhiteAnswersForBlackAndDropsAStaleAnswer) {
    // Black is now the side the mode answers for, 500 ms after a correct White move.
    mode->set_setting("guess_play_as", QString("white"));
    boxes.expect(DialogCall::Info, "Guess Mode Enabled");
    JosekiModeTestPeer(*mode).switch_mode("guess");
    EXPECT_EQ(items("move_label"), 0);
    click(17, 4); // an image of Black's first move: right whoever plays it
    EXPECT_EQ(stone(17, 4), "Black Stone");
    // After Black's move it is the player's turn as White, so no answer may be waiting.
    EXPECT_EQ(clock.pending(), 1); // the study clock only
    click(12, 12);
    // One wrong click draws a marker of two items, which a timer removes after 1000 ms.
    EXPECT_EQ(items("wrong_move"), 2);
    clock.advance(1000);
    EXPECT_EQ(items("wrong_move"), 0);
    // The click on (17, 4) selected symmetry 1, so W(5, 3) has to be clicked at (15, 3).
    const QPoint low = apply_symmetry(5, 3, mode->current_symmetry);
    click(low.x(), low.y());
    EXPECT_EQ(mode->current_moves.size(), 2);
    // Checks both sides of the 500 ms delay: nothing at 499, the answer at 500.
    clock.advance(499);
    EXPECT_EQ(mode->current_moves.size(), 2);
    clock.advance(1);
    ASSERT_EQ(mode->current_moves.size(), 3);
    // The tree offers Black both (5, 4) and a tenuki here, so the test fixes just the colour.
    EXPECT_EQ(std::get<0>(mode->current_moves.back()), "B");

    // An answer chosen for a position the player has left is not played.
    JosekiModeTestPeer(*mode).go_to_start();
    click(3, 4);
    click(5, 4);
    JosekiModeTestPeer(*mode).prev_move();
    // This goes past the 500 ms at which the answer to (5, 4) was due.
    clock.advance(600);
    EXPECT_EQ(mode->current_moves.size(), 1);
}

TEST_F(JosekiFixture, ReplayToItsEndAndTheNextStart) {
    click(3, 4);
    click(5, 3);
    click(5, 4);
    // With a single line in the history the replay has no other sequence to choose, so the steps
    // below are fixed.
    mode->session_history = {mode->current_moves}; // the one line viewed
    mode->set_setting("replay_corner", QString("top-right"));
    mode->set_setting("replay_play_as", QString("black"));
    boxes.expect(DialogCall::Info, "Replay Mode Started");
    JosekiModeTestPeer(*mode).switch_mode("replay");
    EXPECT_EQ(boxes.calls().back().message,
              "Replay Joseki mode is now active!\n\nCorner: Top-Right\nPlaying as: B\nMoves to replay: 3\n\n"
              "Click on the board to replay the joseki sequence.\nYou have 3 attempts per move.");
    // Symmetry 1 mirrors left to right and puts the sequence in the top-right corner.
    EXPECT_EQ(mode->current_symmetry, 1);
    EXPECT_EQ(items("move_label"), 0);
    EXPECT_EQ(items("replay_hint"), 1);
    // Wrong clicks count towards the exact hint.
    for (int i = 0; i < 3; ++i) click(10, 10);
    EXPECT_EQ(items("exact_hint"), 1);
    EXPECT_EQ(items("wrong_replay_click"), 3);
    clock.advance(1000);
    EXPECT_EQ(items("wrong_replay_click"), 0);
    click(17, 4); // B(3,4) mirrored left-right
    EXPECT_EQ(mode->replay_current_step, 1);
    clock.advance(500); // White's answer
    // W(5, 3) is played by the mode and mirrored to (15, 3), so the step moves from 1 to 2 without
    // a click.
    EXPECT_EQ(mode->replay_current_step, 2);
    EXPECT_EQ(stone(15, 3), "White Stone");
    click(15, 4);
    EXPECT_EQ(mode->replay_current_step, 3);
    boxes.expect(DialogCall::Info, "Replay Mode Started");
    // With all three moves done, a click anywhere starts a replay again; (1, 1) is not judged as a
    // move.
    click(1, 1);
    EXPECT_EQ(mode->replay_current_step, 0);
    EXPECT_TRUE(mode->current_moves.isEmpty());

    boxes.allow_messages();
    JosekiModeTestPeer(*mode).switch_mode("view");
    // Leaving replay has to clear the target sequence as well as bring the labels back.
    EXPECT_TRUE(mode->replay_target_sequence.isEmpty());
    EXPECT_GT(items("move_label"), 0);
}

TEST_F(JosekiFixture, ReplayWithNothingViewedWalksTheTree) {
    // A fixed seed makes the random choice the same on each run.
    mode->random_engine.seed(11);
    mode->set_setting("replay_corner", QString("top-left"));
    boxes.expect(DialogCall::Info, "Replay Mode Started");
    // No move has been played, so there is no viewed line and the sequence has to come from the
    // tree.
    JosekiModeTestPeer(*mode).enable_replay_mode();
    const auto &sequence = mode->replay_target_sequence;
    ASSERT_GE(sequence.size(), 2);
    // The longest path has four moves, for example B(3, 4), W(5, 3), tenuki, W(4, 6).
    EXPECT_LE(sequence.size(), 4); // a tenuki entry and the move after it
    EXPECT_EQ(sequence[0], (JosekiEntry{"B", 3, 4}));
    ASSERT_TRUE(mode->replay_selected_corner);
    // Section 2 is the third line of the message, after the heading and a blank line.
    EXPECT_EQ(boxes.calls().back().message.section('\n', 2, 2),
              "Corner: " + symmetry_corner_name(*mode->replay_selected_corner));
}

// Practice chosen in the menu is saved; the next opening keeps the mode but chooses no sequence,
// and the line beside the statistics says so; choosing one in the menu starts the replay.
TEST_F(JosekiFixture, PracticeSavedOnReopensWithoutASequenceAndSaysSo) {
    EXPECT_EQ(mode->mode_line->text(), "Study Mode: View Game");
    boxes.expect(DialogCall::Info, "Replay Mode Started");
    JosekiModeTestPeer(*mode).switch_mode("replay");
    clock.advance(600);
    // The new window reads the same home and databases, so the mode it shows comes from what the
    // first one saved.
    open(); // no box is expected now
    EXPECT_EQ(mode->mode_var.get(), "replay");
    EXPECT_TRUE(mode->replay_target_sequence.isEmpty());
    EXPECT_EQ(items("replay_hint"), 0);
    EXPECT_EQ(mode->mode_line->text(), "Study Mode: Practice (no sequence to replay yet; choose it again in the menu)");

    boxes.expect(DialogCall::Info, "Replay Mode Started");
    // The mode is already "replay", so choosing it again must start a sequence and not be skipped
    // as no change.
    JosekiModeTestPeer(*mode).switch_mode("replay");
    const auto &sequence = mode->replay_target_sequence;
    ASSERT_GE(sequence.size(), 2);
    EXPECT_EQ(sequence[0], (JosekiEntry{"B", 3, 4}));
    // Just the start is compared, because this test leaves the corner to the mode.
    EXPECT_TRUE(mode->mode_line->text().startsWith(
        QStringLiteral("Study Mode: Practice (%1 moves to replay, corner ").arg(sequence.size())))
        << mode->mode_line->text().toStdString();
    // The selected corner is a symmetry index; with 2, for example, the first move (3, 4) is
    // clicked at (3, 16).
    const QPoint first = apply_symmetry(3, 4, *mode->replay_selected_corner);
    click(first.x(), first.y());
    EXPECT_EQ(mode->replay_current_step, 1);
    EXPECT_EQ(stone(first.x(), first.y()), "Black Stone");

    boxes.allow_messages();
    JosekiModeTestPeer(*mode).switch_mode("guess");
    EXPECT_EQ(mode->mode_line->text(), "Study Mode: Guess Next Move");
}

TEST_F(JosekiFixture, SettingsDialogSharesValuesAndOkSaves) {
    const QString path = QDir(dir.filePath("home")).filePath("joseki_settings.json");
    EXPECT_FALSE(QFile::exists(path));
    JosekiModeTestPeer(*mode).show_settings_dialog();
    ASSERT_TRUE(mode->settings_dialog);
    QCheckBox *in_hints = nullptr;
    QCheckBox *in_replay = nullptr;
    // Two boxes in the dialog show the one setting replay_hint_region. They are found by their
    // exact text, so rewording either makes the check below stop the test.
    for (auto *box : mode->settings_dialog->findChildren<QCheckBox *>()) {
        if (box->text() == "Show region hint in Replay Joseki mode") in_hints = box;
        if (box->text() == "Show region hint for first move") in_replay = box;
    }
    ASSERT_TRUE(in_hints && in_replay);
    EXPECT_TRUE(in_replay->isChecked());
    in_hints->click();
    EXPECT_FALSE(in_replay->isChecked());
    mode->settings_dialog->findChild<QPushButton *>("ok")->click();
    // Read back from the file, not from the mode, to show that OK wrote the change to disk.
    EXPECT_FALSE(setting_flag(load_joseki_settings(path), "replay_hint_region"));

    // Reset writes the defaults again; the display follows the menu values.
    mode->coords_var.set(false);
    JosekiModeTestPeer(*mode).toggle_coordinates();
    EXPECT_FALSE(mode->settings->value("show_coordinates").toBool());
    EXPECT_EQ(items("coordinate"), 0);
    boxes.expect(DialogCall::YesNo, "Reset Settings").answer_with(true);
    JosekiModeTestPeer(*mode).reset_settings();
    // Comparing the whole text also shows that the hint setting changed through the dialog is back
    // at its default.
    EXPECT_EQ(load_joseki_settings(path).to_text(), default_joseki_settings().to_text());
    EXPECT_TRUE(mode->coords_var.get());
    EXPECT_GT(items("coordinate"), 0);
}

TEST_F(JosekiFixture, PendingCallbacksEndWithTheFrame) {
    click(3, 4);
    mode->set_setting("guess_play_as", QString("white"));
    boxes.allow_messages();
    JosekiModeTestPeer(*mode).switch_mode("guess");
    click(5, 3); // White to answer in 500 ms
    // More than one means that the answer to W(5, 3) is waiting beside the study clock.
    EXPECT_GT(clock.pending(), 1);
    window.reset();
    // Destroying the window must cancel its callbacks, or a later one would run on a destroyed
    // mode. The 6000 ms below pass the longest delay used in these tests, 5000 ms.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(6000);
}

TEST_F(JosekiFixture, BoardWithLabelsScreenshot) {
    click(3, 4);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    // The picture is written only if the variable names a folder; without it the test still checks
    // the label count.
    if (!folder.isEmpty()) window->grab().save(QDir(QString::fromUtf8(folder)).filePath("joseki_board.png"));
    EXPECT_EQ(items("move_label"), 18);
}

TEST_F(JosekiFixture, TeacherInputOutsideAdminModeNeverChangesTheTree) {
    const int before = mode->db->tree->get_total_moves();
    mode->teacher_input_mode = true;
    click(3, 4); // the tree's move
    EXPECT_EQ(mode->available_next_moves.size(), 2);
    click(10, 10); // a move the tree does not hold: played, not stored
    // A second stone here would show up in the list below as an extra move and turn (11, 10)
    // White.
    click(10, 10); // occupied: nothing
    click(11, 10);
    EXPECT_EQ(mode->current_moves, (MoveList{{"B", 3, 4}, {"W", 10, 10}, {"B", 11, 10}}));
    EXPECT_EQ(stone(11, 10), "Black Stone");
    EXPECT_TRUE(mode->available_next_moves.isEmpty());
    EXPECT_EQ(mode->db->tree->get_total_moves(), before);
    // Prev steps back over the moves that never moved the walker.
    JosekiModeTestPeer(*mode).prev_move();
    JosekiModeTestPeer(*mode).prev_move();
    // The walker stayed at B(3, 4) during both stored-nowhere moves. If each Prev had moved it, it
    // would now be at the start.
    EXPECT_EQ(mode->db->get_current_position(), mode->db->search_position({{3, 4}}));
}
