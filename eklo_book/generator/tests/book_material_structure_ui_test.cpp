// The Book Structure panel over a three-page book of the small bookshelf: analysis, selection within
// the range, assignment, the Clean Text refusal, and profile export and import.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/book_material_structure_ui.h"
#include "eklo_book/generator/material_structure_panels.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;
namespace ms = eklo::book::editor::book_material_structure;

namespace {

// The clock is made before the panel, whose constructor already schedules an analysis, and the
// panel comes last so that it is destroyed before the settings and the clock it works with.
struct PanelBench {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    QString shelf = home.path("shelf.sqlite");
    fx::FixtureIds ids;
    eklo::toolkit::VirtualScheduler clock;
    QList<int> visited;
    std::unique_ptr<BookMaterialStructurePanel> panel;

    PanelBench() {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        ids = fx::make_current_bookshelf(c);
        c->close();
        StructurePanelViewer viewer;
        // The panel gets no open connection, only a function that makes one, so the fixture's own
        // connection can be closed beforehand.
        viewer.material = {ids.book_en, &settings, {}, dir.filePath("sources")};
        viewer.page_count = 3;
        // Starting on page 2 of 3 tells the current page apart from both the first and the last
        // page of the book.
        viewer.current_page = 2;
        viewer.goto_page = [this](int page) { visited << page; };
        viewer.open_connection = [this] {
            return BooksConnection{Connection::open_sqlite(shelf), nullptr, std::nullopt};
        };
        panel = std::make_unique<BookMaterialStructurePanel>(nullptr, viewer);
    }
    // Reads one column from top to bottom. The tests use column 0 for the page number and column 2
    // for the layout.
    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < panel->table->topLevelItemCount(); ++i) out << panel->table->topLevelItem(i)->text(c);
        return out;
    }
    // Selects by page number and not by row, so it works whatever range is shown. The old
    // selection is dropped first, and an empty list just clears it.
    void select(const QList<int> &pages) {
        panel->table->clearSelection();
        for (int i = 0; i < panel->table->topLevelItemCount(); ++i)
            if (pages.contains(panel->table->topLevelItem(i)->text(0).toInt()))
                panel->table->topLevelItem(i)->setSelected(true);
    }
};

} // namespace

TEST(BookStructurePanel, AnalysisSelectionAndAssignments) {
    PanelBench b;
    EXPECT_EQ(b.panel->first->value(), 2) << "both ends start at the current page";
    // The first analysis is only scheduled by the constructor. Advancing by zero runs what is
    // already due, without any real waiting.
    b.clock.advance(0);
    EXPECT_EQ(b.column(0), QStringList({"2"})) << "an analysis runs at the next idle moment";
    b.panel->first->setValue(1);
    b.panel->last->setValue(3);
    b.panel->analyze();
    EXPECT_EQ(b.column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(b.panel->status->text(),
              "Pages: 3. Assign layouts, then click Clean Text to process the selected block.");
    EXPECT_EQ(b.column(2), QStringList({QString::fromUtf8("—"), QString::fromUtf8("—"), QString::fromUtf8("—")}));

    b.select({2, 3});
    // Narrowing the range leaves row 3 marked in the table but no longer counted. Once the end is
    // back at 3 both pages count again, with no new selection.
    b.panel->last->setValue(2);
    EXPECT_EQ(b.panel->selected_pages(), QList<int>({2})) << "only selected pages inside the range count";
    b.panel->last->setValue(3);
    b.panel->layout->setCurrentText("Tasks + Answers");
    b.panel->assign_selected();
    EXPECT_EQ(b.column(2), QStringList({QString::fromUtf8("—"), "Tasks + Answers", "Tasks + Answers"}));
    EXPECT_EQ(b.panel->selected_pages(), QList<int>({2, 3})) << "the selection survives a redraw";
    // Reads the profile back through the settings and not from the panel, which shows that an
    // assignment is stored at once. The label "Tasks + Answers" is stored as "tasks".
    const QJsonObject stored = ms::load_profile({b.ids.book_en, &b.settings, {}, {}});
    EXPECT_EQ(stored["pages"].toObject()["2"].toObject()["layout"].toString(), "tasks");

    // With nothing selected, Clean Text falls back to the range 1 to 3. Pages 2 and 3 have layouts
    // by now, so page 1 is the one it stops at.
    b.select({});
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Clean Text");
        b.panel->clean_text();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "Assign a layout to page 1 first.")
            << "the whole range without a selection";
    }
    {
        ScriptedDialogs boxes;
        // Unassigning does not fall back to the range as Clean Text does: without a selection it
        // refuses.
        boxes.expect(DialogCall::Error, "Book Structure");
        b.panel->unassign();
        EXPECT_EQ(boxes.calls()[0].message, "Select pages to unassign.");
    }
    b.select({3});
    b.panel->unassign();
    EXPECT_EQ(b.panel->status->text(), "Unassigned 1 pages. Saved text and diagrams are retained.");
    EXPECT_EQ(b.column(2)[2], QString::fromUtf8("—"));

    // A range that ends before it starts is reported in the status line, not in a box.
    b.panel->first->setValue(3);
    b.panel->last->setValue(2);
    b.panel->analyze();
    EXPECT_EQ(b.panel->status->text(), "Could not load book structure: Invalid page range.");

    b.panel->first->setValue(1);
    b.panel->table->topLevelItem(0)->setSelected(true);
    // Emitted by hand in place of real mouse events; what matters is that the signal leads to
    // goto_page with the page of the row.
    emit b.panel->table->itemDoubleClicked(b.panel->table->topLevelItem(0), 0);
    EXPECT_EQ(b.visited, QList<int>({1})) << "a double click goes to the row's page";
}

TEST(BookStructurePanel, ExportedProfileOfAnotherBookKeepsThisBooksPages) {
    PanelBench b;
    b.panel->first->setValue(1);
    b.panel->last->setValue(3);
    b.panel->analyze();
    b.panel->layout->setCurrentText("Game + Variations");
    // Covers the pages from first to last without a selection, so all three get the layout.
    b.panel->assign_range();
    const QString exported = b.dir.filePath("out.json");
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::SaveFile).answer_with(exported);
        b.panel->export_profile();
    }
    QJsonObject file = QJsonDocument::fromJson(eklo::core::read_file_bytes(exported)).object();
    // The book id travels with the file, and the import uses it to decide whether the pages in it
    // belong to this book.
    EXPECT_EQ(file["book_id"].toInteger(), b.ids.book_en);
    EXPECT_EQ(file["pages"].toObject().keys(), QStringList({"1", "2", "3"}));

    // The same file said to come from another book: its pages are replaced by this book's.
    file["book_id"] = b.ids.book_en + 100;
    // Page 7 is not among the pages assigned above, so its presence after an import tells whose
    // pages were taken.
    file["pages"] = QJsonObject{{"7", QJsonObject{{"layout", "tasks"}, {"source", "manual"}}}};
    // The three bytes in front are a UTF-8 byte order mark, which some editors add. The import has
    // to get past it before parsing.
    eklo::core::write_file_atomic(exported, "\xEF\xBB\xBF" + QJsonDocument(file).toJson());
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::OpenFile).answer_with(exported);
        b.panel->import_profile();
        EXPECT_EQ(boxes.calls().size(), 1u) << "no error box";
    }
    // Page 7 was not taken over, and this book's own three assignments are still there.
    EXPECT_EQ(b.panel->profile.value("pages").toObject().keys(), QStringList({"1", "2", "3"}));

    // From this book: its pages are taken.
    file["book_id"] = b.ids.book_en;
    // Written without the byte order mark this time, so both forms of the file are read.
    eklo::core::write_file_atomic(exported, QJsonDocument(file).toJson());
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::OpenFile).answer_with(exported);
        b.panel->import_profile();
    }
    // The imported pages replace the old ones and are not merged with them: pages 1 to 3 are gone.
    EXPECT_EQ(b.panel->profile.value("pages").toObject().keys(), QStringList({"7"}));
}

// The refresh after a page-text import, on the Qt event loop itself: each living panel of the
// window analyses once at the next idle turn, and a panel closed before then is skipped.
TEST(BookStructurePanel, RefreshReachesEachLivingPanelOnceWhenIdle) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    const fx::FixtureIds ids = fx::make_current_bookshelf(c);
    c->close();

    GeneratorViewer window;
    refresh_structure_panels(window); // no panel was ever opened: nothing to reach

    window.material_structure_panels = std::make_shared<MaterialStructurePanels>();
    // Counts connections opened per panel. One analysis opens one connection, so the numbers stand
    // for analyses. The array is declared before the panels because their viewers keep a reference
    // to it.
    int analyses[3] = {0, 0, 0};
    std::unique_ptr<BookMaterialStructurePanel> panels[3];
    for (int i = 0; i < 3; ++i) {
        StructurePanelViewer viewer;
        viewer.material = {ids.book_en, &settings, {}, dir.filePath("sources")};
        viewer.page_count = 3;
        viewer.current_page = 1;
        // The index is captured by value, so each panel counts in its own slot after the loop has
        // moved on.
        viewer.open_connection = [&analyses, i, shelf] {
            ++analyses[i];
            return BooksConnection{Connection::open_sqlite(shelf), nullptr, std::nullopt};
        };
        // Has to be set before the panel is built, because the panel joins the set in its
        // constructor.
        viewer.panels = window.material_structure_panels;
        panels[i] = std::make_unique<BookMaterialStructurePanel>(nullptr, viewer);
    }
    EXPECT_EQ(window.material_structure_panels->living().size(), 3) << "each panel joins the set on creation";
    // Runs the analyses scheduled on creation now, so that later increases can come only from a
    // refresh.
    QCoreApplication::processEvents(); // the analyses every new panel schedules
    ASSERT_EQ(QList<int>({analyses[0], analyses[1], analyses[2]}), QList<int>({1, 1, 1}));

    panels[1].reset();
    EXPECT_EQ(window.material_structure_panels->living(),
              QList<BookMaterialStructurePanel *>({panels[0].get(), panels[2].get()}))
        << "a destroyed panel drops out of the set";
    refresh_structure_panels(window);
    EXPECT_EQ(QList<int>({analyses[0], analyses[1], analyses[2]}), QList<int>({1, 1, 1}))
        << "nothing runs before the event loop is idle";
    QCoreApplication::processEvents();
    EXPECT_EQ(QList<int>({analyses[0], analyses[1], analyses[2]}), QList<int>({2, 1, 2}));
    // A second turn of the loop shows that the refresh left nothing queued and did not schedule
    // itself again.
    QCoreApplication::processEvents();
    EXPECT_EQ(QList<int>({analyses[0], analyses[1], analyses[2]}), QList<int>({2, 1, 2})) << "once each";

    refresh_structure_panels(window);
    // This panel was still living when the refresh was requested, so the check has to be made
    // again when the queued work runs; otherwise it would reach a deleted panel. Only the first
    // panel's count goes up, from 2 to 3.
    panels[2].reset(); // closed after the refresh but before the idle turn
    QCoreApplication::processEvents();
    EXPECT_EQ(QList<int>({analyses[0], analyses[1], analyses[2]}), QList<int>({3, 1, 2}));
}
