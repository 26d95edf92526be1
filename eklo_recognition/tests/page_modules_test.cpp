// Page and PDF modules over generated pages: vector boards, words, stones and marks read from the
// PDF; grid regions of raster and scan-like pages; skew; board geometry.
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_diagram_glyphs.h"
#include "eklo_recognition/pdf_vector_geometry.h"
#include "eklo_recognition/pdf_vector_glyphs.h"
#include "eklo_recognition/pdf_vector_grids.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/testing/page_generator.h"
#include "test_support.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::recognition;
using namespace eklo::recognition::test_pages;

namespace {

// The generator returns the PDF together with the truth it was drawn from, so each value read back
// from the drawing is compared with a known one, over three seeds.
TEST(VectorPages, BoardsStonesWordsAndMarksComeFromTheDrawing) {
    for (uint32_t seed : {3u, 4u, 5u}) {
        const GeneratedPage page = generate_page({seed, PageKind::Vector, 0, 3});
        const PdfDocument doc = PdfDocument::open_bytes(page.pdf);
        const PdfPage p = doc.page(0);
        EXPECT_NEAR(p.size().width(), page.size_pt.width(), 0.5);
        const std::vector<VectorBoard> boards = vector_grid_boxes(p);
        // Must stop the test on a mismatch: the loop below counts over the boards found but uses
        // the same index into the truth.
        ASSERT_EQ(boards.size(), page.boards.size()) << seed;
        for (size_t i = 0; i < boards.size(); ++i) {
            const DiagramTruth &t = page.boards[i];
            // Boards are paired by their overlap with the true box, so the order in which they are
            // found does not matter.
            const auto match = best_match(t.grid_box, boards);
            ASSERT_TRUE(match) << seed;
            EXPECT_GT(frame_iou(t.grid_box, *match), 0.97);
            EXPECT_EQ(QSize(match->columns, match->rows), t.grid_size);
            EXPECT_EQ(match->edges, t.edges) << seed << " board " << i;
            EXPECT_NEAR(match->step, t.cell, 0.1);
            // The grid box runs along the outer lines, and a stone on such a line reaches past it.
            // One cell more on each side takes those stones in whole.
            const auto stones = vector_stones(p, t.grid_box.adjusted(-t.cell, -t.cell, t.cell, t.cell));
            EXPECT_EQ(stones.size(), t.stones.size());
            // Only the four drawn shapes count as marks; a number or letter among the labels is
            // text and must not raise the count.
            size_t marks = 0;
            for (const auto &[pt, label] : t.labels)
                marks += label == u"triangle" || label == u"square" || label == u"circle" || label == u"cross";
            EXPECT_EQ(board_marks(p, t.grid_box.adjusted(-t.cell, -t.cell, t.cell, t.cell), t.cell).size(), marks);
        }
        const auto words = ordinary_words(p);
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const PageWord &w) { return w.text == "Diagram"; }));
        // These boards are drawn as lines and circles, not set in a diagram font, so the search
        // for glyph grids must find nothing on the same page.
        EXPECT_TRUE(diagram_fonts(p.content()).isEmpty());
        EXPECT_TRUE(glyph_grid_regions(p, 2.0).empty());
    }
}

TEST(VectorPages, GeometryOfABoardInItsBox) {
    const GeneratedPage page = generate_page({8, PageKind::Vector, 0, 2});
    const PdfPage p = PdfDocument::open_bytes(page.pdf).page(0);
    const DiagramTruth &t = page.boards.front();
    const QRectF box = t.grid_box.adjusted(-t.cell, -t.cell, t.cell, t.cell);
    // At scale 3.0 the margin of one cell left of the first line becomes 3 × cell, which is where
    // the first column is expected. Half a point of snapping is 1.5 at that scale, just inside the
    // tolerance of 1.6.
    const auto g = vector_board_geometry(p, box, "(;SZ[19])", 3.0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, t.grid_size.width());
    EXPECT_EQ(g->height, t.grid_size.height());
    // Lines snapped to the device grid by the painter may lie up to half a point off.
    EXPECT_NEAR(g->columns.front(), t.cell * 3, 1.6);
    EXPECT_EQ(g->edges, t.edges);
    // A box too small to hold a board gives an empty result, not an exception.
    EXPECT_FALSE(vector_board_geometry(p, QRectF(0, 0, 5, 5), "(;SZ[19])"));
}

TEST(RasterPages, GridRegionsMatchTheBoards) {
    for (const PageKind kind : {PageKind::Raster, PageKind::Scan}) {
        for (uint32_t seed : {11u, 12u}) {
            const GeneratedPage page = generate_page({seed, kind, 200, 3});
            const auto regions = detect_grid_regions(page.image);
            // Equal counts also keep the dereference of `best` below valid: if there is a true
            // board to look for, there is at least one region to choose from.
            ASSERT_EQ(regions.size(), page.boards.size()) << seed;
            for (const DiagramTruth &t : page.boards) {
                // The truth is kept in page coordinates and the regions in those of the image, so
                // the box is converted before the two are compared.
                const QRectF want = to_image_box(page, t.grid_box);
                const auto best = std::max_element(regions.begin(), regions.end(), [&](const auto &a, const auto &b) {
                    return box_iou(a.box, want) < box_iou(b.box, want);
                });
                EXPECT_GE(box_iou(best->box, want), 0.85) << seed;
                EXPECT_EQ(QSize(best->columns, best->rows), t.grid_size) << seed;
            }
        }
    }
}

TEST(Skew, MeasuredAndCorrected) {
    // One upright drawing serves the whole test; each turn starts from it, so errors of resampling
    // do not add up.
    const auto drawn = render_diagram(random_diagram(2, 19, 1, 1, 12, 10, 0.3), 30);
    for (double angle : {-1.7, -0.6, 0.8, 1.9}) {
        const cv::Mat turned = rotate_image(drawn.image, angle);
        const SkewEstimate e = estimate_grid_skew_angle(turned, 3.0);
        // The estimate carries the same sign as the angle given to `rotate_image`. Changing the
        // convention in one of them alone breaks this.
        EXPECT_NEAR(e.angle, angle, 0.15);
        EXPECT_GE(e.confidence, 0.12);
        const DeskewResult d = deskew_scanned_diagram(turned);
        EXPECT_TRUE(d.applied);
        // Measuring again proves the direction of the correction: turned the wrong way, a skew of
        // 1.9 would become 3.8 instead of about 0.
        EXPECT_NEAR(estimate_grid_skew_angle(d.image).angle, 0, 0.15);
    }
    // A straight picture must be left as it is, not turned by some tiny measured angle.
    const DeskewResult straight = deskew_scanned_diagram(drawn.image);
    EXPECT_FALSE(straight.applied);
    const cv::Mat blank(50, 50, CV_8UC3, cv::Scalar::all(255));
    // With no lines to measure, the estimator reports zero confidence and does not throw.
    EXPECT_EQ(estimate_grid_skew_angle(blank).confidence, 0);
}

TEST(BoardGeometry, RangeFromTheEdgesTheCropShows) {
    struct Case {
        int sx, sy, cols, rows;
        // First and last column and row of the crop on the full board. An empty value means that
        // the crop does not settle it.
        std::optional<int> cf, ct, rf, rt;
        bool safe;
    };
    // Starts count from the top left, but the expected rows count from the bottom, so top row r
    // becomes 20 - r. The first crop covers rows 1 to 7 from the top, hence 13 to 19; the second
    // covers 13 to 19, hence 1 to 7.
    const Case cases[] = {
        {1, 1, 9, 7, 1, 9, 13, 19, true},     // top-left corner (rows from the bottom)
        {11, 13, 9, 7, 11, 19, 1, 7, true},   // bottom-right corner
        {5, 1, 10, 6, {}, {}, 14, 19, false}, // top side: the columns' offset is unknown
    };
    for (const Case &c : cases) {
        const auto drawn = render_diagram(random_diagram(4, 19, c.sx, c.sy, c.cols, c.rows, 0.3), 30);
        const GeometryResult g = detect_board_geometry(drawn.image, "(;SZ[19])");
        EXPECT_EQ(g.width, c.cols);
        EXPECT_EQ(g.height, c.rows);
        // Empty optionals compare equal, so the top-side case passes only if the columns are left
        // unknown; a guessed offset fails it.
        EXPECT_EQ(g.view.col_from(), c.cf);
        EXPECT_EQ(g.view.col_to(), c.ct);
        EXPECT_EQ(g.view.row_from(), c.rf);
        EXPECT_EQ(g.view.row_to(), c.rt);
        EXPECT_EQ(g.auto_safe, c.safe) << g.reasons.join("; ").toStdString();
    }
    const cv::Mat blank(80, 80, CV_8UC3, cv::Scalar::all(255));
    // Unlike the skew estimate, which answers a blank picture with zero confidence, geometry
    // without a grid is an error.
    EXPECT_THROW(detect_board_geometry(blank, "(;SZ[19])"), eklo::core::ValueError);
}

TEST(MoveNotes, ParsedFromFootnoteText) {
    // A list of numbers shares the target that follows it: 11 gets its note from "9, 11 at the
    // marked stone". That target names no particular mark and is stored as "any".
    const QVariantMap notes = parse_move_notes("5 at 1, 7 at A; 9, 11 at the marked stone. 12 on triangle");
    EXPECT_EQ(notes.value("5").toMap().value("kind"), "move");
    EXPECT_EQ(notes.value("5").toMap().value("value").toInt(), 1);
    EXPECT_EQ(notes.value("7").toMap().value("value"), "A");
    EXPECT_EQ(notes.value("11").toMap().value("value"), "any");
    EXPECT_EQ(notes.value("12").toMap().value("value"), "triangle");
    // The word "at" alone makes no note; here no move number stands before it and no target after
    // it.
    EXPECT_TRUE(parse_move_notes("Black lives at once").isEmpty());
}

TEST(PdfDocuments, BadInputIsAClearError) {
    EXPECT_THROW(PdfDocument::open_bytes("not a pdf"), eklo::core::ValueError);
    EXPECT_THROW(PdfDocument::open_file("/nonexistent/x.pdf"), eklo::core::ValueError);
    const GeneratedPage page = generate_page({1, PageKind::Vector, 0, 1});
    // A readable document with a page index out of range raises IndexError, which callers can tell
    // from the ValueError of unreadable input.
    EXPECT_THROW(PdfDocument::open_bytes(page.pdf).page(3), eklo::core::IndexError);
    EXPECT_EQ(PdfDocument::open_bytes(page.pdf).page(0).render_bgr(1.0).cols, 420);
}

TEST(Reconcile, BoxesTakeTheRegionTheyHoldAndLoneRegionsAreAdded) {
    GridRegion a{QRectF(100, 100, 200, 200), 9, 9, 25, "raster", {}, 0};
    GridRegion b{QRectF(500, 100, 100, 100), 5, 5, 25, "raster", {}, 0};
    // The boxes expected back are the regions grown by 15.5 on each side, so 200 becomes 231 and
    // 100 becomes 131. That is more than half the step of 25, enough for stones on the outer
    // lines.
    const QRectF ga(100 - 15.5, 100 - 15.5, 231, 231), gb(500 - 15.5, 100 - 15.5, 131, 131);
    const QRectF stray(900, 900, 50, 50);
    struct Case {
        const char *name;
        std::vector<QRectF> boxes;
        std::vector<QRectF> want;
    };
    // Both regions are passed in every case, so `gb` is expected even where no box touches it. A
    // box without a region survives, as `stray` does, unless it lies over a board already given,
    // as in the last case.
    for (const Case &c : {
             Case{"a box holding a region, a stray box, a lone region",
                  {QRectF(80, 80, 260, 240), stray},
                  {ga, gb, stray}},
             // Stones broke the board's lines: its pieces give the whole board, once.
             Case{"pieces of one board", {QRectF(110, 110, 90, 180), QRectF(210, 110, 80, 180)}, {ga, gb}},
             Case{"one box over two boards that stand apart", {QRectF(90, 90, 520, 220)}, {ga, gb}},
             Case{"a stray box over a board already given", {ga, QRectF(90, 150, 120, 60)}, {ga, gb}},
         }) {
        SCOPED_TRACE(c.name);
        // Comparing vectors checks the order too: the added `gb` comes before `stray`, although
        // `stray` was among the boxes passed in.
        EXPECT_EQ(reconcile_grid_regions(c.boxes, {a, b}), c.want);
    }
    const auto [spacing, evenness] = regularity({10, 20, 30, 40});
    EXPECT_DOUBLE_EQ(spacing, 10);
    EXPECT_DOUBLE_EQ(evenness, 1);
    // Runs of values at or above 5 give one centre each, weighted by value. Indexes 1 and 2 with 5
    // and 6 give (5 + 12) / 11 = 1 + 6/11, and the lone 7 gives 5. The first 5 counts, so the
    // threshold is inclusive.
    EXPECT_EQ(bands({0, 5, 6, 0, 0, 7, 0}, 5), (std::vector<double>{1 + 6.0 / 11, 5}));
}

} // namespace
