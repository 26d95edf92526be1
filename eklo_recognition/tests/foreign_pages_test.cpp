// The recognisers on diagrams that the suite's board renderer did not draw: sides cut without
// stubs, thicker edges, rows farther apart than columns, stones touching, printed coordinates;
// drawn into crops, and typeset into PDF pages by LibreOffice where it is installed.
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_vector_grids.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/printed_coordinates.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/foreign_diagrams.h"
#include "eklo_recognition/testing/foreign_pages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

using namespace eklo::recognition;
using namespace eklo::recognition::test_pages;

namespace {

std::string edge_text(const GridEdges &e) {
    std::string s;
    if (e.left) s += 'l';
    if (e.right) s += 'r';
    if (e.top) s += 't';
    if (e.bottom) s += 'b';
    return s;
}

struct EdgeCase {
    const char *name;
    int start_x, start_y, columns, rows;
    double line, edge, stub;
};

// Which sides are the board's edge: lines that stop at a side end a cut side too, unless the
// typesetter draws stubs; a thicker outer line is the edge.
const EdgeCase edge_cases[] = {
    {"bottom-left corner, thick edges, no stubs", 1, 11, 9, 9, 1, 2, 0},
    {"top half, thick edges, no stubs", 1, 1, 19, 10, 1, 2, 0},
    {"right side, thick edge, no stubs", 12, 6, 8, 7, 1, 2.5, 0},
    {"bottom-left corner with stubs", 1, 11, 9, 9, 1, 2, 0.4},
    {"whole 9x9 board, one line width", 1, 1, 9, 9, 1, 1, 0},
    {"whole 9x9 board, thick edges", 1, 1, 9, 9, 1, 2, 0},
};

ForeignDiagram edge_diagram(const EdgeCase &c) {
    ForeignDiagram d;
    d.board_size = c.columns == 9 && c.rows == 9 && c.start_x == 1 && c.start_y == 1 ? 9 : 19;
    d.start_x = c.start_x;
    d.start_y = c.start_y;
    d.columns = c.columns;
    d.rows = c.rows;
    d.style.line = c.line;
    d.style.edge = c.edge;
    d.style.stub = c.stub;
    d.stones = {{{2, 2}, QStringLiteral("Black Stone")}, {{3, 3}, QStringLiteral("White Stone")}};
    return d;
}

TEST(ForeignDiagrams, CutSidesAreToldFromEdgesOfTheCrop) {
    for (const EdgeCase &c : edge_cases) {
        const ForeignDiagram d = edge_diagram(c);
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        ASSERT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << c.name;
    }
}

TEST(ForeignDiagrams, CutSidesAreToldFromEdgesOfAVectorPage) {
    std::map<QString, QByteArray> files;
    QString html = QStringLiteral("<html><body>\n");
    int n = 0;
    for (const EdgeCase &c : edge_cases) {
        const QString name = QStringLiteral("d%1.svg").arg(n++);
        ForeignDiagram d = edge_diagram(c);
        d.style.step_x = d.style.step_y = 11;
        d.style.line *= 0.5;
        d.style.edge *= 0.5;
        files[name] = foreign_diagram_svg(d);
        // HTML sizes pictures in CSS pixels, 96 to the inch.
        const QSizeF size = foreign_diagram_size(d) * (96.0 / 72.0);
        html += QStringLiteral("<p>Diagram %1</p><p><img src=\"%2\" width=\"%3\" height=\"%4\"></p>\n")
                    .arg(n)
                    .arg(name)
                    .arg(std::lround(size.width()))
                    .arg(std::lround(size.height()));
    }
    html += QStringLiteral("</body></html>\n");
    QString why;
    const auto pdf = typeset_with_libreoffice(html, files, &why);
    if (!pdf) GTEST_SKIP() << why.toStdString();
    const PdfDocument doc = PdfDocument::open_bytes(*pdf);
    std::vector<VectorBoard> boards;
    for (int i = 0; i < doc.page_count(); ++i)
        for (const VectorBoard &b : vector_grid_boxes(doc.page(i))) boards.push_back(b);
    std::string found;
    for (const VectorBoard &b : boards)
        found += std::to_string(b.columns) + "x" + std::to_string(b.rows) + " " + edge_text(b.edges) + "; ";
    ASSERT_EQ(boards.size(), std::size(edge_cases)) << found;
    for (size_t i = 0; i < boards.size(); ++i) {
        const EdgeCase &c = edge_cases[i];
        EXPECT_EQ(QSize(boards[i].columns, boards[i].rows), QSize(c.columns, c.rows)) << c.name;
        EXPECT_EQ(edge_text(boards[i].edges), edge_text(edge_diagram(c).edges())) << c.name;
    }
}

// Stones on most crossings of a cut side's outer line: their radius hides its stubs of 0.4
// steps, and the stubs at the side's two empty crossings tell that it is cut.
TEST(ForeignDiagrams, CutSidesUnderARowOfStones) {
    struct CoveredCase {
        const char *name;
        double line, edge, stub, radius;
    };
    for (const CoveredCase &c :
         {CoveredCase{"one line width", 1, 1, 0.4, 0.47}, CoveredCase{"thick edges", 1, 2, 0.4, 0.47},
          CoveredCase{"one line width, stones nearly touching", 1, 1, 0.4, 0.49}}) {
        ForeignDiagram d;
        d.start_x = 1;
        d.start_y = 11;
        d.columns = d.rows = 9; // the bottom-left corner: the top and right sides are cut
        d.style.step_x = d.style.step_y = 18;
        d.style.line = c.line;
        d.style.edge = c.edge;
        d.style.stub = c.stub;
        d.style.stone_radius = c.radius;
        for (int i = 1; i <= 9; ++i) {
            if (i != 3 && i != 7)
                d.stones[{i, 1}] = i % 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
            if (i != 4 && i != 8)
                d.stones[{9, i}] = i % 2 ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        }
        d.stones[{3, 5}] = QStringLiteral("Black Stone");
        d.stones[{5, 7}] = QStringLiteral("White Stone");
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        ASSERT_EQ(grid.grid_size, QSize(9, 9)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), "lb") << c.name;
    }
}

// White stones on every other crossing of a cut side's outer line, about as wide as the
// spacing: their outlines cross the thin line at or near the middles of its cells, and the side
// is still no thicker than the inner lines.
TEST(ForeignDiagrams, OutlinesAtTheMiddlesOfACutSide) {
    struct OutlineCase {
        const char *name;
        double step_x, step_y, radius;
    };
    for (const OutlineCase &c : {OutlineCase{"square cells, outlines at the middles", 20, 20, 0.5},
                                 OutlineCase{"square cells, outlines just short of them", 20, 20, 0.47},
                                 OutlineCase{"rows 8 % apart", 19.1, 20.7, 0.5 * 20.7 / 19.1}}) {
        ForeignDiagram d;
        d.start_x = 1;
        d.start_y = 11;
        d.columns = d.rows = 9; // the bottom-left corner: the top and right sides are cut
        d.style.step_x = c.step_x;
        d.style.step_y = c.step_y;
        d.style.line = 1;
        d.style.edge = 2;
        d.style.stub = 0;
        d.style.stone_radius = c.radius;
        for (int i = 2; i <= 8; i += 2) {
            d.stones[{i, 1}] = QStringLiteral("White Stone");
            d.stones[{9, i}] = QStringLiteral("White Stone");
        }
        d.stones[{3, 5}] = QStringLiteral("Black Stone");
        d.stones[{5, 7}] = QStringLiteral("White Stone");
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        ASSERT_EQ(grid.grid_size, QSize(9, 9)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), "lb") << c.name;
    }
}

// A cut side drawn with stubs of 0.4 steps and white stones on some of its end crossings: the
// stones hide their stubs (paper under them), the others show, shortened by antialiasing.
TEST(ForeignDiagrams, StubsOfACutSideBesideWhiteStones) {
    struct StubCase {
        const char *name;
        double step_x, step_y, line;
    };
    for (const StubCase &c : {StubCase{"18 pixels a step", 18.3, 18.6, 0.9}, StubCase{"16 pixels", 15.7, 16.2, 1.2},
                              StubCase{"22 pixels, rows 7 % apart", 21.5, 23.0, 0.9}}) {
        ForeignDiagram d;
        d.start_x = 7;
        d.start_y = 1;
        d.columns = 7;
        d.rows = 11; // the top side: left, right and bottom are cut
        d.style.step_x = c.step_x;
        d.style.step_y = c.step_y;
        d.style.line = d.style.edge = c.line;
        d.style.stub = 0.4;
        d.style.stone_radius = 0.48;
        for (int y = 2; y <= 10; y += 2) {
            d.stones[{1, y}] = QStringLiteral("White Stone");
            d.stones[{7, y + 1}] = QStringLiteral("White Stone");
        }
        d.stones[{3, 5}] = QStringLiteral("Black Stone");
        d.stones[{4, 11}] = QStringLiteral("White Stone");
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        ASSERT_EQ(grid.grid_size, QSize(7, 11)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), "t") << c.name;
    }
}

std::string point_differences(const PointTexts &got, const std::map<GridPoint, QString> &want) {
    std::string out;
    std::map<GridPoint, std::pair<QString, QString>> all;
    for (const auto &[p, t] : got) all[p].first = t;
    for (const auto &[p, t] : want) all[p].second = t;
    for (const auto &[p, gw] : all)
        if (gw.first != gw.second)
            out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") " + gw.first.toStdString() + "/" +
                   gw.second.toStdString() + "; ";
    return out;
}

// Rows farther apart than columns and stones as wide as the row spacing: neighbours in a row
// overlap a little, and white stones stand beside black ones on every side.
TEST(ForeignDiagrams, WhiteStonesTouchingBlackOnesOnRectangularCells) {
    struct StoneCase {
        const char *name;
        double step_x, step_y, radius; // radius of the smaller spacing
    };
    const QString B = QStringLiteral("Black Stone"), W = QStringLiteral("White Stone");
    const std::vector<std::string> rows = {
        ".........", ".BWB.WW..", ".WBW.BB..", ".BWB.....", "..W..WBW.",
        "...BW.B..", "WB..WBW..", "BW...W...", ".........",
    };
    for (const StoneCase &c :
         {StoneCase{"square cells, stones touching", 20, 20, 0.5},
          StoneCase{"rows 5 % apart, stones as wide as the rows", 20, 21, 0.525},
          StoneCase{"rows 8 % apart, stones as wide as the rows", 20, 21.6, 0.54},
          StoneCase{"rows 8 % apart, small spacing", 16, 17.3, 0.54}, StoneCase{"small stones", 20, 20, 0.43}}) {
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = c.step_x;
        d.style.step_y = c.step_y;
        d.style.stone_radius = c.radius;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                if (rows[y][x] != '.') d.stones[{x + 1, y + 1}] = rows[y][x] == 'B' ? B : W;
        const cv::Mat image = draw_foreign_diagram(d);
        const GridInfo grid = GridDetector().detect_grid(image);
        ASSERT_EQ(grid.grid_size, QSize(9, 9)) << c.name;
        StoneRecognizer recognizer;
        EXPECT_EQ(point_differences(recognizer.detect_stones(image, grid), d.stones), "") << c.name;
    }
}

// Row numbers printed right of the board are strokes as long as a cell: no grid line.
TEST(ForeignDiagrams, PrintedCoordinatesAreNoGridLine) {
    for (const auto &[columns, rows, start_y, height, gap] :
         {std::tuple{19, 19, 1, 0.42, 0.9}, std::tuple{10, 10, 1, 0.42, 0.9}, std::tuple{10, 10, 10, 0.42, 0.9},
          std::tuple{19, 19, 1, 0.65, 0.6}, std::tuple{10, 10, 10, 0.65, 0.6}, std::tuple{10, 10, 1, 0.7, 0.5}}) {
        ForeignDiagram d;
        d.style.coordinate_height = height;
        d.style.coordinate_gap = gap;
        d.columns = columns;
        d.rows = rows;
        d.start_y = start_y;
        d.style.coordinates_right = true;
        d.style.step_x = d.style.step_y = 18;
        d.stones = {{{2, 2}, QStringLiteral("Black Stone")}, {{3, 3}, QStringLiteral("White Stone")}};
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        EXPECT_EQ(grid.grid_size, QSize(columns, rows)) << columns << "x" << rows << " from row " << start_y;
        EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << columns << "x" << rows << " from row " << start_y;
    }
}

// Coordinates on any side of the board, numbers beside the rows and letters above or below the
// columns: no grid line, and no side taken for an edge or a cut side because of them.
TEST(ForeignDiagrams, CoordinatesOnEverySideAreNoGridLine) {
    struct SidesCase {
        const char *name;
        bool left, right, top, bottom;
        int start_x, start_y, columns, rows;
    };
    for (const SidesCase &c :
         {SidesCase{"left and top", true, false, true, false, 1, 1, 11, 10},
          SidesCase{"all four, whole 9x9", true, true, true, true, 1, 1, 9, 9},
          SidesCase{"bottom and right, bottom-right corner", false, true, false, true, 9, 10, 11, 10},
          SidesCase{"top only, top side", false, false, true, false, 4, 1, 12, 8}}) {
        ForeignDiagram d;
        d.board_size = c.columns == 9 && c.rows == 9 ? 9 : 19;
        d.start_x = c.start_x;
        d.start_y = c.start_y;
        d.columns = c.columns;
        d.rows = c.rows;
        d.style.step_x = d.style.step_y = 18;
        d.style.coordinates_left = c.left;
        d.style.coordinates_right = c.right;
        d.style.coordinates_top = c.top;
        d.style.coordinates_bottom = c.bottom;
        d.stones = {{{2, 2}, QStringLiteral("Black Stone")}, {{3, 3}, QStringLiteral("White Stone")}};
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        EXPECT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << c.name;
    }
}

// A small turn, blur, noise and JPEG blocks, as a scanner leaves them on a page.
cv::Mat scan_of(const cv::Mat &page, double degrees, uint64_t seed) {
    cv::Mat out;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
    cv::warpAffine(page, out, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    cv::GaussianBlur(out, out, cv::Size(0, 0), 0.9);
    cv::RNG rng(seed);
    cv::Mat noise(out.size(), CV_16SC3), wide;
    rng.fill(noise, cv::RNG::NORMAL, 0, 7);
    out.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// Boards of other typesetters on scanned pages: as many lines as the board has, no more.
TEST(ForeignDiagrams, GridRegionsOfScannedPagesHaveTheBoardsLines) {
    struct RegionCase {
        const char *name;
        int board, start_x, start_y, columns, rows;
        double step, degrees, stub;
    };
    for (const RegionCase &c : {RegionCase{"whole board", 19, 1, 1, 19, 19, 13, 0.8, 0},
                                RegionCase{"whole board, turned more", 19, 1, 1, 19, 19, 12.5, 1.4, 0},
                                RegionCase{"corner, no stubs", 19, 1, 1, 11, 9, 14, 0.5, 0},
                                RegionCase{"corner with stubs", 19, 9, 11, 11, 9, 14, 1.1, 0.45},
                                RegionCase{"9x9", 9, 1, 1, 9, 9, 18, 1.0, 0}}) {
        ForeignDiagram d;
        d.board_size = c.board;
        d.start_x = c.start_x;
        d.start_y = c.start_y;
        d.columns = c.columns;
        d.rows = c.rows;
        d.style.step_x = d.style.step_y = c.step;
        d.style.stub = c.stub;
        d.style.stone_radius = 0.48;
        for (int i = 0; i < c.columns * c.rows / 4; ++i)
            d.stones[{1 + (i * 7) % c.columns, 1 + (i * 5 / 3) % c.rows}] = i % 2 ? QStringLiteral("White Stone")
                                                                                  : QStringLiteral("Black Stone");
        const cv::Mat drawn = draw_foreign_diagram(d);
        cv::Mat page(1400, 1100, CV_8UC3, cv::Scalar(255, 255, 255));
        drawn.copyTo(page(cv::Rect(200, 250, drawn.cols, drawn.rows)));
        const std::vector<GridRegion> regions = detect_grid_regions(scan_of(page, c.degrees, 7));
        ASSERT_EQ(regions.size(), 1u) << c.name;
        EXPECT_EQ(QSize(regions[0].columns, regions[0].rows), QSize(c.columns, c.rows)) << c.name;
    }
}

// Stones as wide as the rows cover most middles of a crowded line: the edge is still told by its
// thicker line.
TEST(ForeignDiagrams, EdgesOfCrowdedBoards) {
    for (const auto &[start, size, seed] : {std::tuple{1, 19, 5}, std::tuple{1, 19, 26}, std::tuple{11, 9, 7}}) {
        ForeignDiagram d;
        d.start_x = start;
        d.start_y = start;
        d.columns = d.rows = size;
        d.style.step_x = 23.1;
        d.style.step_y = 24.3;
        d.style.edge = 2.3;
        d.style.line = 1.2;
        d.style.stone_radius = 0.5 * 24.3 / 23.1;
        cv::RNG rng(static_cast<uint64_t>(seed));
        for (int y = 1; y <= size; ++y)
            for (int x = 1; x <= size; ++x)
                if (rng.uniform(0.0, 1.0) < 0.4)
                    d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                         : QStringLiteral("White Stone");
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        ASSERT_EQ(grid.grid_size, QSize(size, size)) << seed;
        EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << seed;
    }
}

// Boards more than half full of stones as wide as the spacing: the outlines of touching white
// stones meet half way between the lines, lines show only across the few empty points, and
// stones cover most of every outer line.
TEST(ForeignDiagrams, GridsOfCrowdedBoards) {
    struct CrowdedCase {
        const char *name;
        int board, start_x, start_y, columns, rows;
        double step_x, step_y, line, edge, stub;
        bool coordinates;
        double fill;
        uint64_t seed;
    };
    for (const CrowdedCase &c : {
             CrowdedCase{"13x13, one line width, row numbers", 13, 1, 1, 13, 13, 16.4, 17.7, 0.9, 0.9, 0.4, true, 0.56,
                         3},
             CrowdedCase{"19x19, one line width", 19, 1, 1, 19, 19, 14.7, 15.6, 1, 1, 0.4, false, 0.56, 4},
             CrowdedCase{"9x9, thin lines", 9, 1, 1, 9, 9, 15.1, 15.5, 0.8, 1.5, 0, false, 0.62, 2},
         }) {
        ForeignDiagram d;
        d.board_size = c.board;
        d.start_x = c.start_x;
        d.start_y = c.start_y;
        d.columns = c.columns;
        d.rows = c.rows;
        d.style.step_x = c.step_x;
        d.style.step_y = c.step_y;
        d.style.stone_radius = 0.48 * c.step_y / c.step_x;
        d.style.line = c.line;
        d.style.edge = c.edge;
        d.style.stub = c.stub;
        d.style.coordinates_right = c.coordinates;
        cv::RNG rng(c.seed);
        for (int y = 1; y <= c.rows; ++y)
            for (int x = 1; x <= c.columns; ++x)
                if (rng.uniform(0.0, 1.0) < c.fill)
                    d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                         : QStringLiteral("White Stone");
        const GridInfo grid = GridDetector().detect_grid(draw_foreign_diagram(d));
        EXPECT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << c.name;
        EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << c.name;
    }
}

} // namespace

// A late 9x9 game, four points in five taken, on a page image: lines show only across the few
// empty points, yet the board is one region with its nine lines each way. At 14 pixels a step the
// black stones touch and a line shows for a few pixels between them. Some boards look like
// others: the outlines of touching white stones as a lattice half a step off, rows of stones
// hiding every other line, chains of stones as a skew of the page.
TEST(ForeignDiagrams, RegionOfALateGameOnAPageImage) {
    for (const auto &[step, fill, seed, scanned] :
         {std::tuple{18.0, 0.8, 11, false}, std::tuple{24.0, 0.8, 12, false}, std::tuple{20.0, 0.8, 14, true},
          std::tuple{14.0, 0.8, 11, false}, std::tuple{14.0, 0.8, 13, false}, std::tuple{14.0, 0.8, 15, true},
          std::tuple{14.0, 0.8, 2, false}, std::tuple{14.0, 0.8, 7, false}, std::tuple{14.0, 0.8, 20, false},
          std::tuple{15.0, 0.8, 1, false}, std::tuple{15.0, 0.8, 5, false}, std::tuple{15.0, 0.8, 10, false},
          std::tuple{16.0, 0.8, 37, false}}) {
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = step;
        d.style.step_y = step * 1.04;
        d.style.stone_radius = 0.48 * 1.04;
        d.style.edge = 2;
        cv::RNG rng(static_cast<uint64_t>(seed));
        for (int y = 1; y <= 9; ++y)
            for (int x = 1; x <= 9; ++x)
                if (rng.uniform(0.0, 1.0) < fill)
                    d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                         : QStringLiteral("White Stone");
        const cv::Mat drawn = draw_foreign_diagram(d);
        EXPECT_EQ(GridDetector().detect_grid(drawn).grid_size, QSize(9, 9)) << step << " seed " << seed << " crop";
        cv::Mat page(1100, 850, CV_8UC3, cv::Scalar(255, 255, 255));
        drawn.copyTo(page(cv::Rect(240, 300, drawn.cols, drawn.rows)));
        const std::vector<GridRegion> regions = detect_grid_regions(scanned ? scan_of(page, 0.7, 3) : page);
        ASSERT_EQ(regions.size(), 1u) << step << " seed " << seed << (scanned ? " scanned" : "");
        EXPECT_EQ(QSize(regions[0].columns, regions[0].rows), QSize(9, 9))
            << step << " seed " << seed << (scanned ? " scanned" : "");
    }
}

namespace {

// The labels read on a drawn diagram, through the grid and stones recognised on it.
PointTexts read_labels(const ForeignDiagram &d) {
    const cv::Mat image = draw_foreign_diagram(d);
    const GridInfo grid = GridDetector().detect_grid(image);
    if (grid.grid_size != QSize(d.columns, d.rows)) return {{{0, 0}, QStringLiteral("no grid")}};
    StoneRecognizer stones_rec;
    const PointTexts stones = stones_rec.detect_stones(image, grid);
    MarkupRecognizer markups_rec;
    return markups_rec.detect_markups(image, grid, stones, stones_rec.ocr_hints);
}

} // namespace

// Diagrams of other typesetters with labels on stones and letters on empty points: an empty
// crossing between stones nearly as wide as the spacing, its thin lines light under a mid-grey
// threshold and the stones' outlines in the ring beyond, is no label's patch (it read as "4").
TEST(ForeignDiagrams, EmptyCrossingsBetweenStonesHoldNoLabel) {
    for (const uint64_t seed : {110, 118, 127}) {
        cv::RNG rng(seed);
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = rng.uniform(16.0, 24.0);
        d.style.step_y = d.style.step_x * rng.uniform(1.0, 1.06);
        d.style.stone_radius = rng.uniform(0.43, 0.49);
        for (int y = 1; y <= 9; ++y)
            for (int x = 1; x <= 9; ++x)
                if (rng.uniform(0.0, 1.0) < 0.3)
                    d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                         : QStringLiteral("White Stone");
        add_foreign_labels(rng, d, 6, 6);
        PointTexts spurious;
        for (const auto &[p, text] : read_labels(d))
            if (!d.labels.count(p)) spurious[p] = text;
        EXPECT_EQ(point_differences(spurious, {}), "") << seed;
    }
}

// Empty corners of a board with thick edges, a stone beside them on each edge: the short pieces
// of the edges between the corner and the stones, and the corner where they meet, are no mark
// (they read as crosses).
TEST(ForeignDiagrams, EmptyCornersBesideTwoStonesHoldNoMark) {
    struct CornerCase {
        const char *name;
        double step, edge, radius;
        bool white_on_row, white_on_column;
    };
    for (const CornerCase &c : {CornerCase{"black stones, 3 px edges", 16, 3, 0.45, false, false},
                                CornerCase{"white stones touching", 18, 2, 0.5, true, true},
                                CornerCase{"black and white", 18, 2.5, 0.45, false, true},
                                CornerCase{"white and black, wider", 20, 2.5, 0.48, true, false}}) {
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = c.step;
        d.style.step_y = c.step * 1.04;
        d.style.edge = c.edge;
        d.style.line = 1;
        d.style.stone_radius = c.radius;
        const QString on_row = c.white_on_row ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        const QString on_column = c.white_on_column ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        d.stones = {{{2, 1}, on_row},    {{1, 2}, on_column}, {{8, 1}, on_row},
                    {{9, 2}, on_column}, {{2, 9}, on_row},    {{1, 8}, on_column},
                    {{8, 9}, on_row},    {{9, 8}, on_column}, {{5, 5}, QStringLiteral("Black Stone")}};
        EXPECT_EQ(point_differences(read_labels(d), {}), "") << c.name;
    }
}

// Letters on empty points whose lines are erased only just round the glyphs, narrower than a
// label's patch: read as the letters, not as marks or nothing.
TEST(ForeignDiagrams, LettersOnErasedLines) {
    struct LetterCase {
        const char *name;
        LabelFont font;
        double step, height, erase;
        const char *letters;
    };
    for (const LetterCase &c : {LetterCase{"sans capitals", LabelFont::Sans, 22, 0.5, 1.5, "ABCDE"},
                                LetterCase{"serif capitals", LabelFont::Serif, 22, 0.5, 1.5, "ABCDE"},
                                LetterCase{"serif capitals, tighter", LabelFont::Serif, 20, 0.5, 0.5, "FGHPL"},
                                LetterCase{"sans small letters", LabelFont::Sans, 22, 0.5, 1, "abdfh"},
                                LetterCase{"serif small letters", LabelFont::Serif, 24, 0.5, 1, "abdeh"}}) {
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = d.style.step_y = c.step;
        d.style.font = c.font;
        d.style.label_height = c.height;
        d.style.label_erase = c.erase;
        d.stones = {{{2, 2}, QStringLiteral("Black Stone")},
                    {{8, 8}, QStringLiteral("White Stone")},
                    {{5, 2}, QStringLiteral("White Stone")}};
        const GridPoint places[] = {{3, 4}, {5, 4}, {7, 4}, {4, 6}, {6, 6}};
        for (int i = 0; c.letters[i]; ++i) d.labels[places[i]] = QString(QChar(c.letters[i]));
        EXPECT_EQ(point_differences(read_labels(d), d.labels), "") << c.name;
    }
}

// Letters on lines erased just round them at the board's corners and sides, where a point has
// two or three lines, not four: read as the letters, not as nothing or a mark.
TEST(ForeignDiagrams, LettersOnErasedLinesAtCornersAndSides) {
    struct EdgeLetterCase {
        const char *name;
        LabelFont font;
        double step, erase;
        std::vector<GridPoint> checked;
    };
    for (const EdgeLetterCase &c :
         {EdgeLetterCase{"sans, 18 pixels", LabelFont::Sans, 18, 1.5, {{9, 1}, {1, 9}, {1, 1}, {5, 1}}},
          EdgeLetterCase{"serif, 22 pixels", LabelFont::Serif, 22, 1.5, {{1, 9}, {9, 9}, {1, 5}, {9, 5}}},
          EdgeLetterCase{"sans, 22 pixels, tighter", LabelFont::Sans, 22, 0.5, {{9, 1}, {9, 5}, {9, 9}}}}) {
        ForeignDiagram d;
        d.board_size = 9;
        d.style.step_x = d.style.step_y = c.step;
        d.style.font = c.font;
        d.style.label_height = 0.5;
        d.style.label_erase = c.erase;
        d.style.edge = 2;
        d.stones = {{{3, 3}, QStringLiteral("Black Stone")}, {{7, 7}, QStringLiteral("White Stone")}};
        const GridPoint places[] = {{1, 1}, {5, 1}, {9, 1}, {1, 5}, {9, 5}, {1, 9}, {5, 9}, {9, 9}};
        for (int i = 0; i < 8; ++i) d.labels[places[i]] = QString(QChar("ABCDEFGH"[i]));
        const PointTexts read = read_labels(d);
        PointTexts got;
        std::map<GridPoint, QString> want;
        for (const GridPoint &p : c.checked) {
            want[p] = d.labels.at(p);
            if (read.count(p)) got[p] = read.at(p);
        }
        EXPECT_EQ(point_differences(got, want), "") << c.name;
    }
}

// Early boards, a few stones on the third and fourth lines, 14-16 pixels a step: as many lines as
// the board has, in the crop and as a region of the page (the step was halved under the stones:
// 9x9 read as 17x17, 19x19 as 37x37).
TEST(ForeignDiagrams, SparseEarlyBoardsKeepTheirStep) {
    struct SparseCase {
        int board;
        double step, line, edge;
        int stones;
        uint64_t seed;
    };
    for (const SparseCase &c :
         {SparseCase{9, 14, 0.8, 1.6, 4, 1}, SparseCase{9, 16, 1, 2, 6, 2}, SparseCase{13, 15, 0.9, 1.8, 5, 3},
          SparseCase{13, 14, 1, 1, 8, 4}, SparseCase{19, 14, 0.8, 1.6, 6, 5}, SparseCase{19, 16, 1, 2, 10, 6}}) {
        const std::string name = std::to_string(c.board) + "x" + std::to_string(c.board) + " at " +
                                 std::to_string(int(c.step)) + " px, seed " + std::to_string(c.seed);
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = c.board;
        d.style.step_x = c.step;
        d.style.step_y = c.step * 1.03;
        d.style.line = c.line;
        d.style.edge = c.edge;
        d.style.stone_radius = 0.47;
        d.style.star_points = true;
        cv::RNG rng(c.seed);
        const int near = c.board == 9 ? 3 : 4;
        for (int k = 0; k < c.stones; ++k) {
            const int x = rng.uniform(0, 2) ? near - rng.uniform(0, 2) : c.board + 1 - near + rng.uniform(0, 2);
            const int y = rng.uniform(0, 2) ? near - rng.uniform(0, 2) : c.board + 1 - near + rng.uniform(0, 2);
            d.stones[{x, y}] = k % 2 ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        }
        const cv::Mat drawn = draw_foreign_diagram(d);
        EXPECT_EQ(GridDetector().detect_grid(drawn).grid_size, QSize(c.board, c.board)) << name << ", crop";
        cv::Mat page(1400, 1100, CV_8UC3, cv::Scalar(255, 255, 255));
        drawn.copyTo(page(cv::Rect(200, 250, drawn.cols, drawn.rows)));
        const std::vector<GridRegion> regions = detect_grid_regions(page);
        EXPECT_EQ(regions.size(), 1u) << name;
        if (regions.size() == 1)
            EXPECT_EQ(QSize(regions[0].columns, regions[0].rows), QSize(c.board, c.board)) << name << ", page";
    }
}

// Empty points where the grid's outer lines meet: a board's corner, the corner of two cut sides
// whose lines end there, a star point on it. The two line ends are all the ink there is, and the
// missing lines beyond are no erased lines round a label (they read as "r" and "e").
TEST(ForeignDiagrams, EmptyCornersOfTheGridHoldNoLabel) {
    struct GridCornerCase {
        const char *name;
        int board, start_x, start_y, columns, rows;
        double step, line, edge;
        LabelFont font;
    };
    for (const GridCornerCase &c : {
             GridCornerCase{"whole 9x9, thick edges", 9, 1, 1, 9, 9, 18, 1, 2, LabelFont::Sans},
             GridCornerCase{"whole 9x9, thick edges, serif", 9, 1, 1, 9, 9, 22, 1, 2.5, LabelFont::Serif},
             GridCornerCase{"top-left corner, star point where the cut sides meet", 19, 1, 1, 10, 10, 18, 1, 2,
                            LabelFont::Sans},
             GridCornerCase{"bottom-right corner, star point where the cut sides meet", 19, 10, 10, 10, 10, 20, 1, 2,
                            LabelFont::Serif},
             GridCornerCase{"middle, one line width, star points on the cut sides", 19, 4, 4, 7, 7, 16, 1, 1,
                            LabelFont::Sans},
             GridCornerCase{"top side, star points on the cut corners", 19, 4, 1, 13, 4, 24, 1.2, 2.4,
                            LabelFont::Serif},
         }) {
        ForeignDiagram d;
        d.board_size = c.board;
        d.start_x = c.start_x;
        d.start_y = c.start_y;
        d.columns = c.columns;
        d.rows = c.rows;
        d.style.step_x = d.style.step_y = c.step;
        d.style.line = c.line;
        d.style.edge = c.edge;
        d.style.font = c.font;
        d.style.star_points = true;
        d.stones = {{{3, 2}, QStringLiteral("Black Stone")},
                    {{2, 3}, QStringLiteral("White Stone")},
                    {{c.columns - 2, c.rows - 1}, QStringLiteral("Black Stone")}};
        d.labels = {{{3, 2}, QStringLiteral("1")}, {{c.columns / 2 + 1, c.rows / 2 + 1}, QStringLiteral("A")}};
        EXPECT_EQ(point_differences(read_labels(d), d.labels), "") << c.name;
    }
}

namespace {

// The board painted as a page image shows it, `scale` pixels a point, with a caption in `font`
// `gap` points under its lowest ink (a stone's on its last row).
cv::Mat board_with_caption(const ForeignDiagram &d, double scale, double gap, const QString &caption,
                           const QString &font) {
    const ForeignStyle &s = d.style;
    const double reach = s.stone_radius * std::min(s.step_x, s.step_y) + s.line;
    const QSizeF grid((d.columns - 1) * s.step_x, (d.rows - 1) * s.step_y);
    const QPointF origin(20, 20);
    QImage image(int(std::ceil((grid.width() + 40) * scale)), int(std::ceil((grid.height() + 60) * scale)),
                 QImage::Format_RGB888);
    image.fill(Qt::white);
    // One unit of the painter a point, as on a PDF page.
    image.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paint_foreign_diagram(painter, d, origin);
    QFont f(font);
    f.setPointSizeF(8.5);
    painter.setFont(f);
    painter.setPen(Qt::black);
    const double ascent = QFontMetricsF(f, painter.device()).ascent();
    painter.drawText(QPointF(origin.x() - reach, origin.y() + grid.height() + reach + gap + ascent), caption);
    painter.end();
    cv::Mat rgb(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine())), bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

} // namespace

// A caption right under the board, its letters one step below the last row: no row of the grid,
// however many stones stand on that row (9x10 and 13x14 were read).
TEST(ForeignDiagrams, ACaptionUnderTheBoardIsNoRow) {
    struct CaptionCase {
        const char *name;
        int board, columns, rows;
        double step, gap;
        const char *font;
        double fill;
        uint64_t seed;
    };
    for (const CaptionCase &c : {
             CaptionCase{"9x9, serif, 1.5 pt", 9, 9, 9, 11, 1.5, FOREIGN_SERIF, 0.5, 1},
             CaptionCase{"9x9, sans, 4 pt", 9, 9, 9, 12, 4, FOREIGN_SANS, 0.7, 2},
             CaptionCase{"13x13, serif, 2.5 pt", 13, 13, 13, 10.5, 2.5, FOREIGN_SERIF, 0.6, 3},
             CaptionCase{"19x19 corner, sans, 2 pt", 19, 11, 9, 13, 2, FOREIGN_SANS, 0.4, 4},
             CaptionCase{"19x19 bottom half, serif, 3 pt", 19, 19, 10, 10, 3, FOREIGN_SERIF, 0.65, 5},
         }) {
        for (const double scale : {2.0, 150.0 / 72.0, 300.0 / 72.0}) {
            ForeignDiagram d;
            d.board_size = c.board;
            d.columns = c.columns;
            d.rows = c.rows;
            d.start_y = c.board - c.rows + 1; // the bottom edge shows: the caption is under a line that ends
            d.style.step_x = c.step;
            d.style.step_y = c.step * 1.04;
            d.style.line = 0.5;
            d.style.edge = 1.0;
            d.style.margin = 0;
            d.style.stone_radius = 0.48;
            cv::RNG rng(c.seed);
            for (int y = 1; y <= c.rows; ++y)
                for (int x = 1; x <= c.columns; ++x)
                    if (rng.uniform(0.0, 1.0) < (y == c.rows ? 0.9 : c.fill))
                        d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone")
                                                             : QStringLiteral("White Stone");
            const cv::Mat image = board_with_caption(d, scale, c.gap, QStringLiteral("Diagram 14 (37 at 12) ko"),
                                                     QString::fromLatin1(c.font));
            EXPECT_EQ(GridDetector().detect_grid(image).grid_size, QSize(c.columns, c.rows))
                << c.name << " at " << scale << " px/pt";
        }
    }
}

// A sparse early board whose black stones carry numbers: the white digits make the stones measure
// small, the board's step looks far wider than its stones, and the stones alone must not halve it
// (9x9 was read as 17x17).
TEST(ForeignDiagrams, NumberedStonesOfASparseBoardHalveNoStep) {
    for (const auto &[step, font, seed] : {std::tuple{33.0, LabelFont::Sans, 1}, std::tuple{30.0, LabelFont::Serif, 2},
                                           std::tuple{36.0, LabelFont::Sans, 3}}) {
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = 9;
        d.style.step_x = step;
        d.style.step_y = step * 1.02;
        d.style.line = 1.2;
        d.style.edge = 2.4;
        d.style.stone_radius = 0.47;
        d.style.font = font;
        d.style.label_height = 0.5;
        d.style.star_points = true;
        const GridPoint moves[] = {{3, 7}, {8, 2}, {7, 3}, {8, 7}, {7, 7}, {3, 8}, {3, 3}};
        for (int k = 0; k < 7; ++k) {
            d.stones[moves[k]] = k % 2 ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
            d.labels[moves[k]] = QString::number(k + 1);
        }
        EXPECT_EQ(GridDetector().detect_grid(draw_foreign_diagram(d)).grid_size, QSize(9, 9))
            << step << " px, seed " << seed;
    }
}

namespace {

struct PageEdgeCase {
    const char *name;
    int board, start_x, start_y, columns, rows;
    double step, line, edge, stub; // points
    double fill;
    int numbers;
};

// A board of `c` painted on a 150 dpi page image, then upscaled to 3 pixels a point as the editor
// renders small page images for the recognisers: every line carries about a pixel of ink at
// 150 dpi, the edges hardly more.
cv::Mat page_image_board(const ForeignDiagram &d) {
    constexpr double dpi_scale = 150.0 / 72.0, finer = 3.0;
    const ForeignStyle &s = d.style;
    const QSizeF grid((d.columns - 1) * s.step_x, (d.rows - 1) * s.step_y);
    QImage image(int(std::ceil((grid.width() + 40) * dpi_scale)), int(std::ceil((grid.height() + 40) * dpi_scale)),
                 QImage::Format_RGB888);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpi_scale, dpi_scale);
    paint_foreign_diagram(painter, d, QPointF(20, 20));
    painter.end();
    cv::Mat rgb(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine())), bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, bgr, cv::Size(), finer / dpi_scale, finer / dpi_scale, cv::INTER_CUBIC);
    return bgr;
}

// The board typeset on a PDF page, rendered by MuPDF at `dpi` as a page image is, then resampled
// to 3 pixels a point as the editor's finer render of a small page image is.
cv::Mat pdf_page_image_board(const ForeignDiagram &d, double dpi) {
    const ForeignStyle &s = d.style;
    const QSizeF page((d.columns - 1) * s.step_x + 40, (d.rows - 1) * s.step_y + 40);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(page, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    paint_foreign_diagram(painter, d, QPointF(20, 20));
    painter.end();
    buffer.close();
    const cv::Mat image = PdfDocument::open_bytes(pdf).page(0).render_bgr(dpi / 72);
    cv::Mat out;
    cv::resize(image, out, cv::Size(), 3 / (dpi / 72), 3 / (dpi / 72), cv::INTER_CUBIC);
    return out;
}

ForeignDiagram page_edge_diagram(const PageEdgeCase &c, uint64_t seed) {
    ForeignDiagram d;
    d.board_size = c.board;
    d.start_x = c.start_x;
    d.start_y = c.start_y;
    d.columns = c.columns;
    d.rows = c.rows;
    d.style.step_x = c.step;
    d.style.step_y = c.step * 1.03;
    d.style.line = c.line;
    d.style.edge = c.edge;
    d.style.stub = c.stub;
    d.style.margin = 0;
    d.style.stone_radius = 0.47;
    d.style.label_family = QString::fromLatin1(FOREIGN_SERIF);
    d.style.label_points = 7;
    cv::RNG rng(seed);
    for (int y = 1; y <= c.rows; ++y)
        for (int x = 1; x <= c.columns; ++x)
            if (rng.uniform(0.0, 1.0) < c.fill)
                d.stones[{x, y}] = rng.uniform(0, 2) ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    int n = 0;
    for (const auto &[p, colour] : d.stones)
        if (n < c.numbers && rng.uniform(0, 2)) d.labels[p] = QString::number(++n);
    return d;
}

// The diagram with its star points showing: no stone or label on the board points whose column
// and row are both among `lines`.
ForeignDiagram with_star_points(ForeignDiagram d, std::initializer_list<int> lines) {
    d.style.star_points = true;
    for (const int by : lines)
        for (const int bx : lines) {
            d.stones.erase({bx - d.start_x + 1, by - d.start_y + 1});
            d.labels.erase({bx - d.start_x + 1, by - d.start_y + 1});
        }
    return d;
}

std::string case_name(const PageEdgeCase &c, double dpi, uint64_t seed) {
    return std::string(c.name) + " at " + std::to_string(int(dpi)) + " dpi, seed " + std::to_string(seed);
}

// The labels of a diagram painted as a page image at `dpi` shows it and enlarged as its finer
// render is (to a spacing of about 36 pixels), read on the grid detected there moved by (dx, dy)
// pixels: the stones then sit that far off their grid points, as where the grid's lattice and
// the printed stones of a page image differ by a pixel or two.
PointTexts labels_on_a_page_image(const ForeignDiagram &d, double dpi, double dx = 0, double dy = 0) {
    const cv::Mat page = board_with_caption(d, dpi / 72, 4, QString(), d.style.label_family);
    cv::Mat image;
    const double f = 36 / (dpi / 72 * d.style.step_x);
    cv::resize(page, image, cv::Size(), f, f, cv::INTER_CUBIC);
    GridInfo grid = GridDetector().detect_grid(image);
    if (grid.grid_size != QSize(d.columns, d.rows))
        return {{{0, 0}, QStringLiteral("grid %1x%2").arg(grid.columns()).arg(grid.rows())}};
    for (double &x : grid.v_lines) x += dx;
    for (double &y : grid.h_lines) y += dy;
    StoneRecognizer stones_rec;
    const PointTexts stones = stones_rec.detect_stones(image, grid);
    return MarkupRecognizer().detect_markups(image, grid, stones, stones_rec.ocr_hints);
}

} // namespace

// Page images at 150 dpi: an edge line 0.6-0.7 points wide and an inner line of 0.45-0.5 both
// carry about a pixel of ink, and the weight measured on each side falls either way of any
// threshold (one edge of a whole board taken for a cut side, a board's size lost). The board's own
// evidence decides instead: a grid of 19 lines, or one whose two opposite sides are edges with as
// many lines the other way, shows a whole board; edges are drawn alike; stubs past the cut sides
// make every side whose lines stop an edge; numbers on the stones of an edge are no stubs.
TEST(ForeignDiagrams, EdgesOfPageImagesAt150Dpi) {
    const PageEdgeCase cases[] = {
        {"whole 19x19", 19, 1, 1, 19, 19, 10, 0.45, 0.63, 0, 0.5, 30},
        {"whole 13x13", 13, 1, 1, 13, 13, 12, 0.5, 0.7, 0, 0.45, 20},
        {"whole 9x9", 9, 1, 1, 9, 9, 13, 0.5, 0.7, 0, 0.5, 15},
        {"bottom-left corner, stubs past the cut sides", 19, 1, 11, 9, 9, 12, 0.5, 0.7, 0.4, 0.45, 15},
        {"top side, stubs past the cut sides", 19, 5, 1, 11, 7, 12, 0.5, 0.7, 0.4, 0.45, 15},
        {"bottom-right corner, cut sides without stubs", 19, 11, 12, 9, 8, 12, 0.5, 1.0, 0, 0.55, 20},
        {"top-right corner, cut sides without stubs", 19, 12, 1, 8, 8, 12, 0.5, 1.0, 0, 0.55, 20},
    };
    for (const PageEdgeCase &c : cases)
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            const ForeignDiagram d = page_edge_diagram(c, seed);
            const GridInfo grid = GridDetector().detect_grid(page_image_board(d));
            ASSERT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << c.name << ", seed " << seed;
            EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << c.name << ", seed " << seed;
        }
}

// Boards printed with hairlines (0.25-0.3 point lines, edges of 0.3-0.5) typeset on a PDF page and
// rendered at 150 and 200 dpi, their cut sides ending at the outermost line: every line carries
// about a pixel of ink and every side's lines stop, so weight and stubs cannot tell the edges. The
// star points do: no board has one on its second or fifth line from an edge (a 14 x 11 side's cut
// top and right were read as edges, a corner's two cut sides as edges of a whole 9 x 9 board).
TEST(ForeignDiagrams, StarPointsTellTheEdgesOfHairlineBoards) {
    const PageEdgeCase cases[] = {
        {"14x11 left side, column 1 row 9", 19, 1, 9, 14, 11, 12, 0.25, 0.5, 0, 0.08, 0},
        {"14x11 left side, column 1 row 9, edges 0.35", 19, 1, 9, 14, 11, 12, 0.25, 0.35, 0, 0.08, 0},
        {"14x11 left side, column 1 row 9, one width", 19, 1, 9, 14, 11, 12, 0.3, 0.3, 0, 0.08, 0},
        {"top-right corner", 19, 11, 1, 9, 9, 12, 0.25, 0.5, 0, 0.1, 2},
        {"top-right corner, edges 0.35", 19, 11, 1, 9, 9, 12, 0.25, 0.35, 0, 0.1, 2},
        {"top-right corner, one width", 19, 11, 1, 9, 9, 12, 0.3, 0.3, 0, 0.1, 2},
        {"bottom-right corner, one width", 19, 12, 12, 8, 8, 13, 0.3, 0.3, 0, 0.1, 0},
        {"left side 8x11, row 5, one width", 19, 1, 5, 8, 11, 12, 0.3, 0.3, 0, 0.1, 0},
        {"top side 13x8, column 4, edges 0.35", 19, 4, 1, 13, 8, 12, 0.25, 0.35, 0, 0.1, 0},
        {"bottom-left corner with stubs", 19, 1, 11, 9, 9, 12, 0.25, 0.5, 0.4, 0.1, 0},
        {"whole 13x13", 13, 1, 1, 13, 13, 11, 0.25, 0.5, 0, 0.1, 2},
        {"whole 13x13, one width", 13, 1, 1, 13, 13, 11, 0.3, 0.3, 0, 0.1, 2},
        {"whole 9x9", 9, 1, 1, 9, 9, 13, 0.25, 0.5, 0, 0.1, 0},
        {"whole 9x9, one width", 9, 1, 1, 9, 9, 13, 0.3, 0.3, 0, 0.1, 0},
    };
    for (const double dpi : {150.0, 200.0})
        for (const PageEdgeCase &c : cases)
            for (uint64_t seed = 1; seed <= 3; ++seed) {
                // The star points show, none under a stone.
                const ForeignDiagram d = with_star_points(page_edge_diagram(c, seed), {4, 7, 10, 16, 3, 5});
                const GridInfo grid = GridDetector().detect_grid(pdf_page_image_board(d, dpi));
                const std::string name = case_name(c, dpi, seed);
                EXPECT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << name;
                EXPECT_EQ(edge_text(grid.edges), edge_text(d.edges())) << name;
            }
}

// Parts of smaller boards cut at two sides (or one), printed with thin lines on page images of
// 150 to 300 dpi: the edges found (left and top) fit a corner of 19 x 19, where the star points do
// not stand (the centre of a 13 x 13 on the seventh lines). The grid is placed on the board whose
// star points they are, not given as a corner of 19 x 19; with the cut sides ending at the last
// line, the dots alone tell them from edges.
TEST(ForeignDiagrams, StarPointsPutPartsOfSmallerBoardsOnTheirBoard) {
    const PageEdgeCase cases[] = {
        {"top-left 9x9 of 13x13", 13, 1, 1, 9, 9, 12, 0.25, 0.5, 0, 0.1, 0},
        {"top-left 9x10 of 13x13, one width", 13, 1, 1, 9, 10, 12, 0.3, 0.3, 0, 0.1, 0},
        {"bottom-right 9x9 of 13x13", 13, 5, 5, 9, 9, 12, 0.25, 0.5, 0, 0.1, 2},
        {"9 columns of 13x13", 13, 1, 1, 9, 13, 11, 0.25, 0.5, 0, 0.1, 0},
        {"top-left 7x7 of 9x9", 9, 1, 1, 7, 7, 13, 0.25, 0.5, 0, 0.1, 0},
    };
    for (const PageEdgeCase &c : cases)
        for (const double dpi : {150.0, 200.0, 300.0})
            for (uint64_t seed = 1; seed <= 2; ++seed) {
                const ForeignDiagram d = with_star_points(page_edge_diagram(c, seed), {3, 4, 5, 7, 10});
                const std::string name = case_name(c, dpi, seed);
                const GridInfo grid = GridDetector().detect_grid(pdf_page_image_board(d, dpi));
                ASSERT_EQ(grid.grid_size, QSize(c.columns, c.rows)) << name;
                std::string stars;
                for (const GridPoint &p : grid.star_points)
                    stars += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
                const std::string seen = " (edges " + edge_text(grid.edges) + ", stars " + stars + ")";
                const auto mapper = book_board_mapper(grid, {});
                ASSERT_TRUE(mapper) << name;
                EXPECT_EQ(mapper->board_size, c.board) << name << seen;
                EXPECT_EQ(mapper->map_to_board(1, 1), QPoint(c.start_x, c.start_y)) << name << seen;
                EXPECT_EQ(mapper->guessed.toStdString(), "") << name << seen;
            }
}

// Sparse boards on page images whose stones carry two-digit numbers: the white digits split a black
// stone into pieces left and right of its centre, the stones measure half their radius, and the
// pieces stand half way between two columns. The columns alone were halved (the reading then too
// narrow to be a grid), and the second reading, for small crowded stones, halved the rows too: a
// 10 x 19 side board read as 19 x 37, or no grid found.
TEST(ForeignDiagrams, NumberedStonesOfSparsePageImagesHalveNoStep) {
    struct HalvedCase {
        double dpi, line;
        bool side;
        uint64_t seed;
    };
    for (const HalvedCase &c :
         {HalvedCase{200, 0.25, true, 2}, HalvedCase{200, 0.25, true, 3}, HalvedCase{200, 0.5, true, 2},
          HalvedCase{200, 0.8, true, 2}, HalvedCase{300, 0.5, true, 2}, HalvedCase{300, 0.8, false, 2}}) {
        ForeignDiagram d;
        d.board_size = c.side ? 19 : 9;
        d.columns = c.side ? 10 : 9;
        d.rows = c.side ? 19 : 9;
        cv::RNG rng(c.seed * 77 + uint64_t(c.dpi));
        d.style.step_x = rng.uniform(10.0, 14.5);
        d.style.step_y = d.style.step_x * rng.uniform(1.0, 1.06);
        d.style.line = c.line;
        d.style.edge = 2 * c.line;
        d.style.margin = 0;
        d.style.stone_radius = rng.uniform(0.43, 0.52);
        d.style.label_family = QString::fromLatin1(c.seed % 2 ? FOREIGN_SANS : FOREIGN_SERIF);
        d.style.label_points = rng.uniform(6.0, 9.0);
        const int stones = rng.uniform(3, 9);
        for (int k = 0; k < stones; ++k) {
            const GridPoint p{rng.uniform(1, d.columns + 1), rng.uniform(1, d.rows + 1)};
            d.stones[p] = k % 2 ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
            if (rng.uniform(0, 3)) d.labels[p] = QString::number(10 + k);
        }
        EXPECT_EQ(GridDetector().detect_grid(pdf_page_image_board(d, c.dpi)).grid_size, QSize(d.columns, d.rows))
            << (c.side ? "10x19 side" : "9x9") << " at " << c.dpi << " dpi, lines " << c.line << ", seed " << c.seed;
    }
}

// Three-digit move numbers on stones a few pixels off their grid points: a crescent of the
// stone's edge came inside the circle read, and the reader saw a bracket or a digit more ("243"
// read as nothing, "253" as "453"); thin figures of a small page image, enlarged, print lighter than
// mid grey, and the reader got only part of the outer ones ("266" read as "26").
TEST(ForeignDiagrams, NumbersOnStonesOffTheirPoints) {
    struct OffCase {
        const char *font;
        double points, dx, dy;
    };
    for (const OffCase &c : {OffCase{FOREIGN_SERIF, 6.5, 3, 0}, OffCase{FOREIGN_SANS, 7, -3, 0},
                             OffCase{FOREIGN_SERIF, 7.5, 2.5, -2}, OffCase{FOREIGN_SANS, 6, 0, 3}}) {
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = 9;
        d.style.step_x = d.style.step_y = 9.5;
        d.style.line = 0.5;
        d.style.edge = 1;
        d.style.label_family = QString::fromLatin1(c.font);
        d.style.label_points = c.points;
        d.style.stone_radius = 0.48;
        int number = 231;
        for (int y = 2; y <= 8; y += 2)
            for (int x = 2; x <= 8; x += 3) {
                d.stones[{x, y}] = (x + y) % 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
                d.labels[{x, y}] = QString::number(number);
                number += 7;
            }
        EXPECT_EQ(point_differences(labels_on_a_page_image(d, 150, c.dx, c.dy), d.labels), "")
            << c.font << " " << c.points << " pt, off by " << c.dx << "," << c.dy;
    }
}

// A board of a generated page read as the batch reads it: its box of the page resampled to
// `scale` pixels a point, through grid, stones and marks.
CropRecognition board_read_as_the_batch(const ForeignPage &page, const ForeignBoard &board, double scale) {
    const cv::Mat image = render_foreign_page(page, scale);
    const QRectF box = foreign_page_box(page, board.grid_box.adjusted(-12, -12, 12, 12), scale);
    const cv::Rect cut = cv::Rect(int(box.x()), int(box.y()), int(box.width()), int(box.height())) &
                         cv::Rect(0, 0, image.cols, image.rows);
    return recognize_crop(image(cut).clone(), RecognitionSettings::DEFAULTS);
}

// The numbers of `want` as the recognition read them, the board's grid size given wrong.
std::string numbers_read(const CropRecognition &r, const ForeignDiagram &d, const std::map<GridPoint, QString> &want) {
    if (!r.ok) return "not recognised: " + r.error.toStdString();
    if (r.grid_info.grid_size != QSize(d.columns, d.rows))
        return "grid " + std::to_string(r.grid_info.columns()) + "x" + std::to_string(r.grid_info.rows());
    PointTexts got;
    for (const auto &[p, text] : want)
        if (r.markups.count(p)) got[p] = r.markups.at(p);
    return point_differences(got, want);
}

// Numbers of three digits on the white stones of hairline boards (0.25 point lines, 0.5 point
// edges) of 150 dpi page images, read at the 3.5 pixels a point of the finer render. The digits
// reach the diagonals along which a stone's outline is looked for, and the walk stopped on them:
// the inside and the centre found from it strayed by a few pixels, and the circle read lost an
// outer digit ("147" for 247, "23" for 231, "15" for 115).
TEST(ForeignDiagrams, ThreeDigitNumbersOnWhiteStonesOfHairlinePages) {
    for (const auto &[seed, board] : {std::pair{3800u, 0}, std::pair{3808u, 0}}) {
        const ForeignPage page = generate_foreign_page(seed, ForeignPageKind::FineLines150);
        const ForeignBoard &b = page.boards[size_t(board)];
        std::map<GridPoint, QString> want;
        for (const auto &[p, text] : b.diagram.labels) {
            const auto stone = b.diagram.stones.find(p);
            if (stone != b.diagram.stones.end() && stone->second == u"White Stone" && text.size() == 3) want[p] = text;
        }
        EXPECT_EQ(numbers_read(board_read_as_the_batch(page, b, 3.5), b.diagram, want), "")
            << "seed " << seed << ", board " << board;
    }
}

// A dense late game of 19 x 19 whose numbers run in the 300s, on a 300 dpi page image read at 3
// pixels a point: one "3" reads as "8" ("846" for 346). The board's other numbers, and the colours
// alternating along them, leave one number that the reading can stand for.
TEST(ForeignDiagrams, NumbersOfADenseBoardReadAgainstTheirSequence) {
    const ForeignPage page = generate_foreign_page(3807, ForeignPageKind::Image300);
    const ForeignBoard &b = page.boards[1];
    std::map<GridPoint, QString> want;
    for (const auto &[p, text] : b.diagram.labels)
        if (b.diagram.stones.count(p) && text.size() == 3) want[p] = text;
    EXPECT_EQ(numbers_read(board_read_as_the_batch(page, b, 3.0), b.diagram, want), "");
}

// Letters printed over the lines of empty points, no line erased round them, on page images at
// 150 and 300 dpi: read as the letters once the lines are taken out (they read as nothing).
TEST(ForeignDiagrams, LettersOverTheLinesOfAPageImage) {
    struct OverCase {
        const char *font;
        double dpi, points;
        const char *letters;
    };
    for (const OverCase &c : {OverCase{FOREIGN_SANS, 150, 8, "ABCE"}, OverCase{FOREIGN_SERIF, 150, 8, "ABCE"},
                              OverCase{FOREIGN_SERIF, 300, 7, "GKA"}, OverCase{FOREIGN_SANS, 300, 7, "MNR"}}) {
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = 9;
        d.style.step_x = d.style.step_y = 10;
        d.style.line = 0.5;
        d.style.edge = 1;
        d.style.label_family = QString::fromLatin1(c.font);
        d.style.label_points = c.points;
        d.style.label_erase = -1;
        d.stones = {{{2, 2}, QStringLiteral("Black Stone")},
                    {{8, 8}, QStringLiteral("White Stone")},
                    {{5, 2}, QStringLiteral("White Stone")}};
        const GridPoint places[] = {{3, 4}, {5, 4}, {7, 4}, {4, 6}, {6, 6}};
        for (int i = 0; c.letters[i]; ++i) d.labels[places[i]] = QString(QChar(c.letters[i]));
        EXPECT_EQ(point_differences(labels_on_a_page_image(d, c.dpi), d.labels), "")
            << c.font << " at " << c.dpi << " dpi";
    }
}

// Crosses printed over the lines of empty points on page images, their strokes broken up by the
// lines: read as crosses (they read as nothing).
TEST(ForeignDiagrams, CrossesOverTheLinesOfAPageImage) {
    for (const auto &[dpi, step] : {std::pair{150.0, 11.0}, std::pair{150.0, 12.0}, std::pair{300.0, 10.0}}) {
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = 9;
        d.style.step_x = d.style.step_y = step;
        d.style.line = 0.5;
        d.style.edge = 1;
        d.style.label_family = QString::fromLatin1(FOREIGN_SERIF);
        d.style.label_points = 7;
        d.stones = {{{2, 2}, QStringLiteral("Black Stone")}, {{8, 8}, QStringLiteral("White Stone")}};
        for (const GridPoint &p : {GridPoint{3, 4}, GridPoint{6, 4}, GridPoint{4, 6}}) d.labels[p] = MARK_CROSS_LABEL;
        EXPECT_EQ(point_differences(labels_on_a_page_image(d, dpi), d.labels), "") << dpi << " dpi, step " << step;
    }
}

// A dense 9 x 9 board printed with hairlines (0.25 point lines, 0.5 point edges) on a 150 or 200 dpi
// page image, seen at 2 pixels a point: the outline of a white stone is half a pixel of grey and
// breaks, so the paper inside the white stones of an outer row runs out into the margin and they
// are not found as stones; the row their line lies under was lost (9 x 8 read).
TEST(ForeignDiagrams, HairlineWhiteStonesKeepTheOuterRowTheyCover) {
    // X black, O white; the outer rows and columns crowded.
    const char *rows[] = {"X.X.XOOX.", "XOO.....X", "OXO.X..OX", "O..XX.XOX", "...OX.XOX",
                          "OX.OO..X.", "O..OX.OOX", "OXXX.OXOX", ".OOXXOXOO"};
    for (const bool flipped : {false, true})
        for (const double dpi : {150.0, 200.0}) {
            ForeignDiagram d;
            d.board_size = d.columns = d.rows = 9;
            d.style.step_x = 13.86;
            d.style.step_y = 14.47;
            d.style.line = 0.25;
            d.style.edge = 0.5;
            d.style.margin = 0;
            d.style.stone_radius = 0.52;
            d.style.coordinates_bottom = !flipped;
            d.style.coordinates_top = flipped;
            for (int y = 1; y <= 9; ++y)
                for (int x = 1; x <= 9; ++x) {
                    const char c = rows[flipped ? 9 - y : y - 1][x - 1];
                    if (c != '.')
                        d.stones[{x, y}] = c == 'X' ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
                }
            d.labels[{5, flipped ? 1 : 9}] = QStringLiteral("1");
            d.style.label_family = QString::fromLatin1(FOREIGN_SANS);
            d.style.label_points = 7;
            const cv::Mat page = board_with_caption(d, dpi / 72, 3, QString(), FOREIGN_SANS);
            cv::Mat shown;
            cv::resize(page, shown, cv::Size(), 2 / (dpi / 72), 2 / (dpi / 72), cv::INTER_AREA);
            const std::string name = std::string(flipped ? "top row" : "bottom row") + " at " +
                                     std::to_string(int(dpi));
            const GridInfo g = GridDetector().detect_grid(shown);
            EXPECT_EQ(g.grid_size, QSize(9, 9)) << name;
            EXPECT_EQ(edge_text(g.edges), "lrtb") << name;
        }
}

// A photographed crop of grey paper straightened: the corners the turn uncovered were filled white,
// and beside the right edge's stones the grey paper against the white read as one more column (a
// 12 x 13 corner read as 13 x 13, one column off its place on the board).
TEST(ForeignDiagrams, StraightenedGreyCropsGainNoColumn) {
    for (const double paper : {0.78, 0.9}) {
        ForeignDiagram d;
        d.board_size = 19;
        d.start_x = 8;
        d.start_y = 7;
        d.columns = 12;
        d.rows = 13;
        d.style.step_x = 36;
        d.style.step_y = 37;
        d.style.line = 1;
        d.style.edge = 2;
        d.style.stub = 0.4;
        d.style.margin = 37;
        d.style.stone_radius = 0.48;
        for (int y = 1; y <= 13; ++y)
            if (y % 3) d.stones[{12, y}] = y % 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
        d.stones[{4, 4}] = QStringLiteral("Black Stone");
        cv::Mat grey;
        draw_foreign_diagram(d).convertTo(grey, CV_8UC3, paper);
        // Photographed turned on grey paper, a little blurred, saved as JPEG.
        cv::Mat photo = rotate_image(grey, 1.2, cv::Scalar::all(255 * paper));
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), 0.9);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
        const DeskewResult straight = deskew_scanned_diagram(cv::imdecode(jpeg, cv::IMREAD_COLOR), 3.0, 0.15);
        ASSERT_TRUE(straight.applied) << "paper " << paper;
        const GridInfo g = GridDetector().detect_grid(straight.image);
        EXPECT_EQ(g.grid_size, QSize(12, 13)) << "paper " << paper;
        EXPECT_EQ(edge_text(g.edges), "rb") << "paper " << paper;
    }
}

namespace {

// The board of `d` on a photographed page: painted at 200 dpi on grey paper (`paper` of white),
// lit from one side (darker by `fall` at the other), blurred, saved as JPEG and shown at 2 pixels a
// point, as the editor shows such a page.
cv::Mat photographed_board(const ForeignDiagram &d, double paper, double fall, double blur, double shown = 2) {
    const cv::Mat page = board_with_caption(d, 200.0 / 72, 4, QString(), d.style.label_family);
    cv::Mat lit;
    page.convertTo(lit, CV_32FC3, paper / 255.0);
    for (int y = 0; y < lit.rows; ++y)
        for (int x = 0; x < lit.cols; ++x) lit.at<cv::Vec3f>(y, x) *= float(1 - fall * x / lit.cols);
    cv::GaussianBlur(lit, lit, cv::Size(0, 0), blur);
    cv::Mat photo;
    lit.convertTo(photo, CV_8UC3, 255.0);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, 70});
    photo = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    cv::resize(photo, photo, cv::Size(), shown / (200.0 / 72), shown / (200.0 / 72),
               shown < 200.0 / 72 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return photo;
}

} // namespace

// Numbers on the stones of a photographed page, at the spacing the page is shown with: grey paper
// darker on one side, blur and JPEG left the digits little contrast against the crop's own levels
// and a pixel or two of stroke, and most were read as nothing or as other numbers. Once the light
// is evened, the thin digits of two and three on white stones print lighter than mid grey, and
// those stones read empty.
TEST(ForeignDiagrams, NumbersOnStonesOfAPhotographedPage) {
    struct PhotoCase {
        const char *font;
        double step, paper, fall, blur;
        int first = 3, every = 5; // the numbers, row by row
        double label_points = 0;  // 0: 0.6 of the step
    };
    for (const PhotoCase &c :
         {PhotoCase{FOREIGN_SANS, 11, 0.8, 0.25, 0.9}, PhotoCase{FOREIGN_SERIF, 12, 0.85, 0.2, 1.0},
          PhotoCase{FOREIGN_SANS, 13, 0.78, 0.3, 1.1}, PhotoCase{FOREIGN_SERIF, 14, 0.82, 0.25, 0.9, 18, 41, 6.5},
          PhotoCase{FOREIGN_SERIF, 14, 0.82, 0.25, 1.1, 18, 41, 7.5}}) {
        ForeignDiagram d;
        d.board_size = d.columns = d.rows = 9;
        d.style.step_x = d.style.step_y = c.step;
        d.style.line = 0.5;
        d.style.edge = 1;
        d.style.label_family = QString::fromLatin1(c.font);
        d.style.label_points = c.label_points > 0 ? c.label_points : 0.6 * c.step;
        d.style.stone_radius = 0.48;
        int number = c.first;
        for (int y = 2; y <= 8; y += 2)
            for (int x = 2; x <= 8; x += 3) {
                d.stones[{x, y}] = (x + y) % 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
                d.labels[{x, y}] = QString::number(number);
                number += c.every;
            }
        const cv::Mat image = photographed_board(d, c.paper, c.fall, c.blur);
        const std::string name = std::string(c.font) + ", step " + std::to_string(c.step) + ", blur " +
                                 std::to_string(c.blur) + ", numbers from " + std::to_string(c.first) + " at " +
                                 std::to_string(d.style.label_points) + " pt";
        const GridInfo grid = GridDetector().detect_grid(image);
        ASSERT_EQ(grid.grid_size, QSize(9, 9)) << name;
        StoneRecognizer stones_rec;
        const PointTexts stones = stones_rec.detect_stones(image, grid);
        EXPECT_EQ(point_differences(stones, d.stones), "") << name;
        EXPECT_EQ(
            point_differences(MarkupRecognizer().detect_markups(image, grid, stones, stones_rec.ocr_hints), d.labels),
            "")
            << name;
    }
}

// Every board of a photographed page (turned, in perspective, lit from one side, on grey paper,
// blurred, JPEG) has its own box, as the editor's detector cuts it from the grid regions, and no
// piece of a board has one. Where one side of the page was dim, the page-wide threshold took the
// grey paper round a board for ink, and the board's grid was read with a printed coordinate for a
// line, or a row short; where the hairlines between a dense board's stones faded, its ink fell
// apart into pieces whose boxes overlap, and each piece was read as a board of its own. Where the
// page was seen obliquely, a board's rows still sloped against its columns after the page's turn,
// and the grid read along the axes covered half the board.
TEST(ForeignDiagrams, BoxesOfPhotographedPagesCoverWholeBoards) {
    struct PhotoPage {
        uint32_t seed;
        const char *what;
    };
    for (const PhotoPage &c : {PhotoPage{3801, "a sparse 19x19 seen obliquely, half of it read"},
                               PhotoPage{3803, "a 9x9 read with a column too many, another in pieces"},
                               PhotoPage{3805, "a 9x9 read a row short"}, PhotoPage{3808, "a dense 9x9 in pieces"},
                               PhotoPage{3810, "a dense 13x13 in pieces"},
                               PhotoPage{3811, "coordinates read as a line, a dense 13x13 in pieces"}}) {
        // The photograph's noise comes from OpenCV's own generator: set, so that the page is the
        // same whatever ran before in the process.
        cv::theRNG() = cv::RNG(c.seed);
        const ForeignPage page = generate_foreign_page(c.seed, ForeignPageKind::Photographed);
        const cv::Mat image = render_foreign_page(page, 2);
        const std::vector<QRectF> boxes = reconcile_grid_regions({}, detect_grid_regions(image), image);
        std::string found;
        for (const QRectF &r : boxes)
            found += " " + std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " +
                     std::to_string(int(r.width())) + "x" + std::to_string(int(r.height()));
        EXPECT_EQ(boxes.size(), page.boards.size()) << "seed " << c.seed << " (" << c.what << "): boxes" << found;
        for (size_t b = 0; b < page.boards.size(); ++b) {
            const ForeignDiagram &d = page.boards[b].diagram;
            const double hx = d.style.step_x / 2, hy = d.style.step_y / 2;
            const QRectF truth = foreign_page_box(page, page.boards[b].grid_box.adjusted(-hx, -hy, hx, hy), 2);
            const bool covered = std::any_of(boxes.begin(), boxes.end(),
                                             [&](const QRectF &r) { return box_iou(r, truth) >= 0.85; });
            EXPECT_TRUE(covered) << "seed " << c.seed << " (" << c.what << "), board " << b + 1 << ": " << d.columns
                                 << "x" << d.rows << " at " << int(truth.x()) << "," << int(truth.y()) << " "
                                 << int(truth.width()) << "x" << int(truth.height()) << "; boxes" << found;
        }
    }
}

// Dense boards of a photographed page, shown at 2 and at 3.5 pixels a point: beside black stones
// the local threshold's mean is dark, and the faint hairline outline of a white stone was lost,
// so the stone read as an empty point.
TEST(ForeignDiagrams, WhiteStonesBesideBlackOnesOfAPhotographedPage) {
    for (const uint32_t seed : {1u, 2u, 6u, 8u}) {
        cv::RNG rng(seed);
        ForeignDiagram d = late_game_diagram(rng, 13, 0.7);
        d.labels.clear();
        d.style.step_x = d.style.step_y = 12;
        d.style.line = 0.25;
        d.style.edge = 0.5;
        d.style.stone_radius = 0.48;
        d.style.coordinates_left = d.style.coordinates_right = false;
        d.style.coordinates_top = d.style.coordinates_bottom = false;
        for (const double shown : {2.0, 3.5}) {
            const cv::Mat image = photographed_board(d, 0.82, 0.2, 1.0, shown);
            const GridInfo grid = GridDetector().detect_grid(image);
            const std::string name = "seed " + std::to_string(seed) + " at " + std::to_string(shown) + " px/pt";
            ASSERT_EQ(grid.grid_size, QSize(d.columns, d.rows)) << name;
            EXPECT_EQ(point_differences(StoneRecognizer().detect_stones(image, grid), d.stones), "") << name;
        }
    }
}

namespace {

// A scan-like page of the generator, the same whatever ran before in the process (its noise comes
// from OpenCV's own generator).
ForeignPage scanned_page(uint32_t seed) {
    cv::theRNG() = cv::RNG(seed);
    return generate_foreign_page(seed, ForeignPageKind::ScanLike);
}

} // namespace

// Crowded boards of turned scans: rows of touching stones are solid bands that a line segment
// crosses at any small angle, and the few lines between the stones are short. Their turn was
// measured half way to the axis or near it (0.47, -0.43 and -0.03 degrees on pages turned by
// 1.03, -1.28 and -0.69). A board of few stones keeps its turn as its long lines give it.
TEST(ForeignDiagrams, TurnOfCrowdedBoardsOfAScan) {
    struct Case {
        uint32_t seed;
        size_t board;
        const char *what;
    };
    for (const Case &c : {Case{3800, 1, "16x18, 231 stones"}, Case{3803, 1, "19x19, 242 stones"},
                          Case{3808, 1, "6x15 side, 26 stones"}, Case{3801, 0, "19x19, 5 stones"}}) {
        const ForeignPage page = scanned_page(c.seed);
        const SkewEstimate e = estimate_grid_skew_angle(foreign_board_crop(page, c.board, 2), 3.0);
        EXPECT_NEAR(e.angle, page.skew_degrees, 0.15) << "seed " << c.seed << ", " << c.what;
        EXPECT_GE(e.confidence, 0.12) << "seed " << c.seed << ", " << c.what;
    }
}

// The grid of a crowded board straightened by about its turn: the outlines of its stones leave a
// band every few pixels across the profiles, and a lattice a little narrower than the board's took
// them for its far lines (15 of 16 columns, at turns a tenth of a degree off the page's).
TEST(ForeignDiagrams, GridsOfStraightenedCrowdedBoards) {
    struct Case {
        uint32_t seed;
        size_t board;
    };
    for (const Case &c : {Case{3800, 1}, Case{3803, 1}, Case{3810, 1}}) {
        const ForeignPage page = scanned_page(c.seed);
        const ForeignDiagram &d = page.boards[c.board].diagram;
        for (const double scale : {2.0, 3.5}) {
            const cv::Mat crop = foreign_board_crop(page, c.board, scale);
            for (int tenths = -2; tenths <= 2; ++tenths) {
                const double turn = page.skew_degrees + tenths / 10.0;
                const GridInfo g = GridDetector().detect_grid(deskew_scanned_diagram(crop, 3, 0.1, turn).image);
                EXPECT_EQ(g.grid_size, QSize(d.columns, d.rows))
                    << "seed " << c.seed << " at " << scale << " px/pt, straightened by " << turn;
            }
        }
    }
}

// The regions of crowded boards on page images: so many stones that the bands their outlines
// leave across the line profiles lie closer together than any two lines. No lattice was fitted
// to them on the board as it stands (on a 300 dpi page, where the board's measured turn of half
// a degree had hidden that, read 16 x 17), or one a little too narrow after straightening. Chains
// of their stones pass for fanned lines too: a square 13 x 13 bent by that read 14 x 14.
TEST(ForeignDiagrams, RegionsOfCrowdedBoardsHaveTheirLines) {
    struct Case {
        uint32_t seed;
        ForeignPageKind kind;
    };
    for (const Case &c : {Case{3800, ForeignPageKind::Image300}, Case{3810, ForeignPageKind::Image300},
                          Case{3800, ForeignPageKind::ScanLike}, Case{3803, ForeignPageKind::ScanLike},
                          Case{3810, ForeignPageKind::ScanLike}}) {
        const ForeignPage page = c.kind == ForeignPageKind::ScanLike ? scanned_page(c.seed)
                                                                     : generate_foreign_page(c.seed, c.kind);
        const std::vector<GridRegion> regions = detect_grid_regions(render_foreign_page(page, 2));
        for (size_t b = 0; b < page.boards.size(); ++b) {
            const ForeignDiagram &d = page.boards[b].diagram;
            const QRectF truth = foreign_page_box(page, page.boards[b].grid_box, 2);
            const auto region = std::find_if(regions.begin(), regions.end(),
                                             [&](const GridRegion &r) { return box_iou(r.box, truth) >= 0.7; });
            const std::string name = qPrintable(foreign_page_kind_name(c.kind) +
                                                QStringLiteral(" seed %1, board %2").arg(c.seed).arg(b + 1));
            ASSERT_NE(region, regions.end()) << name;
            EXPECT_EQ(QSize(region->columns, region->rows), QSize(d.columns, d.rows)) << name;
        }
    }
}

// A corner of a 19 x 19 board at 150 or 200 dpi, cut on two sides without stubs, its edges drawn as
// thin as its lines or as hairlines on a photographed page, where an edge and an inner line look
// the same: the cut sides read as edges and the corner was placed as a board of as many lines as
// it shows. The row numbers and column letters printed beside it name the lines it runs between,
// whether or not the marks are read.
TEST(ForeignDiagrams, PrintedCoordinatesTellACutSideFromAnEdge) {
    struct Case {
        const char *name;
        int start_x, start_y;
        bool left, top; // where the row numbers and the column letters stand
        const char *edges;
    };
    const Case cases[] = {
        {"bottom-left corner, numbers left, letters below", 1, 9, true, false, "lb"},
        {"top-right corner, numbers right, letters above", 10, 1, false, true, "rt"},
    };
    struct Print {
        double dpi, edge; // dpi 0: a photographed page, shown at 2 pixels a point
    };
    for (const Case &c : cases)
        for (const auto &[dpi, edge] : {Print{150, 0.25}, Print{200, 0.25}, Print{150, 0.5}, Print{0, 0.5}}) {
            ForeignDiagram d;
            d.board_size = 19;
            d.start_x = c.start_x;
            d.start_y = c.start_y;
            d.columns = 10;
            d.rows = 11;
            d.style.step_x = d.style.step_y = 10;
            d.style.line = 0.25;
            d.style.edge = edge;
            d.style.coordinates_left = c.left;
            d.style.coordinates_right = !c.left;
            d.style.coordinates_top = c.top;
            d.style.coordinates_bottom = !c.top;
            d.style.label_family = QString::fromLatin1(FOREIGN_SANS);
            for (const GridPoint p : {GridPoint{2, 3}, GridPoint{5, 2}, GridPoint{8, 9}, GridPoint{3, 7}})
                d.stones[p] = QStringLiteral("Black Stone");
            for (const GridPoint p : {GridPoint{3, 3}, GridPoint{6, 8}, GridPoint{9, 5}})
                d.stones[p] = QStringLiteral("White Stone");
            const cv::Mat image = dpi > 0 ? board_with_caption(d, dpi / 72, 4, QString(), FOREIGN_SANS)
                                          : photographed_board(d, 0.8, 0.2, 0.8);
            const std::string name = std::string(c.name) +
                                     (dpi > 0 ? " at " + std::to_string(int(dpi)) : ", photographed") + ", edge " +
                                     std::to_string(edge);
            // The coordinates are read when the marks are not (stones only) as well.
            for (const QVariantMap &settings : {QVariantMap{}, QVariantMap{{"content_type", "stones_only"}}}) {
                const std::string read = name + (settings.isEmpty() ? "" : ", stones only");
                const CropRecognition r = recognize_crop(image, settings);
                ASSERT_TRUE(r.ok) << read << ": " << r.error.toStdString();
                ASSERT_EQ(r.grid_info.grid_size, QSize(10, 11)) << read;
                EXPECT_EQ(edge_text(r.grid_info.edges), c.edges) << read;
                const auto mapper = book_board_mapper(r.grid_info, {});
                ASSERT_TRUE(mapper) << read;
                EXPECT_EQ(mapper->map_to_board(1, 1), QPoint(c.start_x, c.start_y)) << read;
                EXPECT_EQ(mapper->guessed.toStdString(), "") << read;
            }
        }
}

// Labels that do not fit the lines (a number misread, a caption's letters) or that are missing leave
// the edges as the lines show them; labels that fit set them, counted from either end.
TEST(ForeignDiagrams, PrintedCoordinatesDecideOnlyWhereTheyFitTheLines) {
    const GridEdges all{true, true, true, true}, none{false, false, false, false};
    struct Case {
        const char *name;
        GridEdges before;
        PrintedCoordinates labels;
        int columns, rows;
        const char *edges;
    };
    const Case cases[] = {
        {"rows 11 to 1 from the bottom", all, {11, 1, {}, {}}, 10, 11, "lrb"},
        {"rows 19 to 9", none, {19, 9, {}, {}}, 10, 11, "t"},
        {"rows counted down from the top", all, {1, 11, {}, {}}, 10, 11, "lrt"},
        {"rows of a whole 9 x 9, its top as the lines show", none, {9, 1, {}, {}}, 10, 9, "b"},
        {"a row number misread", all, {17, 1, {}, {}}, 10, 11, "lrtb"},
        {"only one row number read", all, {{}, 1, {}, {}}, 10, 11, "lrtb"},
        {"columns A to K, I skipped", all, {{}, {}, u'A', u'K'}, 10, 11, "ltb"},
        {"columns K to T", none, {{}, {}, u'K', u'T'}, 10, 11, "r"},
        {"columns A to J read as 10 lines, I counted", all, {{}, {}, u'A', u'J'}, 10, 11, "lrtb"},
        {"column letters reversed", none, {{}, {}, u'K', u'A'}, 10, 11, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(edge_text(edges_by_coordinates(c.before, c.labels, c.columns, c.rows)), c.edges) << c.name;
}

namespace {

// A crop of a page as the editor reads it, read with `settings` (none read when it is missing).
CropRecognition read_page_crop(const char *name, const QVariantMap &settings) {
    const cv::Mat image = cv::imread(std::string(EKLO_PAGE_FIXTURES "/") + name, cv::IMREAD_COLOR);
    if (image.empty()) {
        CropRecognition missing;
        missing.error = QStringLiteral("no crop %1").arg(QString::fromLatin1(name));
        return missing;
    }
    return recognize_crop(image, settings);
}

} // namespace

// A common face's numbers read best whole. Read glyph by glyph, as a condensed face's are, 333 on
// a black stone of a scan-like page read 373 and 341 read 321, and the board was refused for the
// 321 it already had. (A crop of the page generator's scan-like page as the editor reads it.)
TEST(ForeignDiagrams, NumbersOfACommonFaceAreReadWhole) {
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    settings.insert("diagram_type", "scanned");
    const CropRecognition r = read_page_crop("scan_like_numbers.png", settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const std::pair<GridPoint, const char *> numbers[] = {
        {{2, 3}, "333"}, {{3, 3}, "327"}, {{4, 5}, "341"}, {{9, 6}, "321"}, {{11, 6}, "345"}};
    for (const auto &[p, number] : numbers) {
        const auto read = r.markups.find(p);
        EXPECT_EQ(read == r.markups.end() ? QString() : read->second, QString::fromLatin1(number))
            << "at (" << p.x << "," << p.y << ")";
    }
}

// A letter on a patch of board is no mark for the sum of its counters: a thin "B" at 150 dpi holds
// two, and together they filled as much of it as a square's inside fills a square ("B" read SQ).
// (A crop of the page generator's 150 dpi page with fine lines, as the editor reads it.)
TEST(ForeignDiagrams, ALetterWithTwoCountersIsNoSquare) {
    const CropRecognition r = read_page_crop("fine_lines_letters.png", RecognitionSettings::DEFAULTS);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    std::string labels;
    for (const auto &[p, text] : r.markups)
        if (!text.isEmpty() && !text.front().isDigit())
            labels += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")=" + text.toStdString() + " ";
    EXPECT_EQ(labels, "(2,12)=C (3,11)=A (8,8)=B (9,2)=D (13,11)=cross ");
}

// Points whose outline is too weak to tell a white stone from an empty point: a square on an empty
// point of a photographed corner, its body band inked, met the outline's rays along four directions
// and far from round; a letter C on an empty point of a dense 200 dpi page of fine lines closed
// the ring barely, met beyond 0.36 of the spacing along two directions. Each read as a white stone
// that is not there, and the board was written as OK. Such a point is doubtful, kept as read, and
// nothing else is. (Crops of the page generator's pages, as the editor reads them.)
TEST(ForeignDiagrams, MarginalPointsOfPagesAreDoubtful) {
    struct Case {
        const char *crop;
        std::set<GridPoint> doubtful;
    };
    const Case cases[] = {
        {"photographed_corner_square.png", {{4, 4}}},
        {"fine_lines_200dpi_letter_on_empty_point.png", {{2, 12}}},
        {"fine_lines_letters.png", {}},
        {"scan_like_numbers.png", {}},
    };
    for (const Case &c : cases) {
        const CropRecognition r = read_page_crop(c.crop, RecognitionSettings::DEFAULTS);
        ASSERT_TRUE(r.ok) << c.crop << ": " << r.error.toStdString();
        EXPECT_EQ(r.doubtful_points, c.doubtful) << c.crop;
        for (const GridPoint &p : c.doubtful) EXPECT_EQ(r.stones.count(p), 1u) << c.crop << ": what was read is kept";
    }
}
