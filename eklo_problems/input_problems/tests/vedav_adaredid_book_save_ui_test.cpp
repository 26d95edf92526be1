// Saving the edited problem into its book slot from the window (F10), offscreen over a bookshelf
// file; the save's rules themselves are checked on both back ends in input_window/tests.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/editor_owner.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace bt = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;

namespace {

// Stands in for the window that shows the book page. It records what the editor asks for after a
// save, so tests can check which refreshes were requested and for which positions.
struct BookOwner : QWidget, ProblemEditorOwner {
    int reloads = 0, rebuilds = 0;
    std::vector<std::pair<int, QList<int>>> redraws;
    // False by default, so a redraw request is reported as failed and the editor has to fall back
    // to a rebuild.
    bool redraw_succeeds = false;
    bool reload_page_diagram_boxes() override {
        ++reloads;
        return true;
    }
    std::optional<bool> redraw_problem_book_page_from_database(int page, const QList<int> &positions) override {
        redraws.emplace_back(page, positions);
        // The optional holds a value even on failure: the caller receives an explicit false, not
        // an absent answer.
        return redraw_succeeds;
    }
    bool rebuild_problem_book_from_saved_edits() override {
        ++rebuilds;
        return true;
    }
};

// An editor window with a recording owner over a temporary bookshelf. The owner is a member, so it
// outlives the window, which is deleted in the destructor body.
struct SavingWindow {
    bt::SqliteTestShelf shelf;
    bt::FixtureIds ids;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    BookOwner owner;
    VedavAdaredidWindow *window = nullptr;

    // The editor on page `page`, position `position` of the book, showing diagram `dia`.
    SavingWindow(int page, int position, std::function<qint64(const bt::FixtureIds &)> dia) {
        auto c = shelf.shelf.connect();
        // The ids exist only from here on, which is why the constructor takes a function that
        // picks the diagram and not the id itself.
        ids = bt::make_current_bookshelf(c);
        c->close();
        VedavAdaredidWindow::BookSlot slot{ids.book_en, QVariant(), 0, page, position, false};
        // With the save dialog switched off, F10 saves into the given slot directly. The
        // confirmation question stays on unless a test turns it off.
        window = new VedavAdaredidWindow(
            &owner, QVariantMap{{"book_diagram_open_mode", "setup"}, {"show_book_save_dialog", false}},
            SettingsLocation{shelf.home.path("data"), shelf.home.path("work")}, slot);
        window->db_config = eklo::book::DatabaseConfig::create_sqlite(shelf.path);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // The diagram is loaded by id, independent of the slot, so a test can show a diagram on a
        // page and position that has no link.
        window->load_from_book_db(dia(ids), 0);
    }
    ~SavingWindow() {
        // A test may let the window close itself, so it is deleted here only if it still exists. A
        // test that frees it completely must set the pointer to null first.
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString stored_sgf(qint64 diagram) {
        // Reads through its own connection, so the result is what the save committed and not what
        // the editor holds.
        auto c = shelf.shelf.connect();
        const auto row = c->execute("SELECT sgf FROM book_diagrams WHERE diagram_id = ?", {diagram}).fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
    qint64 linked_at(qint64 page_id, int position) {
        auto c = shelf.shelf.connect();
        const auto row = c->execute("SELECT diagram_id FROM page_diagram_links WHERE page_id = ? AND "
                                    "position_on_page = ?",
                                    {page_id, position})
                             .fetchone();
        c->close();
        // 0 stands for no link at this place.
        return row ? (*row)[0].toLongLong() : 0;
    }
    void add_link(qint64 page_id, qint64 diagram, int position) {
        auto c = shelf.shelf.connect();
        c->run("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, 0)",
               {page_id, diagram, position});
        // Without the commit the window's connection would not see the new link.
        c->commit();
        c->close();
    }
    // An edit: a white stone on 5-5 of the shown diagram.
    void edit() {
        // Mode and colour are set before the click because they decide what the click places. The
        // stone appears in the SGF as AW[ee].
        window->editor().set_mode("setup");
        window->editor().current_stone_color = "White";
        window->editor().on_board_click(5, 5);
    }
    void press_f10() { QTest::keyClick(window->canvas, Qt::Key_F10); }
};

} // namespace

TEST(ProblemEditorBookSave, F10SavesTheEditIntoTheSlotReloadsThePageAndClosesTheEditor) {
    SavingWindow w(1, 2, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    int after_saves = 0;
    w.window->_close_after_book_db_save = true;
    w.window->_after_book_db_save = [&] { ++after_saves; };
    w.edit();
    // Both questions are queued before the key press, in the order in which they appear: first the
    // general confirmation, then the update of an existing diagram.
    w.boxes.expect(DialogCall::YesNo, "Подтверждение записи").answer_with(true);
    w.boxes.expect(DialogCall::YesNo, "Update Diagram").answer_with(true);
    w.press_f10();
    ASSERT_EQ(w.boxes.calls().size(), 2u);
    EXPECT_EQ(w.boxes.calls()[1].message, QStringLiteral("Diagram %1 already exists. Update it?").arg(w.ids.diagram9));
    EXPECT_TRUE(w.stored_sgf(w.ids.diagram9).contains("AW[ee]"));
    EXPECT_TRUE(w.window->status_line->text().startsWith(
        QStringLiteral("Diagram %1 updated in Book DB (page 1, position 2, var 0)").arg(w.ids.diagram9)));
    EXPECT_EQ(w.owner.reloads, 1);
    ASSERT_EQ(w.owner.redraws.size(), 1u);
    // The redraw request names page 1 and just the saved position 2. The owner reports failure,
    // which leads to the one rebuild checked next.
    EXPECT_EQ(w.owner.redraws[0], (std::pair<int, QList<int>>{1, {2}}));
    EXPECT_EQ(w.owner.rebuilds, 1) << "the cards were not redrawn and no continuation defers the rebuild";
    EXPECT_FALSE(w.window->editor().structure_modified);
    // A second F10 while the close is pending starts nothing.
    w.press_f10();
    // Still the two boxes from the first save.
    EXPECT_EQ(w.boxes.calls().size(), 2u);
    // The close is scheduled and not done inside the save, so it needs a turn of the clock. The
    // callback after the save is checked after one more turn, when the window is already
    // destroyed.
    w.clock.advance(0);
    EXPECT_TRUE(w.window->is_destroyed());
    w.clock.advance(0);
    EXPECT_EQ(after_saves, 1);
    // Frees the closed window now. The pointer must then be cleared, or the destructor would call
    // is_destroyed() on freed memory.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.window = nullptr;
}

TEST(ProblemEditorBookSave, TheSharedSgfQuestionGivesThisSlotARecordOfItsOwn) {
    SavingWindow w(1, 2, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    // A second link to diagram9, on page 2 at position 2, makes its SGF shared. Without it the
    // question would not name another place.
    w.add_link(w.ids.page2, w.ids.diagram9, 2);
    const QString before = w.stored_sgf(w.ids.diagram9);
    // Turns the general confirmation off, so the shared-SGF question is the one box expected.
    w.window->editor().settings["confirm_game_save"] = false;
    w.edit();
    w.boxes.expect(DialogCall::YesNoCancel, "Shared SGF").answer_with(true);
    w.press_f10();
    ASSERT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_TRUE(w.boxes.calls()[0].message.contains("is also shown at p. 2 #2 (Var 0)."));
    // After the answer the slot points to a new record that contains the edit, and the editor
    // follows it through dia_id. The record still shown on page 2 keeps its old SGF.
    const qint64 own = w.linked_at(w.ids.page1, 2);
    EXPECT_NE(own, w.ids.diagram9);
    EXPECT_EQ(w.window->dia_id, static_cast<int>(own));
    EXPECT_TRUE(w.stored_sgf(own).contains("AW[ee]"));
    EXPECT_EQ(w.stored_sgf(w.ids.diagram9), before);
    EXPECT_FALSE(w.window->is_destroyed()) << "no close was asked for";
}

TEST(ProblemEditorBookSave, RefusalsAreShownAndTheWindowStays) {
    // Page 3 position 1 was never marked.
    SavingWindow w(3, 1, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    w.window->editor().settings["confirm_game_save"] = false;
    w.boxes.expect(DialogCall::Error, "Error");
    w.press_f10();
    ASSERT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_TRUE(w.boxes.calls()[0].message.startsWith(
        "Failed to save to Book DB: Для выбранного места нет ссылки, созданной разметкой: стр.3, поз.1."));
    // A refused save must not make the owner reload its page.
    EXPECT_EQ(w.owner.reloads, 0);

    // Without a variant there is no book context.
    w.window->n_var.reset();
    w.boxes.expect(DialogCall::Error, "Error");
    w.window->save_to_book_db();
    EXPECT_EQ(w.boxes.calls().back().message, "Book context missing. Cannot save to Book DB.");

    // A save in progress ignores another request.
    window_peer(w.window).book_save_in_progress() = true;
    w.window->save_to_book_db();
    EXPECT_EQ(w.boxes.calls().size(), 2u);
    EXPECT_FALSE(w.window->is_destroyed());
}

TEST(ProblemEditorBookSave, TheQuickSaveStoresTheShownVariationOnlyForASlotBeyondTheStart) {
    SavingWindow w(1, 2, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    ProblemEditor &e = w.window->editor();
    e.import_sgf_full("(;SZ[9]AB[cc](;B[dd])(;B[de])(;B[df]))");
    // Shows the third of three one-move variations, so the shown variation is number 3.
    e.load_node(e.root_node->children[2].get());
    struct Case {
        int slot_variant;
        int stored;
    };
    // With slot variant 0 the stored number stays 0 although variation 3 is on the board. With
    // slot variant 1 the shown variation replaces it, giving 3.
    for (const Case c : {Case{0, 0}, Case{1, 3}}) {
        SCOPED_TRACE(c.slot_variant);
        w.window->n_var = c.slot_variant;
        const auto p = window_peer(w.window).book_save_parameters();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->variant, c.stored);
        EXPECT_EQ(p->page.toInt(), 1);
        EXPECT_EQ(p->position.toInt(), 2);
    }
    // A slot without a position is asked for in the save dialog; cancelling it stops the save.
    e.dia_position.reset();
    QString title;
    // Queued before the call that opens the dialog, because that call does not return until the
    // dialog is closed.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<BookSaveDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->cancel_button->click();
    });
    // Cancelling yields no parameters at all, so the caller has nothing to save with.
    EXPECT_FALSE(window_peer(w.window).book_save_parameters());
    EXPECT_EQ(title, "Сохранение диаграммы в базу");
}

TEST(ProblemEditorBookSave, AnOlderBookshelfIsRefusedWithTheSchemaMessage) {
    // The window opens and loads from a current bookshelf. The older one is swapped in afterwards,
    // so the refusal comes from the save and not from the load.
    SavingWindow w(1, 2, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    bt::SqliteTestShelf legacy;
    auto c = legacy.shelf.connect();
    bt::make_legacy_bookshelf(c);
    c->close();
    w.window->db_config = eklo::book::DatabaseConfig::create_sqlite(legacy.path);
    // Without the confirmation question the schema error is the one box of this test.
    w.window->editor().settings["confirm_game_save"] = false;
    w.boxes.expect(DialogCall::Error, "Database Schema Error");
    w.window->save_to_book_db();
    ASSERT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_EQ(w.boxes.calls()[0].message, "This database does not have a supported schema.\n\nExpected: Book_Diagrams, "
                                          "Book_Pages, Page_Diagram_Links tables.\nPlease use a database with the new "
                                          "schema.");
}

TEST(ProblemEditorBookSave, AChangedSlotVariantReloadsTheOwnersPageBoxes) {
    SavingWindow w(1, 2, [](const bt::FixtureIds &ids) { return ids.diagram9; });
    // Page 1, position 2 is set to variant 0 with no save involved. The variant was already 0, so
    // the single reload follows from the call itself and not from a different number.
    window_peer(w.window).set_book_slot_variation(1, 2, w.ids.diagram9, 0);
    EXPECT_EQ(w.owner.reloads, 1);
    EXPECT_EQ(w.window->n_var, 0);
}
