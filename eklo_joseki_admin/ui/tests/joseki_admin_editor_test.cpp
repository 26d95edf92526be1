/*
 * Runs the joseki editor offscreen on a small tree in a temporary folder and checks both what the
 * panel shows and what the tree stores. Board clicks are sent as mouse events, while a test peer
 * reaches the mode's handlers and walking steps directly. The fixture writes the tree, closes it
 * and opens the editor on the file; the tests then read the tree through the editor's own
 * connection. Message boxes are scripted, so a test can inspect them without a user. The last test
 * stands apart from the fixture and checks the window itself.
 */
#include "eklo_joseki_admin/ui/joseki_admin_editor.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_study/modes/joseki_settings.h"
#include "eklo_study/modes/joseki_symmetry.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::joseki_admin::JosekiAdminEditor;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// B(3,4) with the replies W(5,3) and W(5,4); the first carries a rating, flags, a comment and a
// source, the second nothing.
struct AdminFixture : public ::testing::Test {
    // Members are destroyed in reverse order, so the folder outlives the editor that has files
    // open in it.
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<JosekiAdminEditor> editor;
    JosekiMode *mode = nullptr;
    qint64 corner = 0, low = 0, high = 0;

    void SetUp() override {
        boxes.allow_messages();
        qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
        {
            // Closed at the end of the block, before the editor opens the same file.
            EkloJosekiTree tree(dir.filePath("tree.db"));
            corner = tree.add_move(std::nullopt, "B", 3, 4);
            low = tree.add_child(corner, 5, 3, "good", "black_better", QStringLiteral("low_key"));
            // The empty optionals leave the other fields alone; true sets the tenuki flag and
            // false the shicho flag.
            tree.update_move(low, std::nullopt, std::nullopt, std::nullopt, true, false);
            tree.add_comment("low_key", "EN", "Low approach", "The low approach is calm.");
            tree.add_source(low, "EN", "Kogo");
            high = tree.add_child(corner, 5, 4);
        }
        open_editor();
    }
    void open_editor() {
        // The old editor goes first, so that it no longer holds the tree and settings files when
        // the new one opens them. Its mode pointer dies with it and is renewed below.
        editor.reset();
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        options.settings_path = dir.filePath("joseki_settings.json");
        editor = std::make_unique<JosekiAdminEditor>(nullptr, options);
        mode = editor->mode;
        editor->show();
    }
    void TearDown() override {
        // Destroyed while the variable is still set, so the home folder does not change under a
        // living editor.
        editor.reset();
        qunsetenv("EKLO_STUDY_HOME");
    }
    void click(int x, int y) {
        const auto centre = mode->board_renderer->get_canvas_coordinates(x, y);
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_TRUE(centre);
        // Sent to the viewport, the widget of a scroll area that receives its mouse events, at the
        // view position of the point.
        QTest::mouseClick(mode->board_canvas->viewport(), Qt::LeftButton, {}, mode->board_canvas->view_point(*centre));
    }
    // The reference belongs to the current editor and must not be kept across open_editor().
    EkloJosekiTree &tree() { return *mode->db->tree; }
    // {short, full} of a key's "EN" comment; empty when there is none.
    QStringList comment(const QString &key) {
        const auto c = tree().get_comment(key);
        return c ? QStringList{c->short_comment, c->full_comment} : QStringList{};
    }
    // Expects an existing id: the optional is dereferenced unchecked.
    JosekiMove move(qint64 id) { return *tree().get_move(id); }
    std::optional<qint64> child_at(std::optional<qint64> parent, int x, int y) {
        return tree().find_child_at_position(parent, x, y);
    }
    void add_move_mode_on() {
        editor->add_move_button->click();
        // The switch announces itself in a message box, and its title tells which way it went.
        EXPECT_EQ(boxes.calls().back().title, "Add Move Mode");
        ASSERT_TRUE(mode->teacher_input_mode);
    }
};

} // namespace

// The settings file is the student's too: a study mode chosen there (Practice, Guess) leaves the
// teacher's editor walking the tree with its lettered continuations.
TEST_F(AdminFixture, AStudentsStudyModeLeavesTheLabelsAndTheWalk) {
    for (const char *chosen : {"replay_mode", "guess_mode"}) {
        SCOPED_TRACE(chosen);
        auto settings = load_joseki_settings(dir.filePath("joseki_settings.json"));
        settings.set(QString::fromLatin1(chosen), true);
        ASSERT_TRUE(save_joseki_settings(settings, dir.filePath("joseki_settings.json")));
        // A new editor is needed for the changed settings file to be read.
        open_editor();
        EXPECT_FALSE(mode->board_canvas->find_withtag("move_label").empty()) << "the letter of B(3,4)";
        click(3, 4);
        EXPECT_EQ(mode->db->get_current_position(), corner);
        EXPECT_FALSE(mode->board_canvas->find_withtag("move_label").empty()) << "the letters of both replies";
        EXPECT_TRUE(mode->board_canvas->find_withtag("replay_hint").empty());
        // Switched off again so that the second round runs with guess_mode alone.
        settings.set(QString::fromLatin1(chosen), false);
        ASSERT_TRUE(save_joseki_settings(settings, dir.filePath("joseki_settings.json")));
    }
}

TEST_F(AdminFixture, PanelShowsTheCurrentMoveAndTheRootDefaults) {
    clock.advance(100);
    EXPECT_EQ(editor->quality_combo->currentText(), "norm");
    EXPECT_EQ(editor->eval_combo->currentText(), "even");
    // Two clicks walk from the root through B(3,4) to W(5,3), the reply with the rating and the
    // comment.
    click(3, 4);
    click(5, 3);
    EXPECT_EQ(mode->db->get_current_position(), low);
    EXPECT_EQ(editor->quality_combo->currentText(), "good");
    EXPECT_EQ(editor->eval_combo->currentText(), "black_better");
    EXPECT_TRUE(editor->tenuki_check->isChecked());
    EXPECT_FALSE(editor->shicho_check->isChecked());
    EXPECT_EQ(editor->source_combo->currentText(), "Kogo");
    EXPECT_EQ(editor->panel.short_comment->toPlainText(), "Low approach");
    EXPECT_EQ(editor->panel.full_comment->toPlainText(), "The low approach is calm.");
    // The refill wrote nothing back.
    EXPECT_EQ(comment("low_key"), (QStringList{"Low approach", "The low approach is calm."}));

    // A move without comment key or source empties them; the flags follow the move.
    JosekiModeTestPeer(*mode).prev_move();
    // From the corner move again, this click takes the other reply, which has no data of its own.
    click(5, 4);
    EXPECT_EQ(editor->quality_combo->currentText(), "norm");
    EXPECT_EQ(editor->source_combo->currentText(), "");
    EXPECT_EQ(editor->panel.short_comment->toPlainText(), "");
    EXPECT_FALSE(editor->tenuki_check->isChecked());
    // Had emptying the text boxes reached the handler, the move would now have a key made from its
    // id.
    EXPECT_FALSE(move(high).comment_key) << "emptying the panel wrote no comment";
    // The teacher's typing goes through the handler to the tree.
    QTest::keyClicks(editor->panel.short_comment, "Hane");
    // A move without a comment gets a key built from its id, such as admin_3 for id 3. The typing
    // arrives key by key, and the last write holds the whole word.
    EXPECT_EQ(comment(QString("admin_%1").arg(high)), (QStringList{"Hane", ""}));
    // Back at the root: norm, even, nothing else; the flags stay.
    editor->panel.tenuki_var->set(true);
    // The flag was set just before this step, so finding it still checked shows that the root
    // leaves the flags as they are.
    JosekiModeTestPeer(*mode).go_to_start();
    EXPECT_EQ(editor->quality_combo->currentText(), "norm");
    EXPECT_EQ(editor->eval_combo->currentText(), "even");
    EXPECT_EQ(editor->panel.full_comment->toPlainText(), "");
    EXPECT_TRUE(editor->tenuki_check->isChecked());
}

TEST_F(AdminFixture, ChangeHandlersWriteTheCurrentMoveAndNothingAtTheRoot) {
    // At the root every handler writes nothing.
    const QString corner_quality = move(corner).move_quality;
    // The panel gets values that differ from the tree, so a stray write at the root would be
    // noticed.
    editor->panel.quality_var->set("bad");
    editor->panel.source_var->set("Somewhere");
    editor->panel.short_comment->setPlainText("root text");
    // The handlers are called directly because setting the variables and texts from code does not
    // trigger them.
    for (auto handler : {&JosekiModeTestPeer::on_quality_changed, &JosekiModeTestPeer::on_eval_changed,
                         &JosekiModeTestPeer::on_tenuki_changed, &JosekiModeTestPeer::on_shicho_changed,
                         &JosekiModeTestPeer::on_source_changed, &JosekiModeTestPeer::on_short_comment_changed,
                         &JosekiModeTestPeer::on_full_comment_changed})
        (JosekiModeTestPeer(*mode).*handler)();
    EXPECT_TRUE(tree().get_all_sources().contains("Kogo"));
    // Still the one source of the fixture, so "Somewhere" was not stored.
    EXPECT_EQ(tree().get_all_sources().size(), 1);
    EXPECT_EQ(move(corner).move_quality, corner_quality);
    EXPECT_EQ(tree().get_total_moves(), 3);

    click(3, 4);
    click(5, 4);
    // One step of a sequence: change the panel, call the handler, look into the tree.
    struct Case {
        std::function<void()> edit;
        void (JosekiModeTestPeer::*handler)();
        std::function<bool()> stored;
    };
    // The order matters, as later cases build on earlier ones: the empty quality expects the "bad"
    // stored before it, and the full comment expects "Press" to be kept. Sources and comments are
    // trimmed, so "  Go Seigen  " is stored as "Go Seigen", and a blank source removes the stored
    // one.
    const QList<Case> cases = {
        {[&] { editor->panel.quality_var->set("bad"); }, &JosekiModeTestPeer::on_quality_changed,
         [&] { return move(high).move_quality == "bad"; }},
        {[&] { editor->panel.quality_var->set(""); }, &JosekiModeTestPeer::on_quality_changed,
         [&] { return move(high).move_quality == "bad"; }}, // an empty field writes nothing
        {[&] { editor->panel.eval_var->set("unclear"); }, &JosekiModeTestPeer::on_eval_changed,
         [&] { return move(high).position_eval == "unclear"; }},
        {[&] { editor->panel.shicho_var->set(true); }, &JosekiModeTestPeer::on_shicho_changed,
         [&] { return move(high).shicho_breaker; }},
        {[&] { editor->panel.source_var->set("  Go Seigen  "); }, &JosekiModeTestPeer::on_source_changed,
         [&] { return tree().get_source(high) == "Go Seigen"; }},
        {[&] { editor->panel.source_var->set(" "); }, &JosekiModeTestPeer::on_source_changed,
         [&] { return !tree().get_source(high); }},
        {[&] { editor->panel.short_comment->setPlainText(" Press "); }, &JosekiModeTestPeer::on_short_comment_changed,
         [&] {
             // The move had no comment until now, so this first write also gives it a key and
             // leaves the full text empty.
             return move(high).comment_key == QString("admin_%1").arg(high) &&
                    comment(QString("admin_%1").arg(high)) == QStringList{"Press", ""};
         }},
        {[&] { editor->panel.full_comment->setPlainText("Solid and strong."); },
         &JosekiModeTestPeer::on_full_comment_changed,
         [&] {
             return comment(QString("admin_%1").arg(high)) == QStringList{"Press", "Solid and strong."};
         }},
    };
    for (int i = 0; i < cases.size(); ++i) {
        cases[i].edit();
        (JosekiModeTestPeer(*mode).*cases[i].handler)();
        // Checked right after its own handler, before the next case overwrites the field.
        EXPECT_TRUE(cases[i].stored()) << "case " << i;
    }
}

TEST_F(AdminFixture, ARecordingPanelWithSomeMembersOnly) {
    // Only the quality, the source and the reload callback are set; the remaining members stay
    // empty, and the mode must cope with that.
    JosekiAdminPanel partial;
    partial.quality_var = eklo::toolkit::StringVar("trick");
    int reloads = 0;
    partial.source_var = eklo::toolkit::StringVar("Book");
    partial._load_source_list = [&] { ++reloads; };
    mode->admin_editor = &partial;
    click(3, 4);
    click(5, 3); // the panel shows what it can of the move
    // The refill has replaced the "trick" and "Book" given above with the data of W(5,3).
    EXPECT_EQ(partial.quality_var->get(), "good");
    EXPECT_EQ(partial.source_var->get(), "Kogo");
    // Missing flags count as off and are written; a missing comment text as empty.
    JosekiModeTestPeer(*mode).on_tenuki_changed();
    // The fixture stored this flag as true, so false proves that the missing variable was written
    // as off.
    EXPECT_FALSE(move(low).possible_tenuki);
    JosekiModeTestPeer(*mode).on_short_comment_changed();
    // Only the short text is emptied; the full one is kept from the tree.
    EXPECT_EQ(comment("low_key"), (QStringList{"", "The low approach is calm."}));
    // Set again because the refill put "Kogo" here. Storing the new source asks for one reload of
    // the list.
    partial.source_var->set("Book");
    JosekiModeTestPeer(*mode).on_source_changed();
    EXPECT_EQ(reloads, 1);
    // Put back before the local panel goes out of scope, so the mode does not keep a pointer to a
    // dead object.
    mode->admin_editor = &editor->panel;
}

TEST_F(AdminFixture, TeacherClicksFollowTheTreeOrAddMovesWhereClicked) {
    add_move_mode_on();
    // Counted first, so that following an existing move can be told from adding one.
    const int before = tree().get_total_moves();
    click(3, 4); // the tree's move: followed
    EXPECT_EQ(mode->db->get_current_position(), corner);
    EXPECT_EQ(tree().get_total_moves(), before);
    click(3, 4); // occupied: nothing
    // One entry, the B(3,4) just followed, so the second click on it played nothing.
    EXPECT_EQ(mode->current_moves.size(), 1);
    click(16, 17); // new: stored under the position and followed
    const auto added = child_at(corner, 16, 17);
    ASSERT_TRUE(added);
    EXPECT_EQ(move(*added).move_quality, "norm");
    EXPECT_EQ(mode->db->get_current_position(), *added);
    // White, since the position holds only the black corner move.
    EXPECT_EQ(mode->current_moves.back(), (JosekiEntry{"W", 16, 17}));
    EXPECT_TRUE(mode->available_next_moves.isEmpty());
    EXPECT_EQ(tree().get_children(corner).back().move_id, *added) << "after the existing children";
    EXPECT_EQ(editor->quality_combo->currentText(), "norm");

    // On a turned board the new move is stored at the tree point of the click, so it stands
    // where it was clicked.
    editor->add_move_button->click();
    ASSERT_FALSE(mode->teacher_input_mode);
    JosekiModeTestPeer(*mode).go_to_start();
    const QPoint image = apply_symmetry(3, 4, 1);
    // Clicked with the add-move switch off, so the walk recognizes the image of B(3,4) and takes
    // on symmetry 1.
    click(image.x(), image.y());
    ASSERT_EQ(mode->current_symmetry, 1);
    add_move_mode_on();
    const QPoint shown = apply_symmetry(5, 3, 1);
    click(shown.x(), shown.y()); // the image of the tree's W(5,3): followed
    EXPECT_EQ(mode->db->get_current_position(), low);
    click(12, 3);
    // The board shows tree points through symmetry 1, so the inverse leads from the clicked point
    // back to the one stored.
    const QPoint tree_point = apply_symmetry(12, 3, inverse_symmetry(1));
    EXPECT_TRUE(child_at(low, tree_point.x(), tree_point.y()));
    // Black is to move after B and W, and the stone stands at the clicked point, not at the tree
    // point.
    EXPECT_EQ(mode->board.get_stone(12, 3), "Black Stone");
    EXPECT_EQ(editor->mode->add_move_mode, true);
    editor->add_move_button->click();
    EXPECT_EQ(boxes.calls().back().title, "Normal Mode");
}

TEST_F(AdminFixture, AFailedTreeWriteLeavesBoardListAndWalker) {
    add_move_mode_on();
    click(3, 4);
    // Installed through the editor's own connection after the corner move was followed, so the
    // next insert fails inside the database.
    tree().conn->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON joseki_moves BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    // Announced before the click, since the error box opens while the click is being handled.
    boxes.expect(DialogCall::Error, "Database Error");
    click(10, 10);
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Failed to save new move to database:\n"));
    EXPECT_TRUE(boxes.calls().back().message.contains("disk says no"));
    // This and the checks below describe the state before the click: one move, no stone on
    // (10,10), the walker on the corner move and its two replies still offered.
    EXPECT_EQ(mode->current_moves, (MoveList{{"B", 3, 4}}));
    EXPECT_EQ(mode->board.get_stone(10, 10), "");
    EXPECT_EQ(mode->db->get_current_position(), corner);
    EXPECT_EQ(mode->available_next_moves.size(), 2);
}

TEST_F(AdminFixture, TeacherClickOnATreeOfAHundredThousandMoves) {
    {
        // Layers of 19 replies to every position under W(5,4): a broad, shallow tree.
        eklo::book::Transaction transaction(*tree().conn);
        // The growth starts under W(5,4), so the reply W(5,3) used below stays without children
        // until the last click.
        std::vector<qint64> layer{high};
        int made = 0;
        while (made < 100000) {
            std::vector<qint64> next;
            for (const qint64 parent : layer) {
                for (int i = 0; i < 19 && made < 100000; ++i, ++made)
                    next.push_back(tree().add_child(parent, 1 + i, 19));
                if (made >= 100000) break;
            }
            layer = std::move(next);
        }
        // The editor shares this connection, so the transaction has to end before the clicks write
        // through it.
        transaction.commit();
    }
    // The 100000 new moves come on top of the three from the fixture.
    EXPECT_GE(tree().get_total_moves(), 100000);
    add_move_mode_on();
    click(3, 4);
    click(5, 3);
    click(17, 17);
    ASSERT_TRUE(child_at(low, 17, 17));
    // The walker stands on the new move, so storing it and following it both worked on the large
    // tree.
    EXPECT_EQ(mode->db->get_current_position(), child_at(low, 17, 17));
}

// The program's one window, opened over a small tree, shown offscreen at its size and closed (see
// "Window smoke tests" in the toolkit's README).
TEST(JosekiAdminWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    boxes.allow_messages();
    qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
    {
        EkloJosekiTree tree(dir.filePath("tree.db"));
        const qint64 corner = tree.add_move(std::nullopt, "B", 3, 4);
        tree.add_child(corner, 5, 3, "good", "black_better", QStringLiteral("low_key"));
    }
    JosekiModeOptions options;
    options.joseki_db_path = dir.filePath("tree.db");
    options.lessons_db_path = dir.filePath("lessons.db");
    options.settings_path = dir.filePath("joseki_settings.json");
    std::unique_ptr<JosekiAdminEditor> editor;
    // Becomes null by itself if closing the window deletes the editor, which the unique_ptr cannot
    // notice.
    QPointer<QWidget> alive;
    eklo::toolkit::WindowOpeners openers;
    // The opener captures by reference, so the options, the editor and the guard must outlive the
    // run below.
    openers.add("JosekiAdminEditor", [&] {
        editor = std::make_unique<JosekiAdminEditor>(nullptr, options);
        alive = editor.get();
        editor->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // A window that deletes itself on closing is gone already.
    if (!alive) (void)editor.release();
    // Deletes an editor that survived its closing; after the release above the pointer is null and
    // this does nothing.
    editor.reset();
    qunsetenv("EKLO_STUDY_HOME");
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
