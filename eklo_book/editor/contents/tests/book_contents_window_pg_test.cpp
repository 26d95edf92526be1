/*
 * Runs the contents window checks against a PostgreSQL shelf. Most tests fill the fixture's shelf
 * and pass the outcome to a shared check function; the last one builds an empty schema itself and
 * looks at the window directly.
 */
#include "eklo_book/editor/contents/tests/contents_window_checks.h"

#include "eklo_book/data/bookshelf_schema.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

class BookContentsWindowPg : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test touches the shelf
        // without a server.
        if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    }
    fx::PgTestShelf pg;
};

TEST_F(BookContentsWindowPg, TreeByLevelsWithTitlesDiagramMarksAndUnnamedEntries) {
    fx::check_contents_tree(fx::fill_contents_shelf(pg.shelf));
}

TEST_F(BookContentsWindowPg, LevelBarRefusesRowsChangedSinceLoadingAndChangesNone) {
    fx::check_level_bar_refuses_changed_rows(fx::fill_contents_shelf(pg.shelf));
}

TEST_F(BookContentsWindowPg, AddEditDeleteEachInOneTransaction) {
    fx::check_entry_commands(fx::fill_contents_shelf(pg.shelf));
}

TEST_F(BookContentsWindowPg, GoDiagramClickAndCloseFocus) { fx::check_navigation(fx::fill_contents_shelf(pg.shelf)); }

TEST_F(BookContentsWindowPg, BulkImportPreviewsAndInsertsWhatIsMissing) {
    fx::check_bulk_import(fx::fill_contents_shelf(pg.shelf));
}

TEST_F(BookContentsWindowPg, NoEntriesShowNoContents) {
    ConnectionPtr c = pg.shelf.connect();
    BookshelfSchemaOptions options;
    options.schema = pg.schema.schema();
    create_bookshelf_schema(c, options);
    c->close();
    fx::RecordingViewer viewer;
    // No book or entry was inserted, so id 5 matches nothing and the window has to cope with an
    // empty result.
    editor::BookContentsWindow window(&viewer.window, viewer.hooks(pg.shelf), 5);
    EXPECT_EQ(window.status(), "No table of contents found");
    // The placeholder text is itself a row, hence one child and not zero. ASSERT stops the test
    // before children()[0] could read an empty list.
    ASSERT_EQ(window.tree->children().size(), 1);
    EXPECT_EQ(window.tree->text(window.tree->children()[0]), "No contents available");
}

} // namespace
