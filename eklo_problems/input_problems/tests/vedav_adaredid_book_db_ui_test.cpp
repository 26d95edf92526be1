// Book diagrams loaded into the problem editor window from a bookshelf file, offscreen.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
namespace bt = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;

namespace {

// A bookshelf in a temporary place, virtual time, scripted dialogs and an editor window on top.
// Members are destroyed after the destructor body has run, so the shelf, clock and dialogs are
// still there while the window is torn down.
struct BookWindow {
    bt::SqliteTestShelf shelf;
    bt::FixtureIds ids;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    explicit BookWindow(QVariantMap settings = {}, std::optional<int> dia = std::nullopt, int variant = 0) {
        // The fixture rows are written and the connection closed before a window exists, so the
        // window opens the file with a connection of its own.
        auto c = shelf.shelf.connect();
        ids = bt::make_current_bookshelf(c);
        c->close();
        // The last two values are page 1 and position 2. Without a diagram number the slot holds a
        // null QVariant.
        VedavAdaredidWindow::BookSlot slot{ids.book_en, dia ? QVariant(*dia) : QVariant(), variant, 1, 2};
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{shelf.home.path("data"), shelf.home.path("work")}, slot);
        // Must be set before the first load, as this is what points the window at the test's own
        // file.
        window->db_config = eklo::book::DatabaseConfig::create_sqlite(shelf.path);
    }
    ~BookWindow() {
        // A window that has already destroyed itself must not be deleted a second time. Sending
        // the DeferredDelete events by hand frees objects waiting on deleteLater, which would
        // otherwise linger into the next test.
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(ProblemEditorBookDb, TheOpenersDiagramIsLoadedOnceTheWindowIsViewable) {
    BookWindow b({}, 0);
    // The fixture's ids are known only after the constructor has run, so the window starts with a
    // placeholder number and gets the real one here, before the clock moves.
    b.window->dia_id = static_cast<int>(b.ids.diagram9);
    b.clock.advance(200); // the first focus shows the window at 150 ms
    b.window->hide();
    // The window is hidden when its load comes due. Nothing may be recorded as loaded, and the
    // attempt has to be repeated later.
    b.clock.advance(300);
    EXPECT_FALSE(b.window->_book_db_loaded_dia_id) << "not viewable: retried";
    b.window->show();
    // Exposure comes from the window system in real time, which the virtual clock does not drive.
    // Only after it does advancing the clock let the retry succeed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.window));
    b.clock.advance(100);
    EXPECT_EQ(b.window->_book_db_loaded_dia_id, b.ids.diagram9);
    EXPECT_EQ(b.window->windowTitle(), "VedavAdaredid - Problem 2");
    ProblemEditor &e = b.window->editor();
    EXPECT_EQ(e.board_width(), 9);
    EXPECT_FALSE(e.go_board.get_stone(3, 3).isEmpty());
    EXPECT_EQ(e.mode, "setup");
}

TEST(ProblemEditorBookDb, TheSlotsVariantAndTheBooksOpenModeAreApplied) {
    struct Case {
        const char *name;
        QString position;
        int variant;
        int depth;
    };
    // Variant 2 is the line B[bb], W[cb]. Its start is one move below the root and its end two,
    // hence depths 1 and 2. Variant 0 has no line to follow, so "end" still leaves the editor at
    // depth 0.
    const Case cases[] = {
        {"variant 2 at its start", "start", 2, 1},
        {"variant 2 at its end", "end", 2, 2},
        {"variant 0 stays at the root", "end", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookWindow b({{"book_diagram_variation_position", c.position}, {"book_diagram_open_mode", "view"}});
        b.window->show();
        ProblemEditor &e = b.window->editor();
        {
            // Replaces the fixture's SGF with a tree of two variations. The commit is needed
            // because the window reads through another connection, and the block ends the adapter
            // before that read.
            eklo::problems::input_window::DatabaseAdapter db(eklo::book::Connection::open_sqlite(b.shelf.path));
            db.update_diagram(b.ids.diagram9, "(;SZ[9]AB[cc](;B[aa];W[ba])(;B[bb];W[cb]))", 0, 9, 9);
            db.commit();
        }
        b.window->load_from_book_db(b.ids.diagram9, c.variant);
        EXPECT_EQ(e.mode, "view");
        EXPECT_EQ(e.get_depth(e.current_node), c.depth);
        EXPECT_EQ(b.window->n_var, c.variant);
    }
}

TEST(ProblemEditorBookDb, ADiagramWithoutSgfStartsANewProblemAndAMissingOneSaysSo) {
    BookWindow b;
    b.window->show();
    ProblemEditor &e = b.window->editor();
    b.window->load_from_book_db(b.ids.diagram19, 0);
    // Proves that a stone was there, so the empty point after the next load shows that the board
    // was cleared and was not empty from the start.
    ASSERT_FALSE(e.go_board.get_stone(16, 4).isEmpty());
    // The reused editor keeps nothing of the previous tree under the new slot.
    b.window->load_from_book_db(b.ids.diagram_no_sgf, 0);
    EXPECT_EQ(b.window->windowTitle(), "VedavAdaredid - Placeholder");
    EXPECT_TRUE(e.root_node->children.empty());
    EXPECT_TRUE(e.go_board.get_stone(16, 4).isEmpty());
    EXPECT_EQ(b.window->dia_id, static_cast<int>(b.ids.diagram_no_sgf));

    // The dialog has to be announced before the load that raises it. The id is one the fixture
    // does not contain.
    b.boxes.expect(DialogCall::Error, "Error");
    b.window->load_from_book_db(987654, 0);
    ASSERT_EQ(b.boxes.calls().size(), 1u);
    EXPECT_EQ(b.boxes.calls().back().message, "Diagram 987654 not found in database");
}

TEST(ProblemEditorBookDb, AnUnreachableServerShowsOneDatabaseError) {
    BookWindow b;
    b.window->show();
    // Swaps the working file for a server that cannot be reached, so the load fails while
    // connecting, before any diagram is read.
    b.window->db_config = eklo::book::DatabaseConfig::create_postgresql("127.0.0.1", "none", "nobody", "x", 1);
    b.boxes.expect(DialogCall::Error, "Database Error");
    b.window->load_from_book_db(b.ids.diagram9, 0);
    ASSERT_EQ(b.boxes.calls().size(), 1u);
    // Just the opening is compared, so the reason given after the line break may differ between
    // systems.
    EXPECT_TRUE(b.boxes.calls().back().message.startsWith("Failed to connect to postgresql database:\n"));
    // A failed load leaves no diagram recorded as loaded.
    EXPECT_FALSE(b.window->_book_db_loaded_dia_id);
}

namespace {
QTreeWidget *slot_list(QDialog *d) { return d->findChild<QTreeWidget *>("slots"); }
} // namespace

TEST(ProblemEditorBookDb, TheOpenDialogListsFiltersRemembersAndOpensASlot) {
    BookWindow b;
    b.window->show();
    QDialog *d = window_peer(b.window).open_sgf_from_book_db_dialog(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Open SGF from DB - Book %1").arg(b.ids.book_en));
    QTreeWidget *list = slot_list(d);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(d->findChild<QCheckBox *>("as_source")->isChecked());
    // The two filters combine: page 1 and position 2 leave one of the three rows. The blanks
    // around the 2 check that surrounding spaces do not spoil the match.
    d->findChild<QLineEdit *>("page_filter")->setText("1");
    d->findChild<QLineEdit *>("position_filter")->setText(" 2 ");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->currentItem()->text(4), "Problem 2");
    // The button is found by its caption. The loop goes on reading the remaining buttons after the
    // click, so the dialog must not be deleted during the click itself.
    for (QPushButton *button : d->findChildren<QPushButton *>())
        if (button->text() == "Open") button->click();
    ProblemEditor &e = b.window->editor();
    EXPECT_EQ(b.window->_book_db_loaded_dia_id, b.ids.diagram9);
    EXPECT_EQ(e.page_num, 1);
    EXPECT_EQ(e.dia_position, 2);
    // The remembered row is stored under the book's id as colon-separated values: page 1, position
    // 2, a 0 and the diagram id.
    EXPECT_EQ(e.settings.value("book_db_open_last_rows").toMap().value(QString::number(b.ids.book_en)).toString(),
              QStringLiteral("1:2:0:%1").arg(b.ids.diagram9));
    // Frees a dialog waiting for deferred deletion, so the reopened one is built from the stored
    // settings and not mixed up with the first.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Reopened: the remembered page fills the filter and the remembered row is selected.
    QDialog *again = window_peer(b.window).open_sgf_from_book_db_dialog(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->findChild<QLineEdit *>("page_filter")->text(), "1");
    EXPECT_EQ(slot_list(again)->currentItem()->text(4), "Problem 2");
    again->close();
}

TEST(ProblemEditorBookDb, ARefusedVariantChangeKeepsTheDialogAndTheSlot) {
    BookWindow b;
    b.window->show();
    {
        eklo::problems::input_window::DatabaseAdapter db(eklo::book::Connection::open_sqlite(b.shelf.path));
        // Three branches with display frames 1, 2 and 5. The gap matters: 3 is a plausible count
        // of branches but not an existing frame.
        db.update_diagram(b.ids.diagram19, "(;SZ[19](;B[aa]EKFR[1])(;B[bb]EKFR[2])(;B[cc]EKFR[5]))", 0, 19, 19);
        db.commit();
    }
    QDialog *d = window_peer(b.window).open_sgf_from_book_db_dialog(false);
    ASSERT_TRUE(d);
    QPushButton *change = nullptr;
    for (QPushButton *button : d->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Изменить Var…")) change = button;
    ASSERT_TRUE(change);
    slot_list(d)->setCurrentItem(slot_list(d)->topLevelItem(0)); // page 1, position 1, frames 1, 2, 5
    // Two dialogs are queued for one click: the number prompt, answered with 3, and then the
    // refusal.
    b.boxes.expect(DialogCall::Integer, QStringLiteral("Номер варианта")).answer_with(3);
    b.boxes.expect(DialogCall::Error, QStringLiteral("Номер варианта"));
    change->click();
    EXPECT_TRUE(b.boxes.calls().back().message.contains("Available display frames: 1, 2, 5."));
    // Column 2 shows the slot's variant. It is still 1 after the refusal, and the same open dialog
    // accepts 5 on the next attempt.
    EXPECT_EQ(slot_list(d)->topLevelItem(0)->text(2), "1");
    b.boxes.expect(DialogCall::Integer, QStringLiteral("Номер варианта")).answer_with(5);
    change->click();
    EXPECT_EQ(slot_list(d)->topLevelItem(0)->text(2), "5");
    d->close();
}

TEST(ProblemEditorBookDb, OutsideABookTheDialogIsRefused) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    bt::TemporaryDataHome home;
    // No book slot is passed, so the window has no book from which to list diagrams.
    auto *w = new VedavAdaredidWindow(nullptr, QVariantMap{}, SettingsLocation{home.path("d"), home.path("w")});
    boxes.expect(DialogCall::Info, "Open SGF from DB");
    EXPECT_FALSE(window_peer(w).open_sgf_from_book_db_dialog(false));
    EXPECT_EQ(boxes.calls().back().message, "Open a diagram from a book first.");
    delete w;
}

TEST(ProblemEditorBookDb, AnEmptyDiagramIdAsksForNoLoad) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes; // any box would fail the test
    bt::TemporaryDataHome home;
    auto *w = new VedavAdaredidWindow(nullptr, QVariantMap{}, SettingsLocation{home.path("d"), home.path("w")},
                                      {1, QString(""), 0, 3, 2});
    w->show();
    // A full second of virtual time covers the first focus at 150 ms and later retries, so the
    // missing load is not merely one that is still pending.
    clock.advance(1000);
    EXPECT_FALSE(w->_book_db_loaded_dia_id);
    EXPECT_TRUE(boxes.calls().empty());
    delete w;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
