// The generated book pages of other typesetters' boards: the ground truth must say what the page
// shows (every figure of the accuracy benchmarks rests on it), on every kind of page.
#include "eklo_recognition/pdf_vector_grids.h"
#include "eklo_recognition/testing/foreign_pages.h"
#include "eklo_recognition/testing/typeset_pages.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <QFile>

#include <algorithm>

using namespace eklo::recognition;
using namespace eklo::recognition::test_pages;

namespace {

bool is_number(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// The grey level round a page point (points) on the render at 2 pixels per point: darkest and lightest
// of the 3 x 3 pixels there.
std::pair<int, int> grey_at(const ForeignPage &page, const cv::Mat &grey, QPointF at) {
    const QPointF px = foreign_page_box(page, QRectF(at, QSizeF(0, 0)), 2.0).center();
    double lo = 255, hi = 0;
    const cv::Rect r = cv::Rect(int(std::lround(px.x())) - 1, int(std::lround(px.y())) - 1, 3, 3) &
                       cv::Rect(0, 0, grey.cols, grey.rows);
    cv::minMaxLoc(grey(r), &lo, &hi);
    return {int(lo), int(hi)};
}

class ForeignPageKinds : public ::testing::TestWithParam<ForeignPageKind> {};

TEST_P(ForeignPageKinds, StonesStandWhereTheTruthPutsThem) {
    for (const uint32_t seed : {1u, 2u, 5u}) {
        SCOPED_TRACE(seed);
        const ForeignPage page = generate_foreign_page(seed, GetParam());
        ASSERT_FALSE(page.boards.empty());
        cv::Mat grey;
        cv::cvtColor(render_foreign_page(page, 2.0), grey, cv::COLOR_BGR2GRAY);
        EXPECT_NEAR(grey.cols, page.size_pt.width() * 2, 2);
        for (size_t b = 0; b < page.boards.size(); ++b) {
            const ForeignBoard &board = page.boards[b];
            const ForeignStyle &s = board.diagram.style;
            EXPECT_TRUE(QRectF(QPointF(0, 0), page.size_pt).contains(board.grid_box));
            for (size_t o = 0; o < b; ++o) EXPECT_FALSE(board.grid_box.intersects(page.boards[o].grid_box));
            for (const auto &[g, colour] : board.diagram.stones) {
                if (board.diagram.labels.count(g)) continue;
                const QPointF at(board.grid_box.left() + (g.x - 1) * s.step_x,
                                 board.grid_box.top() + (g.y - 1) * s.step_y);
                const auto [lo, hi] = grey_at(page, grey, at);
                if (colour == u"Black Stone") EXPECT_LT(hi, 110) << "black stone at " << g.x << "," << g.y;
                else EXPECT_GT(lo, 150) << "white stone at " << g.x << "," << g.y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ForeignPageKinds,
                         ::testing::Values(ForeignPageKind::Vector, ForeignPageKind::Image150,
                                           ForeignPageKind::Image300, ForeignPageKind::ScanLike,
                                           ForeignPageKind::FineLines150, ForeignPageKind::FineLines200,
                                           ForeignPageKind::Photographed),
                         [](const auto &info) {
                             switch (info.param) {
                             case ForeignPageKind::Vector: return std::string("Vector");
                             case ForeignPageKind::Image150: return std::string("Image150");
                             case ForeignPageKind::Image300: return std::string("Image300");
                             case ForeignPageKind::ScanLike: return std::string("ScanLike");
                             case ForeignPageKind::FineLines150: return std::string("FineLines150");
                             case ForeignPageKind::FineLines200: return std::string("FineLines200");
                             case ForeignPageKind::Photographed: return std::string("Photographed");
                             }
                             return std::string();
                         });

// The harder kinds hold what they are for: fine lines, and among their boards sparse whole 9 x 9
// boards, 10 x 19 side boards, dense 9 x 9 boards with stones on every outer line, printed
// coordinates; a photographed page is turned and grey, its truth moved with it.
TEST(ForeignPages, HarderKindsHoldTheirBoards) {
    int sparse = 0, side = 0, dense = 0, coordinates = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (const ForeignBoard &board : generate_foreign_page(seed, ForeignPageKind::FineLines200).boards) {
            const ForeignDiagram &d = board.diagram;
            EXPECT_DOUBLE_EQ(d.style.line, 0.25);
            EXPECT_DOUBLE_EQ(d.style.edge, 0.5);
            const bool whole9 = d.board_size == 9 && d.columns == 9 && d.rows == 9;
            sparse += whole9 && d.stones.size() <= 10;
            side += d.columns == 10 && d.rows == 19;
            bool outer = whole9;
            for (int k = 1; k <= 9 && outer; ++k)
                outer = d.stones.count({k, 1}) || d.stones.count({k, 9}) || d.stones.count({1, k}) ||
                        d.stones.count({9, k});
            dense += outer && d.stones.size() >= 40;
            coordinates += d.style.coordinates_left || d.style.coordinates_right;
        }
    EXPECT_GT(sparse, 0);
    EXPECT_GT(side, 0);
    EXPECT_GT(dense, 0);
    EXPECT_GT(coordinates, 0);
    const ForeignPage photo = generate_foreign_page(3, ForeignPageKind::Photographed);
    EXPECT_NE(photo.photo, cv::Matx33d::eye());
    EXPECT_EQ(photo.dpi, 200);
    cv::Mat grey;
    cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
    EXPECT_LT(cv::mean(grey)[0], 240) << "no grey paper";
}

// The move numbers of a board stand on stones and run without a gap or a repeat (a repeated number
// makes the editor refuse the diagram, a gap is no book's); late games carry up to 60 of up to three digits.
TEST(ForeignPages, MoveNumbersRunOnStonesWithoutGaps) {
    int most = 0, highest = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const ForeignPage page = generate_foreign_page(seed, ForeignPageKind::Vector);
        for (const ForeignBoard &board : page.boards) {
            std::vector<int> numbers;
            for (const auto &[g, label] : board.diagram.labels) {
                if (!is_number(label)) continue;
                EXPECT_TRUE(board.diagram.stones.count(g)) << "number " << label.toStdString() << " off a stone";
                numbers.push_back(label.toInt());
            }
            std::sort(numbers.begin(), numbers.end());
            for (size_t k = 1; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], numbers[k - 1] + 1) << "seed " << seed;
            EXPECT_LE(numbers.size(), 60u);
            if (!numbers.empty()) EXPECT_LE(numbers.back(), 999);
            most = std::max(most, int(numbers.size()));
            highest = std::max(highest, numbers.empty() ? 0 : numbers.back());
        }
    }
    EXPECT_GE(most, 20) << "no dense late game among the pages";
    EXPECT_GE(highest, 100) << "no three-digit numbers among the pages";
}

// A corner of a 9 x 9 or 13 x 13 board shows nothing of its size: such boards come whole or across
// their width or height, so a recogniser can be held to the size.
TEST(ForeignPages, SmallBoardsShowTheirSize) {
    int small = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (const ForeignBoard &board : generate_foreign_page(seed, ForeignPageKind::Vector).boards) {
            const ForeignDiagram &d = board.diagram;
            if (d.board_size == 19) continue;
            ++small;
            EXPECT_TRUE(d.columns == d.board_size || d.rows == d.board_size)
                << "seed " << seed << ": " << d.columns << "x" << d.rows << " of " << d.board_size;
        }
    EXPECT_GT(small, 0);
}

// Sparse early boards (whole, a few stones) and boards showing their empty star points are among
// the pages: the cases whose grids were halved or lost and whose corners read as letters.
TEST(ForeignPages, EarlyBoardsAndStarPointsAreAmongThePages) {
    int early = 0, starred = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (const ForeignBoard &board : generate_foreign_page(seed, ForeignPageKind::Vector).boards) {
            const ForeignDiagram &d = board.diagram;
            early += d.columns == d.board_size && d.rows == d.board_size && d.stones.size() <= 10;
            starred += !d.visible_star_points().empty();
            for (const GridPoint &p : d.visible_star_points()) EXPECT_FALSE(d.stones.count(p) || d.labels.count(p));
        }
    EXPECT_GT(early, 0);
    EXPECT_GT(starred, 0);
}

} // namespace

// The answer key of pages typeset by outside programs: the typeset board's outer lines, as many as
// the diagram has, however little of a line its ink crosses (sgf2dg, committed by
// data/typeset/remake.sh). A crowded 9 x 9 whose top row of glyphs prints apart from the rows below
// (the lines between too light), and the left side of a 19 x 19 whose first column is hidden by
// white stones: sgf2dg's cells are square, and a key that missed a line spaced one axis wider.
// sgf2dg's PostScript frames its page: the frame is no board.
TEST(TypesetPages, TheGridBoxHoldsEveryLineOfTheBoard) {
    struct Case {
        const char *pdf;
        int columns, rows;
        Typesetter typesetter = Typesetter::Sgf2dg;
    };
    for (const Case &c : {Case{"sgf2dg_9x9_crowded.pdf", 9, 9}, Case{"sgf2dg_corner_8x10.pdf", 8, 10},
                          Case{"sgf2dg_ps_numbers.pdf", 9, 9, Typesetter::Sgf2dgPostScript}}) {
        QFile file(QStringLiteral(EKLO_TYPESET_FIXTURES "/") + QString::fromLatin1(c.pdf));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.pdf;
        const PdfDocument document = PdfDocument::open_bytes(file.readAll());
        ForeignDiagram d;
        d.columns = c.columns;
        d.rows = c.rows;
        double step_x = 0, step_y = 0;
        const auto box = typeset_grid_box(c.typesetter, document.page(0), d, &step_x, &step_y);
        ASSERT_TRUE(box) << c.pdf;
        EXPECT_NEAR(step_x, step_y, 0.02 * step_y) << c.pdf;
        EXPECT_LT(box->width(), 0.5 * document.page(0).size().width()) << c.pdf;
    }
}

// sgf2dg's PostScript sets a letter on an empty point over a white disc that hides the lines, with no
// outline: no white stone (data/typeset/sgf2dg_ps_labels.sgf: white stones at cc, ge and dg, black
// at ee and cf, letters at ac, dd, gc and ei).
TEST(TypesetPages, WhiteDiscsUnderLettersAreNoStones) {
    QFile file(QStringLiteral(EKLO_TYPESET_FIXTURES "/sgf2dg_ps_labels.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PdfDocument document = PdfDocument::open_bytes(file.readAll());
    const PdfPage page = document.page(0);
    const std::vector<VectorBoard> boards = vector_grid_boxes(page);
    ASSERT_EQ(boards.size(), 1u);
    const VectorBoard &b = boards.front();
    ASSERT_EQ(b.columns, 9);
    const auto stones = vector_stones(page, b.box().adjusted(-b.step, -b.step, b.step, b.step));
    std::vector<std::pair<int, int>> white, black;
    for (const VectorStone &s : stones) {
        const auto nearest = [&](const std::vector<double> &lines, double v) {
            return int(std::min_element(lines.begin(), lines.end(),
                                        [v](double a, double c) { return std::abs(a - v) < std::abs(c - v); }) -
                       lines.begin());
        };
        (s.color == u"white" ? white : black).emplace_back(nearest(b.xs, s.x), nearest(b.ys, s.y));
    }
    std::sort(white.begin(), white.end());
    std::sort(black.begin(), black.end());
    EXPECT_EQ(white, (std::vector<std::pair<int, int>>{{2, 2}, {3, 6}, {6, 4}}));
    EXPECT_EQ(black, (std::vector<std::pair<int, int>>{{2, 5}, {4, 4}}));
}
