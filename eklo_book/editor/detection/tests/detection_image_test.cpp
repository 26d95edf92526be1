// The steps of detection that read the page image: the candidate detectors, grid-bounds
// refinement, the stacked-board split and the growth over edge stones, on small drawn pages.
#include "eklo_book/editor/detection/candidate_detectors.h"
#include "eklo_book/editor/detection/edge_stones.h"
#include "eklo_book/editor/detection/grid_refinement.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;

namespace {

using Detector = Candidates (*)(const cv::Mat &, double, double, double, double, double);

int count_of(Detector detector, const cv::Mat &gray, double s = 2.0) {
    return static_cast<int>(detector(gray, s, 40, 40, 500, 500).size());
}

} // namespace

TEST(CandidateDetectors, LineDetectorsNeedFiveLinesTheLatticeFour) {
    cv::Mat nine = blank_page(800, 800);
    draw_board(nine, {200, 200, 9, 25});
    // Scale 1 here: the crossing clusters join across one step only while it is small.
    cv::Mat four = blank_page(800, 800);
    draw_board(four, {200, 200, 4, 16});
    cv::Mat four_by_nine = blank_page(800, 800);
    draw_board(four_by_nine, {200, 200, 4, 25, 9});
    struct Case {
        const char *name;
        const cv::Mat *page;
        Detector detector;
        bool finds;
        double scale = 2.0;
    };
    for (const Case &c : {Case{"grid lines", &nine, _detect_with_grid_lines, true},
                          Case{"long runs", &nine, _detect_with_long_grid_line_runs, true},
                          Case{"vertical clusters", &nine, _detect_with_vertical_grid_line_clusters, true},
                          Case{"lattice", &nine, _detect_with_lattice_clusters, true},
                          Case{"adaptive", &nine, _detect_with_adaptive_threshold, true},
                          Case{"edges", &nine, _detect_with_edges, true},
                          Case{"four: grid lines", &four, _detect_with_grid_lines, false, 1.0},
                          Case{"four: long runs", &four, _detect_with_long_grid_line_runs, false, 1.0},
                          Case{"four: vertical clusters", &four, _detect_with_vertical_grid_line_clusters, false, 1.0},
                          Case{"four: lattice", &four, _detect_with_lattice_clusters, true, 1.0},
                          Case{"four rows: long runs", &four_by_nine, _detect_with_long_grid_line_runs, false}}) {
        EXPECT_EQ(count_of(c.detector, *c.page, c.scale) > 0, c.finds) << c.name;
    }
    // Every candidate of the nine-line board lies on it and carries its detector's tag.
    for (const Candidate &c : _detect_with_grid_lines(nine, 2.0, 40, 40, 500, 500)) {
        EXPECT_EQ(c.source, source_tag::GRID_LINES);
        EXPECT_GT(QRectF(190, 190, 220, 220).intersected(c.box()).width(), 150);
    }
}

TEST(CandidateDetectors, SizeLimitsAreInPointsTimesTheScale) {
    // A 60-pixel board at scale 2 is 30 points: below the 40-point minimum for the outline
    // detectors, while the aggressive one accepts from 0.7 of it (56 pixels).
    cv::Mat small = blank_page(600, 600);
    cv::rectangle(small, {100, 100}, {160, 160}, cv::Scalar(0), 2);
    for (int i = 1; i < 6; ++i) {
        cv::line(small, {100, 100 + i * 10}, {160, 100 + i * 10}, cv::Scalar(0));
        cv::line(small, {100 + i * 10, 100}, {100 + i * 10, 160}, cv::Scalar(0));
    }
    EXPECT_EQ(count_of(_detect_with_adaptive_threshold, small), 0);
    EXPECT_EQ(count_of(_detect_with_edges, small), 0);
    EXPECT_GT(count_of(_detect_aggressive_small, small), 0);
    EXPECT_EQ(count_of(_detect_aggressive_small, small, 3.0), 0);
}

TEST(CandidateDetectors, SplittersCutOutlinesAtGapsOfLittleInk) {
    // Two boards inside one frame, stacked with an empty band between them.
    cv::Mat stacked = blank_page(800, 1200);
    cv::rectangle(stacked, {150, 150}, {450, 850}, cv::Scalar(0), 2);
    draw_board(stacked, {170, 170, 11, 26});
    draw_board(stacked, {170, 570, 11, 26});
    const Candidates pieces = _detect_with_vertical_splits(stacked, 2.0, 40, 40, 500, 500);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_LT(pieces[0].y + pieces[0].h, 560);
    EXPECT_GT(pieces[1].y, 440);
    // A tall outline with ink on every row gives no pieces.
    cv::Mat solid = blank_page(800, 1200);
    cv::rectangle(solid, {150, 150}, {450, 850}, cv::Scalar(0), 2);
    for (int y = 150; y < 850; y += 4) cv::line(solid, {150, y}, {450, y}, cv::Scalar(0));
    EXPECT_TRUE(_detect_with_vertical_splits(solid, 2.0, 40, 40, 500, 500).empty());
    // Side by side: the column splitter.
    cv::Mat wide = blank_page(1400, 800);
    cv::rectangle(wide, {100, 150}, {1000, 500}, cv::Scalar(0), 2);
    draw_board(wide, {120, 170, 11, 30});
    draw_board(wide, {620, 170, 11, 30});
    EXPECT_EQ(_detect_with_horizontal_splits(wide, 2.0, 40, 40, 500, 500).size(), 2u);
}

TEST(GridRefinement, TrimsToTheOuterLinesWithAStepMargin) {
    cv::Mat page = blank_page(800, 900);
    const Board board{200, 200, 9, 24};
    draw_board(page, board);
    draw_paragraph(page, QRect(200, 420, 200, 40)); // a caption under the board
    const QRectF refined = _refine_candidate_to_grid_bounds(page, QRectF(185, 185, 230, 290), 2.0, 40, 40, 500, 500,
                                                            800, 900);
    const double pad = 13; // max(3, round(0.025 * 230) = 6, min(14, round(0.55 * 24) = 13))
    // The frame lines are 2 pixels wide: their centre may lie a pixel off.
    EXPECT_NEAR(refined.top(), 200 - pad, 1.0);
    EXPECT_NEAR(refined.bottom(), 200 + 8 * 24 + pad + 1, 1.0);
    EXPECT_NEAR(refined.left(), 200 - pad, 1.0);

    struct Unchanged {
        const char *name;
        QRectF box;
        double img_w;
    };
    cv::Mat three = blank_page(800, 800);
    draw_board(three, {200, 200, 3, 60, 9});
    for (const Unchanged &c : {Unchanged{"narrow window", QRectF(185, 185, 11, 290), 800},
                               Unchanged{"clipped by img_w", QRectF(185, 185, 230, 290), 195},
                               Unchanged{"grows by more than 8 %", QRectF(200, 200, 193, 193), 800}}) {
        EXPECT_EQ(_refine_candidate_to_grid_bounds(page, c.box, 2.0, 40, 40, 500, 500, c.img_w, 900), c.box) << c.name;
    }
    EXPECT_EQ(_refine_candidate_to_grid_bounds(three, QRectF(180, 180, 240, 160), 2.0, 40, 40, 500, 500, 800, 800),
              QRectF(180, 180, 240, 160));
    EXPECT_EQ(_refine_candidate_to_grid_bounds(cv::Mat(), QRectF(1, 2, 3, 4), 2.0, 40, 40, 500, 500, 800, 800),
              QRectF(1, 2, 3, 4));
}

TEST(EdgeStones, EdgesGrowOverStonesButNotUpOrIntoNeighbours) {
    cv::Mat page = blank_page(1000, 800);
    const Board board{200, 200, 9, 24};
    draw_board(page, board);
    draw_stone(page, board, 8, 4);                      // on the right edge line, half outside
    cv::circle(page, {296, 180}, 11, cv::Scalar(0), 2); // a circled number above: no growth upward
    const QRectF box(188, 188, 217, 217);
    const Boxes grown = _expand_final_boxes_to_edge_stones(page, {box}, 2.0, 1000, 800);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_EQ(grown[0].top(), box.top());
    EXPECT_GT(grown[0].right(), 392 + 11 - 1); // stone's right side plus pad
    EXPECT_LT(grown[0].right(), 392 + 11 + 8);
    // A neighbour 10 pixels to the right stops the growth 2 pixels before it.
    const Boxes limited = _expand_final_boxes_to_edge_stones(page, {box, QRectF(415, 188, 200, 217)}, 2.0, 1000, 800);
    EXPECT_LE(limited[0].right(), 413);
    // A board without ink outside its lines comes back untouched.
    cv::Mat clean = blank_page(1000, 800);
    draw_board(clean, board);
    EXPECT_EQ(_expand_final_boxes_to_edge_stones(clean, {box}, 2.0, 1000, 800), (Boxes{box}));
}

TEST(StackedBoards, ATallBoxIsCutInTheMiddleOfAWideGap) {
    cv::Mat page = blank_page(800, 1000);
    draw_board(page, {200, 100, 9, 20});
    draw_board(page, {200, 100 + 8 * 20 + 3 * 20, 9, 20}); // three steps below
    const QRectF tall(190, 90, 180, 2 * 160 + 60 + 20);
    const Boxes boxes{tall, QRectF(500, 90, 180, 180), QRectF(500, 400, 180, 180)};
    const Boxes split = _split_merged_vertical_diagram_boxes(page, boxes, 2.0, 40, 40);
    ASSERT_EQ(split.size(), 4u);
    const double cut = 90 + (260 - 90 + 320 - 90) / 2.0; // between the lines at 260 and 320 (window rows)
    EXPECT_NEAR(split[0].bottom(), cut - 5, 1.0);        // pad max(3, round(0.25 * 20)) = 5
    EXPECT_NEAR(split[1].top(), cut + 5, 1.0);
    EXPECT_EQ(split[2], boxes[1]);
    // One board with no wide gap stays whole.
    cv::Mat one = blank_page(800, 1000);
    draw_board(one, {200, 100, 19, 20});
    EXPECT_EQ(
        _split_merged_vertical_diagram_boxes(one, {QRectF(190, 90, 380, 380), QRectF(600, 90, 100, 100)}, 2.0, 40, 40)
            .size(),
        2u);
}
