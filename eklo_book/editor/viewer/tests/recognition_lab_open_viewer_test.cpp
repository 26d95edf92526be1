/*
 * Drives the viewer's recognition windows over a temporary SQLite bookshelf and follows one
 * diagram from the page to the stored result. The items read from page 2 are handed to the Lab,
 * which is then reached again by a direct call and through the installed openers, and must remain
 * one and the same window. A recognised position is saved through the Lab's book context, and the
 * SGF is compared in the returned outcome, the file and the database. The steps build on each
 * other: the save uses the diagram that the last opening left in the Lab. The Lab's close comes
 * last, as its pointer is not used after that.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/windows/recognition_app.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Makes the inherited openers, the window pointer and the path builder callable from the test, and
// inherits the constructors so that the viewer is built as usual.
class LabViewer : public BookViewer {
public:
    using BookViewer::_extract_recognition_diagrams_for_page;
    using BookViewer::_open_diagram_in_recognition_lab;
    using BookViewer::_open_diagrams_in_recognition_lab;
    using BookViewer::_open_diagrams_in_single_recognition;
    using BookViewer::_recognition_lab_window;
    using BookViewer::_recognition_sgf_path;
    using BookViewer::BookViewer;
};

} // namespace

TEST(BookViewerRecognitionLab, OpensOneLabOverTheBookAndSavesThroughIt) {
    fx::BoxBook book(10);
    const fx::BoxShelf &shelf = book.shelf;
    const QString &shelf_path = book.shelf_path;
    LabViewer viewer(nullptr, book.pdf, std::nullopt, shelf.book_id, book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    // Has to be set before the Lab is opened, since the Lab's file switch is expected to start
    // from it. The database switch is expected to stay on, which shows that the two are
    // independent.
    viewer.settings_manager->set("recognition_launch_save_sgf", false);

    const QList<RecognitionItem> items = viewer._extract_recognition_diagrams_for_page(2);
    // Two items are the minimum here: items[0] is checked in the first opening and items[1] is
    // used for the reopening, the sending and the save.
    ASSERT_GE(items.size(), 2);
    viewer._open_diagrams_in_recognition_lab(items);
    eklo::recognition::RecognitionLab *lab = viewer._recognition_lab_window.data();
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->parentWidget(), &viewer);
    EXPECT_FALSE(lab->save_sgf_file_var.get());
    EXPECT_TRUE(lab->save_sgf_db_var.get());
    ASSERT_TRUE(lab->book_diagram_context.has_value());
    EXPECT_EQ(lab->book_diagram_context->diagram.value("name").toString(), items[0].name);
    EXPECT_EQ(lab->book_diagram_context->db_config.value("sqlite_path").toString(), shelf_path);
    EXPECT_FALSE(lab->book_diagram_context->db_config.contains("pg_password"));

    // Opening another diagram while the Lab exists must reuse the window and replace its list: the
    // size becomes 1 instead of growing by one.
    viewer._open_diagram_in_recognition_lab(items[1]);
    EXPECT_EQ(viewer._recognition_lab_window.data(), lab);
    EXPECT_EQ(lab->diagrams.size(), 1);

    // The send command reaches the same Lab through the openers the program installs.
    BookViewer::install_recognition_windows();
    RecognitionSendOptions options;
    options.recognition_static_source = "linked";
    QList<RecognitionItem> sent{items[1]};
    BookViewer::recognition_openers().open_lab(viewer, sent, options);
    // The openers are shared by the whole program, not held by this viewer. Resetting them keeps
    // the installed functions from reaching later tests in the same process.
    BookViewer::recognition_openers() = {};
    EXPECT_EQ(viewer._recognition_lab_window.data(), lab);
    EXPECT_EQ(lab->diagrams[0].record.value("_static_position_mode").toString(), "linked");

    // The Lab's book side: the file the editor names for the slot, and the slot's diagram.
    eklo::recognition::GridInfo grid;
    // A minimal two by two grid whose numbers agree with each other: lines at 10 and 40 in both
    // directions, so the cell size is 40 - 10 = 30. The settings below describe it as a top-left
    // corner, in line with two of the four edges being set.
    grid.grid_size = QSize(2, 2);
    grid.h_lines = {10, 40};
    grid.v_lines = {10, 40};
    grid.edges = {true, false, true, false};
    grid.cell_size = 30;
    const eklo::recognition::PointTexts stones{{{1, 1}, "Black Stone"}};
    const QVariantMap settings{{"board_type", "corner"}, {"corner_position", "top-left"}};
    // The save goes through the viewer held by the Lab's context, so it takes the same way into
    // the book as the window. diagrams[0] is items[1] here, because the last opening sent that
    // item alone; the path and the query below therefore both use items[1].
    const auto outcome = lab->book_diagram_context->viewer->save_recognition(
        {lab->diagrams[0], grid, stones, {}, settings, true, true});
    EXPECT_EQ(outcome.sgf_path, viewer._recognition_sgf_path(items[1]));
    EXPECT_EQ(eklo::core::read_file_bytes(outcome.sgf_path), outcome.sgf.toUtf8());
    EXPECT_EQ(outcome.updated, 1);
    // A second connection reads the shelf, so the SGF is found only if the save has been committed
    // and not merely written in an open transaction.
    ConnectionPtr check = Connection::open_sqlite(shelf_path);
    // Finds the diagram through its slot, by page number, position and n_var 0, instead of by an
    // id taken from the outcome. A save that reached the wrong slot would therefore show up.
    // value() throws if no row matches, which fails the test.
    const QString stored = check
                               ->execute("SELECT d.sgf FROM page_diagram_links l JOIN book_pages p ON p.page_id = "
                                         "l.page_id JOIN book_diagrams d ON d.diagram_id = l.diagram_id WHERE "
                                         "p.page_number = 2 AND l.position_on_page = ? AND l.n_var = 0",
                                         {items[1].index})
                               .fetchone()
                               .value()[0]
                               .toString();
    check->close();
    EXPECT_EQ(stored, outcome.sgf);

    // Unlike the Lab call before it, this one passes the whole list, so the window must hold as
    // many diagrams as the page gave.
    eklo::recognition::RecognitionApp *single = viewer._open_diagrams_in_single_recognition(items);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->parentWidget(), &viewer);
    EXPECT_EQ(single->diagrams.size(), items.size());
    // The viewer's pointer has to be null straight after close(), with no event loop run in
    // between. The local lab pointer must not be used from here on.
    lab->close();
    EXPECT_TRUE(viewer._recognition_lab_window.isNull());
}
