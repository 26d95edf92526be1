#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;

namespace {

struct PageCase {
    const char *name;
    std::vector<Board> boards;
    std::vector<int> stones_right; // per board: stones on the last column (rows)
    bool paragraph_above = false;
    DetectionSettings settings;
};

cv::Mat draw(const PageCase &c, int width = 1200, int height = 1600) {
    cv::Mat page = blank_page(width, height);
    if (c.paragraph_above) draw_paragraph(page, QRect(100, 60, 1000, 160));
    for (const Board &b : c.boards) draw_board(page, b);
    for (size_t i = 0; i < c.stones_right.size() && i < c.boards.size(); ++i)
        draw_stone(page, c.boards[i], c.boards[i].cols() - 1, c.stones_right[i]);
    return page;
}

Boxes run_detector(const cv::Mat &gray, const DetectionSettings &settings, double scale = 2.0) {
    FakePage page;
    page.scale = scale;
    page.image = to_qimage(gray);
    DiagramDetection detection(page, passive_recognition());
    return detection.detect_balanced(page.image, settings);
}

} // namespace

TEST(PageDiagramDetector, FindsTheBoardsOfSyntheticPagesInReadingOrder) {
    DetectionSettings up_to_eight;
    up_to_eight.max_diagrams = 8;
    const std::vector<PageCase> cases = {
        {"one board", {{200, 300, 19, 20}}, {}, false, {}},
        {"two side by side", {{120, 300, 13, 20}, {680, 300, 13, 20}}, {}, false, {}},
        {"board under a paragraph", {{300, 300, 13, 22}}, {}, true, {}},
        {"stacked pair", {{300, 200, 11, 20}, {300, 500, 11, 20}}, {}, false, {}},
        {"two columns of three",
         {{150, 150, 9, 22},
          {650, 150, 9, 22},
          {150, 500, 9, 22},
          {650, 500, 9, 22},
          {150, 850, 9, 22},
          {650, 850, 9, 22}},
         {},
         false,
         up_to_eight},
        // Grid completion guesses the middle row; blank paper there is not a board.
        {"two columns with an empty middle row",
         {{150, 100, 9, 22},
          {650, 100, 9, 22},
          {150, 420, 9, 22},
          {650, 420, 9, 22},
          {150, 1060, 9, 22},
          {650, 1060, 9, 22}},
         {},
         false,
         up_to_eight},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRectF> expected;
        for (const Board &b : c.boards) expected.push_back(expected_box(b));
        const Boxes found = run_detector(draw(c), c.settings);
        EXPECT_EQ(boxes_differ(found, expected).toStdString(), "");
        // Reading order: rows top to bottom, left to right.
        for (size_t i = 1; i < found.size(); ++i) {
            const bool same_row = std::abs(found[i].center().y() - found[i - 1].center().y()) < 40;
            EXPECT_TRUE(same_row ? found[i].x() > found[i - 1].x() : found[i].y() > found[i - 1].y());
        }
    }
}

TEST(PageDiagramDetector, BadInputGivesTheDocumentedResultNeverACrash) {
    cv::Mat two = blank_page(1200, 1600);
    draw_board(two, {120, 300, 13, 20});
    draw_board(two, {680, 300, 13, 20});
    cv::Mat text = blank_page(1200, 1600);
    draw_paragraph(text, QRect(100, 100, 1000, 1300));
    cv::Mat many = blank_page(1200, 1600);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 5; ++c) draw_board(many, {60 + c * 230, 40 + r * 195, 9, 18});
    DetectionSettings none;
    none.max_diagrams = 0;
    DetectionSettings exact;
    exact.exact_count_enabled = true;
    exact.exact_count = 6;
    struct Case {
        const char *name;
        cv::Mat page;
        DetectionSettings settings;
        double scale;
        size_t most; // at most this many boxes
        size_t least;
    };
    for (const Case &c :
         {Case{"blank page", blank_page(1200, 1600), {}, 2.0, 0, 0}, Case{"text only", text, {}, 2.0, 0, 0},
          Case{"one pixel high", blank_page(1200, 1), {}, 2.0, 0, 0}, Case{"zero scale", two, {}, 0.0, 4, 0},
          Case{"max_diagrams 0", two, none, 2.0, 0, 0},
          Case{"exact count above the boards present", two, exact, 2.0, 6, 2},
          Case{"forty small boards", many, {}, 1.0, 4, 4}}) {
        SCOPED_TRACE(c.name);
        const Boxes found = run_detector(c.page, c.settings, c.scale);
        EXPECT_LE(found.size(), c.most);
        EXPECT_GE(found.size(), c.least);
    }
    FakePage page;
    DiagramDetection detection(page, passive_recognition());
    EXPECT_TRUE(detection.detect_balanced(QImage(), {}).empty());
}

TEST(PageDiagramDetector, RgbaAndRotatedScans) {
    cv::Mat gray = blank_page(1200, 1600);
    const Board left{120, 300, 13, 20}, right{680, 300, 13, 20};
    draw_board(gray, left);
    draw_board(gray, right);
    draw_stone(gray, left, 12, 5);
    FakePage page;
    page.scale = 2.0;
    DiagramDetection detection(page, passive_recognition());
    const QImage rgb = to_qimage(gray);
    const Boxes from_rgb = detection.detect_balanced(rgb, {});
    QImage rgba = rgb.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); y += 3)
        for (int x = 0; x < rgba.width(); x += 7)
            rgba.setPixelColor(x, y, QColor::fromRgb(rgb.pixel(x, y)).toRgb()); // the alpha channel is ignored
    EXPECT_EQ(detection.detect_balanced(rgba, {}), from_rgb);
    EXPECT_EQ(from_rgb.size(), 2u);

    // A scan turned by 1.5 degrees still gives both boards.
    cv::Mat turned;
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(600, 800), 1.5, 1.0);
    cv::warpAffine(gray, turned, m, gray.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::GaussianBlur(turned, turned, cv::Size(0, 0), 0.7);
    EXPECT_EQ(run_detector(turned, {}).size(), 2u);
}

TEST(PageDiagramDetector, LayoutShortcutsOfScannedAndTwoColumnPages) {
    // Eight boards of a nine-board scan: the lattice gives nine boxes, whatever max_diagrams says.
    cv::Mat scan = blank_page(1200, 1600);
    std::vector<Board> boards;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != 1 || c != 2) boards.push_back({100 + c * 380, 150 + r * 480, 9, 30});
    for (const Board &b : boards) draw_board(scan, b);
    DetectionSettings three_by_three;
    three_by_three.layout_mode = QStringLiteral("scanned_3x3");
    const Boxes nine = run_detector(scan, three_by_three);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_NEAR(nine[5].center().x(), nine[2].center().x(), 20); // the missing cell under its column
    EXPECT_NEAR(nine[5].center().y(), nine[3].center().y(), 20);
    // In auto mode a result longer than the limit is cut after the reading-order sort: the first
    // rows stay, whatever their scores.
    FakePage context;
    context.image = to_qimage(scan);
    RecognitionCalls calls = passive_recognition();
    calls.reconcile_grid_regions = [&](const std::vector<QRectF> &, const std::vector<eklo::recognition::GridRegion> &,
                                       const cv::Mat &) {
        std::vector<QRectF> all;
        for (auto b = boards.rbegin(); b != boards.rend(); ++b) all.push_back(expected_box(*b));
        return all;
    };
    DiagramDetection ranked_detection(context, calls);
    const Boxes ranked = ranked_detection.detect_balanced(context.image, {});
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[0], expected_box(boards[0]));
    EXPECT_EQ(ranked[3], expected_box(boards[3]));

    // Exact count 8 on a two-column page with a missing cell: the grid is completed.
    cv::Mat tasks = blank_page(1200, 1600);
    std::vector<QRectF> expected;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            const Board b{150 + c * 520, 100 + r * 380, 11, 26};
            expected.push_back(expected_box(b));
            if (r != 2 || c != 1) draw_board(tasks, b);
        }
    DetectionSettings exact;
    exact.exact_count_enabled = true;
    exact.exact_count = 8;
    const Boxes completed = run_detector(tasks, exact);
    EXPECT_EQ(completed.size(), 8u);
    EXPECT_EQ(boxes_differ(completed, expected, 0.7).toStdString(), "");
}

// The reconciliation adds lone grid regions of the page image (a "7x3 grid" in the lettering of a
// word, one on a small stone of a note): under the minimum box size they never come out.
TEST(PageDiagramDetector, BoxesUnderTheMinimumSizeAreDroppedAfterReconciliation) {
    cv::Mat gray = blank_page(1200, 1600);
    const Board board{200, 300, 13, 22};
    draw_board(gray, board);
    FakePage context;
    context.scale = 2.0;
    context.image = to_qimage(gray);
    RecognitionCalls calls = passive_recognition();
    calls.reconcile_grid_regions = [&](const std::vector<QRectF> &boxes,
                                       const std::vector<eklo::recognition::GridRegion> &, const cv::Mat &) {
        std::vector<QRectF> all = boxes;
        all.push_back(QRectF(200, 1300, 36, 14));  // the word: 18 x 7 points
        all.push_back(QRectF(700, 1300, 120, 30)); // wide enough, too low: 60 x 15 points
        return all;
    };
    DiagramDetection detection(context, calls);
    const Boxes boxes = detection.detect_balanced(context.image, {});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes_differ(boxes, {expected_box(board)}, 0.7).toStdString(), "");
}

namespace {

// A PDF page of two vector boards and a paragraph, made by the recognition package's generator.
struct CountingCalls {
    int vector_measurements = 0;
    int glyph_calls = 0;
    RecognitionCalls calls;
    CountingCalls() {
        calls = passive_recognition();
        calls.vector_grid_boxes = [this](const eklo::recognition::PdfPage &) {
            ++vector_measurements;
            return std::vector<eklo::recognition::VectorBoard>{};
        };
        calls.glyph_grid_regions = [this](const eklo::recognition::PdfPage &, double, const cv::Mat &) {
            ++glyph_calls;
            return std::vector<eklo::recognition::GridRegion>{};
        };
    }
};

} // namespace

TEST(VectorBoardCache, MeasuresEachPageOncePerDocumentAndKeepsSixtyFour) {
    FakePage page;
    QByteArray pdf;
    {
        // A document of 70 blank pages through the generator's page writer is not needed: any PDF works.
        pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[";
        QByteArray objects;
        for (int i = 0; i < 70; ++i) pdf += QByteArray::number(3 + i) + " 0 R ";
        pdf += "]/Count 70>>endobj\n";
        for (int i = 0; i < 70; ++i)
            pdf += QByteArray::number(3 + i) + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n";
        pdf += "trailer<</Root 1 0 R>>\n%%EOF\n";
    }
    page.document = eklo::recognition::PdfDocument::open_bytes(pdf);
    CountingCalls counting;
    DiagramDetection detection(page, counting.calls);
    detection.vector_board_boxes(1);
    detection.vector_board_boxes(1);
    EXPECT_EQ(counting.vector_measurements, 1);
    for (int p = 2; p <= 65; ++p) detection.vector_board_boxes(p);
    EXPECT_EQ(detection.vector_cache_size(), 64u);
    EXPECT_EQ(counting.vector_measurements, 65);
    detection.vector_board_boxes(1); // dropped as the first inserted: measured again
    EXPECT_EQ(counting.vector_measurements, 66);
    // A failing measurement is remembered as an empty list.
    detection.calls().vector_grid_boxes =
        [&](const eklo::recognition::PdfPage &) -> std::vector<eklo::recognition::VectorBoard> {
        ++counting.vector_measurements;
        throw std::runtime_error("broken drawing");
    };
    EXPECT_TRUE(detection.vector_board_boxes(70).empty());
    EXPECT_TRUE(detection.vector_board_boxes(70).empty());
    EXPECT_EQ(counting.vector_measurements, 67);
    // Another document never sees these pages.
    page.identity = 2;
    detection.calls() = counting.calls;
    detection.vector_board_boxes(70);
    EXPECT_EQ(counting.vector_measurements, 68);

    // Without a MuPDF document (PDFium rendering): nothing measured, nothing kept, no hints, and
    // only the raster regions take part in detection.
    FakePage pdfium;
    CountingCalls other;
    DiagramDetection without(pdfium, other.calls);
    EXPECT_TRUE(without.vector_board_boxes(1).empty());
    EXPECT_EQ(without.vector_cache_size(), 0u);
    EXPECT_TRUE(without.pdf_text_layout_hints().empty());
    cv::Mat gray = blank_page(1200, 1600);
    draw_board(gray, {200, 300, 13, 20});
    pdfium.image = to_qimage(gray);
    EXPECT_EQ(without.detect_balanced(pdfium.image, {}).size(), 1u);
    EXPECT_EQ(other.glyph_calls, 0);
    EXPECT_EQ(other.vector_measurements, 0);
}
