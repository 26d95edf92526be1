/*
 * Checks which diagram boxes of a page are handed to recognition, and in what form. A temporary
 * shelf and a ten-page PDF are set up first, and one viewer then goes through the sources in turn:
 * stored links, boxes detected on the shown page, and boxes already shown there. The steps share
 * that viewer's state, so their order matters.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

class ExtractionViewer : public BookViewer {
public:
    using BookViewer::_extract_recognition_diagrams_for_page;
    using BookViewer::_extract_recognition_diagrams_for_range;
    using BookViewer::_get_page_diagram_boxes_for_recognition;
    using BookViewer::_recognition_sgf_path;
    using BookViewer::_render_page_bgr_for_recognition;
    using BookViewer::BookViewer;
};

} // namespace

TEST(BookViewerRecognitionItems, FramesOfStoredShownAndDetectedBoxes) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    const fx::BoxShelf shelf = fx::fill_box_shelf(c);
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(10, QSizeF(600, 800)));
    ExtractionViewer viewer(nullptr, pdf, std::nullopt, shelf.book_id, dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());

    const cv::Mat page = viewer._render_page_bgr_for_recognition(2);
    EXPECT_EQ(page.type(), CV_8UC3);
    EXPECT_EQ(page.cols, 1200);
    EXPECT_EQ(page.rows, 1600);
    // The page is 600 x 800. The default scale doubles it to 1200 x 1600, and 1.5 gives a width of
    // 900.
    EXPECT_EQ(viewer._render_page_bgr_for_recognition(2, 1.5).cols, 900);

    // Page 2 from its stored links, in position, variation, link id order; the shown page stays.
    viewer.current_page_index = 4;
    const QList<RecognitionItem> items = viewer._extract_recognition_diagrams_for_page(2);
    EXPECT_EQ(viewer.current_page_index, 4);
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].dia_id, shelf.dia_a);
    EXPECT_EQ(items[0].crop_box, (std::array<int, 4>{388, 388, 812, 812}));
    EXPECT_EQ(items[3].n_var, 0);
    EXPECT_EQ(items[4].n_var, 1);
    // Item indexes count from 1 across the page, so the fifth item has index 5 and the same SGF
    // path as page 2, number 5.
    EXPECT_EQ(items[4].index, 5);
    EXPECT_EQ(viewer._recognition_sgf_path(items[4]), viewer._recognition_sgf_path(2, 5));

    // Page 3 has no links: only when shown, its detected boxes are divided by the zoom.
    EXPECT_TRUE(viewer._get_page_diagram_boxes_for_recognition(3).isEmpty());
    // The index counts from 0, so 2 shows page 3.
    viewer.current_page_index = 2;
    viewer.diagrams.clear();
    viewer.effective_scale = 1.5;
    viewer.detected_diagrams = {QRectF(150, 300, 300, 150)};
    // Divided by 1.5, the box at 150, 300 sized 300 x 150 becomes 100, 200 sized 200 x 100.
    EXPECT_EQ(viewer._get_page_diagram_boxes_for_recognition(3), QList<QRectF>({QRectF(100, 200, 200, 100)}));
    // Boxes in diagrams win over the detected ones and are returned without division.
    viewer.diagrams = {QRectF(10, 10, 50, 50)};
    EXPECT_EQ(viewer._get_page_diagram_boxes_for_recognition(3), viewer.diagrams);
    // The odd pages from 1 to 3 are 1 and 3. Page 1 adds nothing, so the single item is the first
    // box of page 3, and it has no stored diagram id.
    const QList<RecognitionItem> shown = viewer._extract_recognition_diagrams_for_range(1, 3, std::nullopt,
                                                                                        PageParity::Odd);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].name, QStringLiteral("book_%1_p003_01").arg(shelf.book_id));
    EXPECT_FALSE(shown[0].dia_id.has_value());

    // Only diagrams without a position: the stored diagrams all hold stones.
    viewer.settings_manager->set(QStringLiteral("recognition_launch_only_empty"), true);
    EXPECT_EQ(viewer._extract_recognition_diagrams_for_page(2).size(), 2); // the two detected boxes
}
