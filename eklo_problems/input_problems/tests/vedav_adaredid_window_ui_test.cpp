/*
 * Drives a real editor window with mouse clicks, key presses and scripted dialog answers, then
 * compares the widgets, the problem tree and the written files with literal values. Control goes
 * both ways: some steps act on a widget and check the ProblemEditor behind it, others call the
 * editor and check the labels, path strip or tree rows. All tests but the one about the owner's
 * reference get their window, virtual clock, scripted dialogs and temporary folder from Fixture.
 * Dialog answers have to be queued before the call that opens the dialog. A test that closes its
 * window delivers the deferred deletion itself and then clears the fixture's pointer.
 */
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/continuation_number_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// The destructor body runs before the members go, so the window is deleted while the scripted
// dialogs, the clock and the folder still exist. Members are destroyed in reverse order, which
// removes the folder last.
struct Fixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    // A settings map passed by a test replaces this default as a whole and is not merged with it:
    // with {{"cell_size", 5}} neither of the two switches is set.
    explicit Fixture(QVariantMap settings = {{"ask_variant_name_on_new", false}, {"confirm_game_save", false}},
                     VedavAdaredidWindow::BookSlot slot = {}) {
        // The window has no parent, so the fixture has to delete it. Both settings folders lie
        // inside the temporary one, which keeps a test's files apart from the user's and from
        // other tests.
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")}, slot);
        window->show();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. Clicks and grabs further on rely on the window being on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // is_destroyed() reads the window object, so a test that has already let the deletion happen
    // must set window to nullptr first. For a window destroyed but not yet deleted, the posted
    // deletion is delivered here.
    ~Fixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Points count from 1 at the upper left. With margin 20 and cell 30, point (4, 4) lies at 20 +
    // 3 * 30 = 110 on both axes, and view_point turns that into viewport coordinates. The click
    // hits the intended point only while the canvas draws with these two sizes.
    void click_point(int x, int y) {
        auto *canvas = window->canvas;
        const double cell = 30, margin = 20;
        const QPointF at(margin + (x - 1) * cell, margin + (y - 1) * cell);
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(at));
    }
};

} // namespace

// section('+', 0, 0) keeps the part before the first plus sign, so the size is checked and the
// position on the screen, which may differ, is not.
TEST(VedavAdaredidWindow, OpensWithItsTitleGeometryAndReadyStatus) {
    Fixture f;
    EXPECT_EQ(f.window->windowTitle(), "Go Problems - Input / Editor");
    // The default 980 wide is brought to the recommended 878, which the minimum width raises to 920.
    EXPECT_EQ(f.window->geometry_string().section('+', 0, 0), "920x680");
    EXPECT_EQ(f.window->status_tool_label->text(), "Tool: B/W");
    EXPECT_EQ(f.window->mode_label->text(), "Mode: setup");
    EXPECT_FALSE(f.window->canvas->find_withtag("grid").isEmpty());
    EXPECT_EQ(f.window->tree->text("position"), "Position");
}

TEST(VedavAdaredidWindow, BoardClicksEditMovesAndTheTreeFollows) {
    Fixture f;
    ProblemEditor &e = f.window->editor();
    f.click_point(4, 4); // setup: a black root stone
    EXPECT_EQ(e.root_node->board_state.stones.color_at(eklo::go::Point{4, 4}), eklo::go::Color::Black);
    // In setup mode the click changed the root's own stones. From here on a click adds a node, so
    // the two clicks below make a line of two moves under one root child.
    f.window->editor().set_mode("variations");
    f.click_point(3, 3);
    f.click_point(5, 5);
    ASSERT_EQ(e.root_node->children.size(), 1u);
    // Moves are stored as letter pairs, so column 5, row 5 is "ee"; the tree shows the same move
    // in capitals.
    EXPECT_EQ(e.current_node->move_pt, "ee");
    EXPECT_EQ(f.window->status_line->text(), "Depth: 2 var 1/1 | Next: B | Mode: variations");
    // A run of moves shares one chain row. While the current node is the last of the run,
    // node_to_iid gives the chain's own id, and that folded row lists both moves.
    const QString chain = f.window->rows().node_to_iid.at(e.current_node);
    EXPECT_EQ(f.window->tree->value(chain, "moves"), "●1 CC  ○2 EE");
    EXPECT_EQ(f.window->tree->row_tags(chain), QStringList{"current_segment"});
    // The path strip: Position and one button per move, the current one disabled.
    ASSERT_EQ(f.window->path_buttons.size(), 3u);
    EXPECT_FALSE(f.window->path_buttons.back()->isEnabled());
    // Index 0 is the starting position, so index 1 is the first move, CC.
    f.window->path_buttons[1]->click();
    EXPECT_EQ(e.current_node->move_pt, "cc");
    // The chain unfolds while the current node is inside it.
    EXPECT_TRUE(f.window->tree->exists(chain + ".m0"));
    // Typing in the comment box stores the text into the node.
    QTest::keyClicks(f.window->comment_box, "Good shape");
    EXPECT_EQ(e.current_node->comment, "Good shape");
}

TEST(VedavAdaredidWindow, SavesAFramedTreeAndShowsIt) {
    Fixture f;
    const QString path = f.dir.filePath("framed.sgf");
    {
        // The file object lives in this inner block so that it is closed, and its buffer written
        // out, before load_sgf_file reads the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(;SZ[9]AB[cc][dc]AW[cd][dd]C[Black to play]"
                   "(;B[ec]N[Correct]TE[1];W[ed];B[fd]EKFR[1])"
                   "(;B[ed]N[Mistake];W[ec]EKFR[2](;N[Continuation]EKST[1];B[fc];W[fb]))"
                   "(;B[fd];W[ec]))");
    }
    ProblemEditor &e = f.window->editor();
    // Queued before the load because the dialog appears during load_sgf_file.
    f.boxes.expect(DialogCall::AutoClose, "Open SGF");
    e.load_sgf_file(path);
    EXPECT_EQ(e.board_width(), 9);
    EXPECT_EQ(e.mode, "view");
    // Row ids count the root's children from 0 and the labels count from 1: c0 is V1.
    // navigate_to_variant_end also counts from 1, so 2 leads into the branch that starts with
    // B[ed].
    EXPECT_EQ(f.window->tree->text("c0"), "V1");
    e.navigate_to_variant_end(2);
    e.step_forward();
    // View mode: the next-move dot; the tree marks the frame rows.
    EXPECT_FALSE(f.window->canvas->find_withtag("overlay").isEmpty());
    ASSERT_EQ(f.window->path_buttons.size(), 3u);
    EXPECT_TRUE(f.window->path_buttons[0]->isEnabled());
    EXPECT_FALSE(f.window->path_buttons[2]->isEnabled());
    EXPECT_EQ(f.window->variant_path_status->text(), "V2 · move 2");
    // With the variable set, the picture is kept in that folder; otherwise it goes to the
    // temporary folder and disappears with the fixture.
    const QString keep = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    const QString shot = QDir(keep.isEmpty() ? f.dir.path() : keep).filePath("problem_editor_framed_tree.png");
    // Pending layout and paint events are handled first, so that the grab shows the state after
    // the last step.
    QApplication::processEvents();
    ASSERT_TRUE(f.window->grab().save(shot));
    // The size is only a floor against an empty picture; no pixels are compared.
    EXPECT_GT(QFileInfo(shot).size(), 1000);

    // Loading left the editor in view mode, so the mode has to change before a click can add a
    // move. Point (7, 7) is empty in the loaded position.
    e.set_mode("variations");
    f.click_point(7, 7);
    ASSERT_TRUE(e.save_sgf());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // The loaded text already uses frames 1 and 2, which makes 3 the next number.
    EXPECT_TRUE(text.contains("EKFR[3]")) << text.toStdString(); // the untagged leaf takes the next frame
    EXPECT_TRUE(text.contains("EKST[1]"));
    EXPECT_TRUE(text.contains("Black to play"));
}

TEST(VedavAdaredidWindow, ClosingStoresGeometryAndToolIntoTheSettingsFile) {
    Fixture f;
    f.window->editor().set_tool("Triangle");
    // Calls the close handler directly. Nothing is queued in boxes, as changing the tool is not
    // expected to raise a question.
    window_peer(f.window).on_close();
    EXPECT_TRUE(f.window->is_destroyed());
    QFile file(QDir(f.dir.filePath("data")).filePath("problem_input_settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The geometry key carries the board type with its space replaced: "Full Board" becomes
    // Full_Board.
    EXPECT_TRUE(text.contains("\"input_geometry_Full_Board\""));
    EXPECT_TRUE(text.contains("\"last_selected_tool\": \"Triangle\""));
    // Deletes the closed window now; the pointer is then cleared, since the fixture's destructor
    // would otherwise call is_destroyed() on a deleted object.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.window = nullptr;
}

TEST(VedavAdaredidWindow, ToolSettingsDialogStoresEveryRowAndPersists) {
    Fixture f;
    // Called with false, the function hands back the open dialog, so the test can work its buttons
    // and press ok itself.
    QDialog *dialog = window_peer(f.window).menu_tools_settings(false);
    // Buttons are found by their visible text. A caption that no longer matches is passed over
    // here and shows up as a wrong stored value below.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (b->text() == "1234... (numbers)" || b->text() == "End" || b->text() == "Show next move hint circles" ||
            b->text() == "Normalize to upper-left on SGF save/export") {
            b->click();
        }
    }
    dialog->findChild<QPushButton *>("ok")->click();
    // A reference to the editor's own map, read after ok has stored the choices.
    const QVariantMap &s = f.window->editor().settings;
    EXPECT_EQ(s.value("auto_label_mode").toString(), "1234");
    EXPECT_EQ(s.value("book_diagram_variation_position").toString(), "end");
    EXPECT_FALSE(s.value("show_next_move_hints").toBool());
    EXPECT_FALSE(f.window->editor().show_next_letters);
    // The check box and the stored key have opposite senses: ticking "Normalize" stores
    // disable_export_normalization as false, while last_normalize_choice is true.
    EXPECT_FALSE(s.value("disable_export_normalization").toBool());
    EXPECT_TRUE(window_peer(f.window).last_normalize_choice());
    QFile file(f.window->settings_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"auto_label_mode\": \"1234\""));
}

TEST(VedavAdaredidWindow, BookContextDropsOutsideSiteKeysAndNamesThePage) {
    // The last three slot values are variant 1, page "12" and position 3, as the choices below
    // show. The page is given as text and comes back as the number 12.
    Fixture f({{"weiqi101_problem_id", 3}, {"ask_variant_name_on_new", false}}, {7, QString(""), 1, "12", 3});
    EXPECT_TRUE(f.window->has_book_context);
    // The constructor removes this key from the settings it was given, so a window opened for a
    // book slot carries no id from the other site.
    EXPECT_FALSE(f.window->editor().settings.contains("weiqi101_problem_id"));
    EXPECT_FALSE(f.window->dia_id.has_value());
    EXPECT_EQ(f.window->status_tool_label->text(), "Tool: B/W | Стр. 12 | Диаграмма 3");
    // The save dialogs first propose the slot the window was opened for.
    EXPECT_EQ(window_peer(f.window).last_variant_choice(), 1);
    EXPECT_EQ(window_peer(f.window).last_page_choice(), 12);
    EXPECT_EQ(window_peer(f.window).last_position_choice(), 3);
    EXPECT_EQ(window_peer(f.window).last_symmetry_choice(), 0);
    EXPECT_EQ(window_peer(f.window).last_saved_board_size(), std::nullopt);
}

TEST(VedavAdaredidWindow, CanvasResizeKeepsThePreferredCellAndKeysStayInTextInputs) {
    Fixture f({{"cell_size", 5}});
    // Goes from a large canvas to one smaller than a board could fill; the grid has to be drawn
    // after both calls.
    f.window->on_canvas_resize(QSize(900, 900));
    f.window->on_canvas_resize(QSize(100, 100));
    EXPECT_EQ(f.window->canvas->find_withtag("grid").isEmpty(), false);
    ProblemEditor &e = f.window->editor();
    e.import_sgf_full("(;AB[aa](;B[bb])(;B[cc]))");
    f.window->comment_box->setFocus();
    // The same key has two meanings, chosen by focus. In the comment box it types a "b" and the
    // current node stays the root; with the canvas focused it goes to children[1], the B[cc]
    // branch.
    QTest::keyClick(f.window->comment_box, Qt::Key_B);
    EXPECT_EQ(e.current_node, e.root_node.get());
    EXPECT_EQ(e.root_node->comment, "b");
    f.window->canvas->setFocus();
    QTest::keyClick(f.window, Qt::Key_B);
    EXPECT_EQ(e.current_node, e.root_node->children[1].get());
}

TEST(VedavAdaredidWindow, ClosingAnAttachedUnifiedProblemAsksAndCancelKeepsItOpen) {
    Fixture f;
    int saves = 0;
    int after_close = 0;
    // The peer returns references, so these assignments write into the window's own members.
    window_peer(f.window).problem_db_problem_id() = 42;
    window_peer(f.window).problem_db_save_callback() = [&](qint64, const QString &) {
        // The counter rises before the comparison: call 1 gives 1 and throws, call 2 gives 2 and
        // returns normally.
        if (++saves != 2) throw eklo::core::RuntimeError("write refused");
    };
    window_peer(f.window).problem_db_after_close() = [&] { ++after_close; };
    f.window->editor().settings["confirm_game_save"] = false;
    // Leaves an unsaved change, which is what makes closing ask.
    f.window->editor().save_comment_draft("only a comment");
    // An invalid QVariant answers Cancel and true answers Yes. After Cancel the save callback is
    // not reached, which the final count of 2 confirms.
    f.boxes.expect(DialogCall::YesNoCancel, "Save Changes").answer_with(QVariant());
    window_peer(f.window).on_close();
    EXPECT_FALSE(f.window->is_destroyed());
    f.boxes.expect(DialogCall::YesNoCancel, "Save Changes").answer_with(true); // the save fails: it stays
    // The callback's exception must end as this dialog and must not leave on_close; the window
    // stays open, so the same change can be saved again.
    f.boxes.expect(DialogCall::Error, "Unified Problem DB");
    window_peer(f.window).on_close();
    EXPECT_FALSE(f.window->is_destroyed());
    f.boxes.expect(DialogCall::YesNoCancel, "Save Changes").answer_with(true);
    window_peer(f.window).on_close();
    EXPECT_TRUE(f.window->is_destroyed());
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(after_close, 1); // no owner: called at once
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.window = nullptr;
}

TEST(VedavAdaredidWindow, DestroyClearsTheOwnersReferenceOnlyWhenItIsThisWindow) {
    // Declared before the window is made and alive until the deferred deletion at the end, so the
    // child window is gone before its parent.
    QWidget owner;
    QTemporaryDir dir;
    auto *w = new VedavAdaredidWindow(&owner, QVariantMap{}, SettingsLocation{dir.filePath("d"), dir.filePath("w")});
    // The owner holds a plain QObject pointer in a dynamic property. destroy() has to reset it, or
    // it would outlive the window it points to.
    owner.setProperty("current_input_problems_window", QVariant::fromValue<QObject *>(w));
    w->destroy();
    w->destroy(); // a second call does nothing
    EXPECT_EQ(owner.property("current_input_problems_window").value<QObject *>(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(VedavAdaredidWindow, SteppingAtTheEndOfALongLineFoldsAndUnfoldsItsChain) {
    Fixture f;
    ProblemEditor &e = f.window->editor();
    // Builds 30 alternating moves along the rows: i = 0 gives B[aa], i = 1 gives W[ba], and i = 19
    // wraps to the second row as W[ab].
    QString sgf = "(;SZ[19]";
    for (int i = 0; i < 30; ++i)
        sgf += QStringLiteral(";%1[%2%3]").arg(i % 2 ? "W" : "B").arg(QChar(u'a' + i % 19)).arg(QChar(u'a' + i / 19));
    e.import_sgf_full(sgf + ")");
    e.set_mode("variations");
    e.goto_end();
    const QString chain = f.window->rows().node_to_iid.at(e.current_node);
    EXPECT_FALSE(f.window->tree->exists(chain + ".m0"));
    // Reports the error's own message as a failure, where an escaping exception would end the test
    // without that text.
    try {
        // One step back from move 30 makes move 29 current. Rows count from 0, so its row is .m28,
        // and it exists only while the chain is unfolded.
        e.step_back();
        EXPECT_TRUE(f.window->tree->exists(chain + ".m28"));
        e.step_forward();
        EXPECT_FALSE(f.window->tree->exists(chain + ".m0"));
        e.step_back();
        EXPECT_EQ(f.window->tree->row_tags(chain + ".m28"), QStringList{"current_segment"});
    } catch (const eklo::core::Error &err) {
        ADD_FAILURE() << err.message().toStdString();
    }
}

TEST(VedavAdaredidWindow, AChainFoldedAndUnfoldedAgainShowsItsRowsAsNew) {
    Fixture f;
    ProblemEditor &e = f.window->editor();
    e.import_sgf_full("(;SZ[9](;B[aa];W[ba];B[ca];W[da])(;B[ab];W[bb];B[cb];W[db]))");
    e.set_mode("variations");
    auto *tree = f.window->tree;
    const auto line = [&](int k) { return e.root_node->children[k].get(); };
    // Joins id and text of each child row, so one comparison covers the order, the ids and the
    // shown moves.
    const auto move_rows = [&](const QString &chain) {
        QStringList rows;
        for (const QString &iid : tree->children(chain)) rows << iid + "=" + tree->value(iid, "moves");
        return rows;
    };
    // The ids are taken once and stay valid through folding, since only the rows below the chain
    // come and go; a rebuild needs a new lookup.
    const QString first = f.window->rows().node_to_iid.at(line(0));
    const QString second = f.window->rows().node_to_iid.at(line(1));
    const QStringList first_rows{first + ".m0=●1 AA", first + ".m1=○2 BA", first + ".m2=●3 CA", first + ".m3=○4 DA"};
    e.load_node(line(0)->children[0].get()); // the second move of the first line
    EXPECT_EQ(move_rows(first), first_rows);
    // Moving into the second line unfolds it and folds the first, whose chain row stays without
    // children.
    e.load_node(line(1)->children[0].get());
    EXPECT_TRUE(tree->children(first).isEmpty());
    EXPECT_EQ(tree->children(second).size(), 4);
    // Back into the first line: its rows again, in order, only the current one tagged and selected.
    e.load_node(line(0)->children[0]->children[0].get());
    EXPECT_EQ(move_rows(first), first_rows);
    EXPECT_TRUE(tree->children(second).isEmpty());
    EXPECT_TRUE(tree->row_tags(first + ".m1").isEmpty());
    EXPECT_EQ(tree->row_tags(first + ".m2"), QStringList{"current_segment"});
    EXPECT_EQ(tree->selection(), QStringList{first + ".m2"});
    // Choosing a row that came back loads its node.
    tree->selection_set({first + ".m0"});
    EXPECT_EQ(e.current_node, line(0));
    // A rebuild drops the folded rows: the first line unfolds from the rebuilt rows, here renamed.
    e.load_node(line(1)->children[0].get());
    // Writing the title straight into the node does not touch the tree, so build_tree must follow.
    // The titled second move now splits the line: the chain after it holds only moves 3 and 4,
    // with row numbers starting again at .m0.
    line(0)->children[0]->title = QStringLiteral("Tesuji");
    e.build_tree();
    e.load_node(line(0)->children[0]->children[0].get());
    const QString rebuilt = f.window->rows().node_to_iid.at(line(0)->children[0]->children[0].get());
    EXPECT_EQ(move_rows(rebuilt), (QStringList{rebuilt + ".m0=●3 CA", rebuilt + ".m1=○4 DA"}));
}

TEST(VedavAdaredidWindow, TheNumberingChoiceOfAContinuationRestartsContinuesOrCancels) {
    Fixture f;
    ProblemEditor &e = f.window->editor();
    // One run of the dialog. The radio button is clicked before the key is pressed, so the last
    // case shows that Escape drops a choice already made.
    struct Case {
        const char *choice; // the radio button clicked, or none for the first one
        int key;            // 0: the dialog's button; else the key pressed
        std::optional<int> expected;
    };
    const Case cases[] = {{nullptr, 0, 1},
                          {"Continue numbering: next move 4", 0, 4},
                          {nullptr, Qt::Key_Escape, std::nullopt},
                          {"Continue numbering: next move 4", Qt::Key_Escape, std::nullopt}};
    for (const Case &c : cases) {
        // Imported anew for each case, so a continuation made earlier cannot change the counts.
        // The first branch has three moves, hence "next move 4".
        e.import_sgf_full("(;SZ[9]AB[cc](;B[dd];W[ee];B[ff])(;B[gg]))");
        e.navigate_to_variant_end(1);
        eklo::problems::ProblemNode *last = e.current_node;
        const size_t children = last->children.size();
        QStringList seen;
        // Queued before the call below, which blocks in the modal dialog: the timer fires inside
        // the dialog's own event loop. The captured locals are still alive then, because the call
        // returns only after the dialog closes.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<ContinuationNumberDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seen << d->windowTitle() << d->findChild<QLabel *>()->text();
            // A star marks the checked button, which records the preselected choice before any
            // click.
            for (QRadioButton *r : d->findChildren<QRadioButton *>()) seen << r->text() + (r->isChecked() ? " *" : "");
            seen << d->create_button->text() << d->cancel_button->text();
            EXPECT_EQ(d->minimumSize(), d->maximumSize()); // not resizable
            if (c.choice) {
                for (QRadioButton *r : d->findChildren<QRadioButton *>()) {
                    if (r->text() == c.choice) r->click();
                }
            }
            if (c.key) QTest::keyClick(d, static_cast<Qt::Key>(c.key));
            else d->create_button->click();
        });
        e.new_static_continuation_here(false);
        // Also proves that the timer ran, since seen would otherwise be empty.
        EXPECT_EQ(seen,
                  (QStringList{"End variant / Static position",
                               "Previous moves become static stones in the new continuation.\n"
                               "How should the next move be numbered?",
                               "Restart at 1 *", "Continue numbering: next move 4", "Create position", "Cancel"}));
        // Cancelling must leave both the children and the current node as they were.
        if (!c.expected) {
            EXPECT_EQ(last->children.size(), children);
            EXPECT_EQ(e.current_node, last);
            continue;
        }
        // ASSERT, because back() in the next line needs a child to exist.
        ASSERT_EQ(last->children.size(), children + 1);
        EXPECT_EQ(e.current_node, last->children.back().get());
        // The property stores the number of the next move itself: 1 after a restart, 4 when the
        // numbering continues.
        EXPECT_EQ(node_property_int(*e.current_node, "EKST"), c.expected);
        EXPECT_EQ(e.status_message,
                  QStringLiteral("Static continuation created after the selected node; next move %1").arg(*c.expected));
    }
}
