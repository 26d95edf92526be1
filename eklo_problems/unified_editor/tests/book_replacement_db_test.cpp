// A generated task of a problem book replaced from end to end on the PostgreSQL test server: the
// problem editor opens the book's task diagram, the unified problems browser sends it another
// problem, and the book save swaps the task's problem, its answer variants and its page texts,
// then has the book editor redraw the pages it changed.
#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/editor_owner.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/problems_db_browser.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/unified_editor/problem_editor_browser.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems;
using input::VedavAdaredidWindow;

namespace {

// Plays the book editor that owns the problem editor window. It records each redraw request in
// order and counts rebuild requests, so a test can check what the save asked for. Setting
// redraw_succeeds to false makes every redraw report failure.
struct BookEditorStandIn : QWidget, input::ProblemEditorOwner {
    std::vector<std::pair<int, QList<int>>> redraws;
    bool redraw_succeeds = true;
    int rebuilds = 0;
    std::optional<bool> redraw_problem_book_page_from_database(int page, const QList<int> &positions) override {
        redraws.emplace_back(page, positions);
        return redraw_succeeds;
    }
    bool rebuild_problem_book_from_saved_edits() override {
        ++rebuilds;
        return true;
    }
};

// Builds a small book in the test database and puts the real unified browser behind the problem
// editor's browser service. A test first calls task_with_pick(), which sets window and browser and
// leaves a replacement pending, and then saves. Both pointers stay null until then, which TearDown
// allows for.
class BookReplacement : public eklo::book::problem_book::testing::ProblemBookDbTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    // A copy taken while the fixture is constructed, before SetUp changes the process-wide
    // service. TearDown puts it back so that later tests do not call a function that captured this
    // fixture.
    input::ProblemsBrowserService saved_service = input::problems_browser_service();
    QTemporaryDir home;
    eklo::book::problem_book::BookBuildResult book;
    BookEditorStandIn book_editor; // the window's owner
    VedavAdaredidWindow *window = nullptr;
    UnifiedProblemsEditor *browser = nullptr; // the window's child

    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function, so the macro is
        // needed to stop here as well.
        ASSERT_NO_FATAL_FAILURE(ProblemBookDbTest::SetUp());
        eklo::book::problem_book::ProblemBookOptions o = options();
        // The book holds problems 101 and 102, which become tasks 7 and 8. Problem 103 stays
        // outside it and serves as the replacement.
        book = create_problem_book_in_database(*repo, snapshots({101, 102}), o, pg.schema());
        // Problem 103: three answer paths, the commented correct one second, texts in both languages.
        repo->conn().run(repo->sql("UPDATE {problems}.problem SET canonical_sgf = ? WHERE problem_id = 103"),
                         {"(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep](;B[bp];W[bo])(;B[bo]C[Correct];W[bp])(;B[ar]))"});
        repo->conn().run(repo->sql("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question, "
                                   "hint, explanation) VALUES (103, 'uk', 'Нова', 'Чорні живуть.', '', "
                                   "'Кидок рятує.'), (103, 'en', 'New', 'Black lives.', '', 'The throw-in.')"));
        // PostgreSQL hides uncommitted rows from other sessions, so the changes to problem 103
        // must be committed before a window that connects for itself can read them.
        repo->conn().commit();
        // This must come before the assignment to open below, which replaces the opener with one
        // bound to the test's schemas.
        install_problem_editor_browser();
        // The installed browser, over this test's problem schemas and the books schema it is given.
        input::problems_browser_service().open = [this](QWidget *owner, const eklo::book::PostgresParams &p,
                                                        const QString &books_schema,
                                                        input::ProblemPick pick) -> QWidget * {
            // The problem and staging schemas come from the fixture, but the books schema is
            // passed through as the caller gave it. That lets a test check which books schema the
            // problem editor hands over.
            return UnifiedProblemsEditor::open(owner, p, std::move(pick),
                                               {schemas.problems, schemas.staging, books_schema});
        };
    }
    // The browser is a child of the window, so it is closed while its parent still exists. Pending
    // deferred deletions are then delivered by hand, since no event loop is running here, and the
    // base fixture is torn down last.
    void TearDown() override {
        if (browser) browser->close_window();
        delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        input::problems_browser_service() = saved_service;
        ProblemBookDbTest::TearDown();
    }
    // The problem editor on the book's task "Problem 7", handed problem 103 by the unified problems
    // browser it opened.
    VedavAdaredidWindow *task_with_pick() {
        // Packs page number, position on the page and diagram id into one string such as "3|1|55",
        // because read() returns one string for each row.
        const QStringList slot = read("SELECT p.page_number || '|' || l.position_on_page || '|' || d.diagram_id FROM "
                                      "{b}.book_diagrams d JOIN {b}.page_diagram_links l USING (diagram_id) JOIN "
                                      "{b}.book_pages p USING (page_id) WHERE d.book_id = {id} AND d.dia_name = "
                                      "'Problem 7'")
                                     .value(0)
                                     .split(u'|');
        // With no matching diagram, value(0) is an empty string and splits into a single part, so
        // a missing task ends here and not in a wrong slot.
        if (slot.size() != 3) return nullptr;
        VedavAdaredidWindow::BookSlot place{book.book_id, QVariant(), 0, slot[0].toInt(), slot[1].toInt(), false};
        // The settings and work folders lie in a temporary directory, so the test does not touch
        // the user's own. The save is expected to run without showing a dialog.
        window = new VedavAdaredidWindow(&book_editor,
                                         QVariantMap{{"book_diagram_open_mode", "setup"},
                                                     {"show_book_save_dialog", false},
                                                     {"confirm_game_save", false}},
                                         input::SettingsLocation{home.filePath("data"), home.filePath("work")}, place);
        // Both connection settings are filled in before the calls below that use the database: one
        // loads the task's diagram, the other opens the problems browser.
        window->db_config = pg.config();
        window_peer(window).problems_db_profile() = pg.config();
        window->load_from_book_db(slot[2].toLongLong(), 0);

        // The cast gives null both when no browser was opened and when the service returned some
        // other widget.
        browser = qobject_cast<UnifiedProblemsEditor *>(window->open_from_problems_db());
        if (!browser) return nullptr;
        // The send action works on the table's selection, so the row must be selected before the
        // action is triggered.
        browser->table()->selection_set({103});
        // Records ▸ "Send to VedavAdaredid".
        QAction *send = nullptr;
        // Looks one level deep for the item by its visible text. If the text changes, send stays
        // null, nothing is triggered, and the first test's check for replacement id 103 fails.
        for (QAction *menu : browser->menuBar()->actions()) {
            if (!menu->menu()) continue;
            for (QAction *a : menu->menu()->actions()) {
                if (a->text() == "Send to VedavAdaredid") send = a;
            }
        }
        if (send) send->trigger();
        return window;
    }
    // Fills in only the book id. Other placeholders, such as {b}, are left for seen() to handle.
    QStringList read(const QString &statement) {
        return seen(QString(statement).replace("{id}", QString::number(book.book_id)));
    }
};

} // namespace

TEST_F(BookReplacement, AProblemSentFromTheUnifiedEditorReplacesTheGeneratedTaskAtTheBookSave) {
    ASSERT_TRUE(task_with_pick());
    ASSERT_EQ(window_peer(window).book_replacement_problem_id(), 103);

    window->save_to_book_db();
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(boxes.calls().empty()) << boxes.calls().front().message.toStdString();

    // Task 7 now points to 103 while task 8 keeps 102. The answer with the comment is the second
    // path of problem 103, so the selection is [2, 1]: path 2 first, then path 1, with path 3 left
    // out. Both links carry this same selection.
    EXPECT_EQ(read("SELECT sequence_number || ' ' || problem_id || ' ' || (problem_snapshot ->> 'question') || ' ' || "
                   "(layout_options -> 'selected_solution_variations')::text || ' ' || (layout_options ->> "
                   "'solution_policy') FROM {b}.book_problem_links WHERE book_id = {id} ORDER BY sequence_number"),
              (QStringList{"7 103 Чорні живуть. {\"103\": [2, 1]} selected",
                           "8 102 Black to play. {\"103\": [2, 1]} selected"}));
    // Compares the game record of each diagram of the task with that of the main diagram. The main
    // one has variant 0, and the solutions follow the selection [2, 1], so solution 1 shows
    // variant 2 and solution 2 shows variant 1.
    EXPECT_EQ(read("SELECT d.dia_name || ' ' || l.n_var || ' ' || (d.sgf = t.sgf) FROM {b}.book_diagrams d JOIN "
                   "{b}.page_diagram_links l USING (diagram_id) JOIN {b}.book_diagrams t ON t.book_id = d.book_id "
                   "AND t.dia_name = 'Problem 7' WHERE d.book_id = {id} AND d.dia_name LIKE 'Problem 7%' "
                   "ORDER BY d.dia_name"),
              (QStringList{"Problem 7 0 true", "Problem 7 - solution 1 2 true", "Problem 7 - solution 2 1 true"}));
    // One of the four new phrases is enough for a page to be listed. Pages 3 and 4 must both have
    // changed, each in English and in Ukrainian.
    EXPECT_EQ(read("SELECT p.page_number || ' ' || t.language FROM {b}.page_translations t JOIN {b}.book_pages p "
                   "USING (page_id) WHERE p.book_id = {id} AND (t.content LIKE '%Чорні живуть.%' OR t.content LIKE "
                   "'%Black lives.%' OR t.content LIKE '%Кидок рятує.%' OR t.content LIKE '%The throw-in.%') "
                   "ORDER BY 1"),
              (QStringList{"3 en", "3 uk", "4 en", "4 uk"}));

    // The book editor redraws the changed pages; the replacement is used up.
    EXPECT_EQ(book_editor.redraws, (std::vector<std::pair<int, QList<int>>>{{3, {}}, {4, {}}}));
    EXPECT_FALSE(window_peer(window).book_replacement_problem_record());
    EXPECT_TRUE(input::VedavAdaredidWindowTestPeer::updated_pages(*window).isEmpty());
    // The record is cleared by the save but the id stays, so the id alone does not tell whether a
    // replacement is still pending.
    EXPECT_EQ(window_peer(window).book_replacement_problem_id(), 103);
    EXPECT_EQ(book_editor.rebuilds, 0);
}

// The problem editor's profile names a schema of its own: the browser it opens reads and writes its
// books there, not in the default books schema.
TEST_F(BookReplacement, TheBrowserKeepsItsBooksInTheProfilesSchema) {
    // If the two schema names were equal, the checks below would pass even for a browser that
    // ignored the profile.
    ASSERT_NE(pg.config().pg_schema, eklo::book::DEFAULT_PG_SCHEMA);
    ASSERT_TRUE(task_with_pick());
    EXPECT_EQ(browser->repository().schemas().books, pg.config().pg_schema);
    // As the browser's problem book dialog stores a new book.
    eklo::book::problem_book::ProblemBookOptions o = options();
    o.title = "Club book";
    // The book is written through the browser's own repository and schema but read back below
    // through the fixture's. A book stored in another schema would give no row there.
    const eklo::book::problem_book::BookBuildResult made = create_problem_book_in_database(
        browser->repository(), snapshots({101}), o, browser->repository().schemas().books);
    EXPECT_EQ(read(QString("SELECT book_name FROM {b}.books WHERE book_id = %1").arg(made.book_id)),
              QStringList{"Club book"})
        << "the book is in the profile's schema";
}

TEST_F(BookReplacement, AFailedRedrawOfAChangedPageStopsTheRedrawsAndQueuesARebuild) {
    // Has to be set before the save, because the redraws are requested while it runs.
    book_editor.redraw_succeeds = false;
    ASSERT_TRUE(task_with_pick());
    window->save_to_book_db();
    EXPECT_TRUE(boxes.calls().empty()) << boxes.calls().front().message.toStdString();
    // Pages 3 and 4 both changed, as in the first test, but the failure on page 3 means page 4 is
    // not asked for. One rebuild of the book takes the place of the remaining redraws.
    EXPECT_EQ(book_editor.redraws, (std::vector<std::pair<int, QList<int>>>{{3, {}}}));
    EXPECT_EQ(book_editor.rebuilds, 1);
    EXPECT_FALSE(window_peer(window).last_book_pdf_redraw_succeeded());
    EXPECT_FALSE(window_peer(window).book_replacement_problem_record()) << "the replacement is done all the same";
}
