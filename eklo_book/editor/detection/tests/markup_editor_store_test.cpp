/*
 * Runs the shared store checks on SQLite, with a test shelf of its own for each test and an empty
 * schema so that table names stay bare. Two further cases stand here alone: the rounding of
 * placeholder sides and the older table Book_Pages_Dias. The latter builds its table by hand and
 * never calls the shared checks.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_editor_store.h"
#include "eklo_book/editor/detection/tests/markup_editor_store_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

fx::EditorShelf sqlite(const fx::SqliteTestShelf &file) { return {file.shelf.connect, file.shelf.config, QString()}; }

} // namespace

TEST(MarkupEditorStore, LoadOrder) {
    fx::SqliteTestShelf file;
    fx::check_editor_load_order(sqlite(file));
}

TEST(MarkupEditorStore, SaveKeepsLinkRows) {
    fx::SqliteTestShelf file;
    fx::check_editor_save_keeps_link_rows(sqlite(file));
}

TEST(MarkupEditorStore, Swap) {
    fx::SqliteTestShelf file;
    fx::check_editor_swap(sqlite(file));
}

TEST(MarkupEditorStore, PlaceholderSidesRoundHalvesToEven) {
    // An exact half goes to the even neighbour, so 150.5 gives 150 and 151.5 gives 152. The result
    // is at least 1: 0.2 would round to 0, and -4 is negative.
    const std::pair<double, int> cases[] = {{150.5, 150}, {151.5, 152}, {150.49, 150}, {0.2, 1}, {2.5, 2}, {-4, 1}};
    for (const auto &[points, side] : cases) EXPECT_EQ(placeholder_side(points), side) << points;
}

TEST(MarkupEditorStore, TheLegacyTableStoresNewBoxesWithoutADiagram) {
    fx::SqliteTestShelf file;
    ConnectionPtr c = file.shelf.connect();
    c->execute("CREATE TABLE Book_Pages_Dias (Page_Dia_ID INTEGER PRIMARY KEY, Book_ID INTEGER, N_Page INTEGER, "
               "N_Position INTEGER, Dia_ID INTEGER, N_Var INTEGER, X0 REAL, Y0 REAL, X1 REAL, Y1 REAL)");
    // The ids run against the places on purpose: row 1 has place 2 and row 2 has place 1, so
    // loading by id would be noticed.
    c->execute("INSERT INTO Book_Pages_Dias VALUES (1, 4, 2, 2, 9, 0, 10, 10, 60, 60)");
    c->execute("INSERT INTO Book_Pages_Dias VALUES (2, 4, 2, 1, NULL, NULL, 100, 10, 160, 60)");
    c->commit();
    const MarkupPage page{*c, file.shelf.config, 4, 2};
    EXPECT_FALSE(markup_has_new_schema(*c, file.shelf.config));
    QList<MarkupBox> boxes = load_page_markup(page);
    ASSERT_EQ(boxes.size(), 2);
    // Row 2 comes first by its place. Its null variant loads as 1, its null diagram stays empty,
    // and the corners give 160 - 100 = 60 by 60 - 10 = 50.
    EXPECT_EQ(boxes[0], (MarkupBox{2, std::nullopt, 1, 1, 100, 10, 60, 50}));
    MarkupBox added;
    added.x = 5, added.y = 200, added.w = 30, added.h = 30;
    boxes << added;
    save_page_markup(page, boxes);
    // No placeholder is made in this table: the loaded box without a diagram and the new one both
    // keep a null Dia_ID, which makes 2 of 3 rows.
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM Book_Pages_Dias WHERE Dia_ID IS NULL").fetchone().value()[0].toInt(), 2);
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM Book_Pages_Dias").fetchone().value()[0].toInt(), 3);
    c->close();
}

TEST(MarkupEditorStore, AnswerLink) {
    fx::SqliteTestShelf file;
    fx::check_editor_answer_link(sqlite(file));
}
