// The classic chain (grid, stones, marks and labels) over diagrams drawn by the board renderer.
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/foreign_diagrams.h"
#include "eklo_recognition/testing/page_generator.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace eklo::recognition;
using eklo::recognition::test_pages::DrawnDiagram;
using eklo::recognition::test_pages::random_diagram;
using eklo::recognition::test_pages::render_diagram;

namespace {

// The points where two maps differ, as "(x,y) got/want" lines.
std::string differences(const PointTexts &got, const PointTexts &want) {
    // Both maps are merged by point, so a point held by one of them still gets an entry, with a
    // null QString for the other side. "26" read for "260" at column 3, row 2 gives "(3,2) 26/260;
    // ", and equal maps give "", which the tests compare with. Qt takes null and empty strings as
    // equal, so an entry with an empty text is not told from a missing one.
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

// The part shown starts at board column sx and row sy, counted from 1, and ends at sx + cols - 1
// and sy + rows - 1. On a 19 board 11, 13, 9, 7 ends at column 19 and row 19, so its right and
// bottom sides are board edges, while 5, 6, 8, 7 ends at column 12 and row 12 and touches no edge.
// `cell` is the line spacing in pixels.
struct Case {
    const char *name;
    int size, sx, sy, cols, rows;
    double cell;
    const char *font;
    double line;
};

class ClassicChain : public ::testing::TestWithParam<Case> {};

TEST_P(ClassicChain, FindsGridStonesAndLabels) {
    const Case c = GetParam();
    // The seed follows from the case, so a rerun asks for the same diagram: full19 gives 17 + 19 *
    // 31 + 1 = 607. A change to cols or sx also changes the stones and labels tested.
    DrawnDiagram spec = random_diagram(17u + static_cast<uint32_t>(c.cols * 31 + c.sx), c.size, c.sx, c.sy, c.cols,
                                       c.rows, 0.35);
    spec.style.font_family = QString::fromLatin1(c.font);
    spec.style.line_width = c.line;
    const auto drawn = render_diagram(spec, c.cell);
    const GridInfo grid = GridDetector().detect_grid(drawn.image);
    // Fatal, because the checks below take front() and back() of the lines, and the later stages
    // place their results by this grid.
    ASSERT_EQ(grid.grid_size, drawn.truth.grid_size) << c.name;
    EXPECT_EQ(grid.edges, drawn.truth.edges) << c.name;
    // One line of each direction is enough to pin the position once the size is right: 1.5 pixels
    // is far below the 26 to 40 of a step, so a grid shifted by one line fails.
    EXPECT_NEAR(grid.v_lines.front(), drawn.truth.grid_box.left(), 1.5);
    EXPECT_NEAR(grid.h_lines.back(), drawn.truth.grid_box.bottom(), 1.5);

    StoneRecognizer stones_rec;
    // Stones come before marks: detect_markups takes both the stones found and the hints held by
    // this same recogniser.
    const PointTexts stones = stones_rec.detect_stones(drawn.image, grid);
    EXPECT_EQ(differences(stones, drawn.truth.stones), "") << c.name;
    MarkupRecognizer markups_rec;
    const PointTexts labels = markups_rec.detect_markups(drawn.image, grid, stones, stones_rec.ocr_hints);
    // Shape and text reading may miss a label or two of a diagram; the accuracy over many pages is
    // the benchmark's. Numbers on stones must all be read.
    int wrong = 0;
    // A label misread at its own point counts once. A label found one point off counts twice, here
    // as missing and in the loop below as extra.
    for (const auto &[p, want] : drawn.truth.labels) {
        const auto got = labels.find(p);
        const bool number = want.front().isDigit();
        if (got == labels.end() || got->second != want) {
            ++wrong;
            // A wrong label that starts with a digit and has three or more characters, such as
            // "104", fails the test by itself. A wrong "42" or "A" just adds to the count, which
            // may reach 2.
            EXPECT_FALSE(number && want.size() > 2) << c.name << " " << differences(labels, drawn.truth.labels);
        }
    }
    for (const auto &[p, got] : labels) wrong += !drawn.truth.labels.count(p);
    EXPECT_LE(wrong, 2) << c.name << " " << differences(labels, drawn.truth.labels);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Diagrams, ClassicChain,
                         ::testing::Values(Case{"full19", 19, 1, 1, 19, 19, 26, "DejaVu Sans", 1},
                                           Case{"full9", 9, 1, 1, 9, 9, 40, "DejaVu Serif", 1.4},
                                           Case{"corner_top_left", 19, 1, 1, 9, 7, 34, "DejaVu Sans", 1},
                                           Case{"corner_bottom_right", 19, 11, 13, 9, 7, 30, "DejaVu Sans Mono", 0.8},
                                           Case{"side_top", 19, 4, 1, 12, 6, 32, "DejaVu Serif", 1},
                                           Case{"centre", 19, 5, 6, 8, 7, 36, "DejaVu Sans", 1.2}),
                         [](const auto &info) { return std::string(info.param.name); });

// A small turn, blur, noise and JPEG blocks of a scanned page, then the turn taken out again as
// the page modules do.
cv::Mat scanned(const cv::Mat &crop) {
    cv::Mat out;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(crop.cols / 2.0f, crop.rows / 2.0f), 1.2, 1.0);
    // The canvas keeps its size, so the corners of the crop may be turned out of it; the wedges
    // left bare are filled with white, like paper.
    cv::warpAffine(crop, out, turn, crop.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    cv::GaussianBlur(out, out, cv::Size(0, 0), 1.1);
    // Signed 16 bits hold the negative half of the noise and sums beyond 255. 250 with noise 10
    // becomes 260 and is cut to 255 by the conversion back to 8 bits, where 8-bit noise would have
    // lost its negative values.
    cv::Mat noise(out.size(), CV_16SC3), wide;
    cv::randn(noise, 0, 8);
    out.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(out, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
    // The deskewed image need not line up with the drawn one pixel for pixel, since the caller
    // compares grid size and board points, not positions in the image.
    return deskew_scanned_diagram(cv::imdecode(jpeg, cv::IMREAD_COLOR)).image;
}

// Marks and numbers that the shape tests and the stone insides once got wrong, each exactly.
TEST(ClassicChainMarks, SmallSquaresStarPointTrianglesEdgeNumbersAndBareStonesOfAScan) {
    struct MarkCase {
        const char *name;
        double cell;
        bool scan;
        std::map<GridPoint, QString> stones, labels;
        // These stay last so that a case can leave them out and take the defaults, as the star
        // point and scan cases do.
        double outline = 1, border = 1.5;
    };
    const QString B = QStringLiteral("Black Stone"), W = QStringLiteral("White Stone");
    for (const MarkCase &c : {
             MarkCase{"small squares",
                      27,
                      false,
                      {},
                      {{{3, 3}, "square"}, {{6, 2}, "square"}, {{2, 7}, "square"}},
                      0.8,
                      2.0},
             MarkCase{"a triangle on a star point", 31, false, {}, {{{4, 4}, "triangle"}, {{7, 3}, "triangle"}}},
             MarkCase{"three digits on white stones of the edge",
                      24.5,
                      false,
                      {{{1, 4}, W}, {{1, 6}, W}, {{3, 2}, W}},
                      {{{1, 4}, "260"}, {{1, 6}, "258"}, {{3, 2}, "257"}},
                      0.8,
                      2.0},
             MarkCase{"bare stones of a scan",
                      41,
                      true,
                      {{{1, 3}, B}, {{1, 6}, B}, {{4, 5}, B}, {{5, 7}, B}, {{7, 2}, B}, {{3, 5}, W}},
                      {}},
         }) {
        SCOPED_TRACE(c.name);
        DrawnDiagram spec;
        spec.columns = 9;
        spec.rows = 9;
        spec.stones = c.stones;
        // Stones of both colours set the recogniser's levels.
        spec.stones[{9, 9}] = B;
        // The two added stones also go into the drawn truth, so they must be found like the
        // others. They sit in the bottom row, on points that no case uses.
        spec.stones[{8, 9}] = W;
        spec.labels = c.labels;
        spec.style.line_width = 0.8;
        spec.style.outline_width = c.outline;
        spec.style.border = c.border;
        const auto drawn = render_diagram(spec, c.cell);
        const cv::Mat image = c.scan ? scanned(drawn.image) : drawn.image;
        const GridInfo grid = GridDetector().detect_grid(image);
        ASSERT_EQ(grid.grid_size, QSize(9, 9));
        StoneRecognizer stones_rec;
        const PointTexts stones = stones_rec.detect_stones(image, grid);
        ASSERT_EQ(differences(stones, drawn.truth.stones), "");
        MarkupRecognizer markups_rec;
        // No miss is allowed here, and an invented mark fails too: the scan case has no labels, so
        // anything read on its bare stones shows up as a difference.
        EXPECT_EQ(
            differences(markups_rec.detect_markups(image, grid, stones, stones_rec.ocr_hints), drawn.truth.labels), "");
    }
}

TEST(ClassicChainInput, NoGridGivesTheEmptyResult) {
    const cv::Mat blank(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat black(200, 200, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Mat text = blank.clone();
    cv::putText(text, "Black to play", {10, 100}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(0, 0, 0), 2);
    // An image without pixels, a single pixel, plain white, plain black, and lettering whose
    // strokes are no grid. The stages after the grid must also accept the empty grid they are
    // handed.
    for (const cv::Mat &m : {cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)), blank, black, text}) {
        const GridInfo g = GridDetector().detect_grid(m);
        EXPECT_TRUE(g.empty());
        StoneRecognizer s;
        EXPECT_TRUE(s.detect_stones(m, g).empty());
        MarkupRecognizer r;
        EXPECT_TRUE(r.detect_markups(m, g, {}).empty());
    }
}

TEST(ClassicChainInput, ExpectedGridCutsTheCropPaddingAndStonesOnlyReadsNoLabels) {
    DrawnDiagram spec = random_diagram(5, 19, 1, 1, 10, 8, 0.3);
    const auto drawn = render_diagram(spec, 30);
    // The caller asks for fewer lines than are shown: the cut sides give way, the board edges stay.
    const GridInfo g = GridDetector(std::nullopt, {{"expected_grid_size", "8x6"}}).detect_grid(drawn.image);
    ASSERT_EQ(g.grid_size, QSize(8, 6));
    EXPECT_NEAR(g.v_lines.front(), drawn.truth.grid_box.left(), 1.5);
    EXPECT_NEAR(g.h_lines.front(), drawn.truth.grid_box.top(), 1.5);
    MarkupRecognizer r({{"content_type", "stones_only"}});
    EXPECT_TRUE(r.detect_markups(drawn.image, g, {}).empty());
}

TEST(ClassicChainInput, VectorGridHintIsUsedAsGiven) {
    const cv::Mat blank(100, 100, CV_8UC3, cv::Scalar(255, 255, 255));
    const QVariantMap hint{{"columns", QVariantList{10, 30, 50}}, {"rows", QVariantList{20, 40}}};
    // The image is blank, so the three columns and two rows can come from nowhere but the hint.
    const GridInfo g = GridDetector(std::nullopt, {{"_pdf_vector_grid", hint}}).detect_grid(blank);
    EXPECT_EQ(g.grid_size, QSize(3, 2));
    EXPECT_EQ(g.method, "pdf_vector");
    EXPECT_EQ(GridInfo::from_json(g.to_json()).v_lines, g.v_lines);
}

TEST(StoneDiameter, MeasuredFromBlackStones) {
    // A white number on a black stone is no edge of the stone: numbered stones measure as plain ones.
    for (const bool numbered : {false, true}) {
        // Both rounds use seed 9 and differ just in the `numbered` argument, and both are held to
        // the same expected width.
        DrawnDiagram spec = random_diagram(9, 19, 1, 1, 9, 9, 0.4, numbered, false);
        const auto drawn = render_diagram(spec, 40);
        const GridInfo g = GridDetector().detect_grid(drawn.image);
        StoneRecognizer s;
        // Called for the diameter it leaves in the recogniser; the stones returned are not needed.
        s.detect_stones(drawn.image, g);
        ASSERT_TRUE(s.last_measured_diameter.has_value()) << numbered;
        // The renderer draws stones of cell/2 − 2 pixels radius, plus the outline.
        EXPECT_NEAR(*s.last_measured_diameter, 40 - 4 + 40 / 30.0, 3) << (numbered ? "numbered" : "plain");
    }
    // Moves 3 to 8 of a game as another typesetter prints them, every stone numbered: its black
    // stones are 0.94 of the 40 px spacing wide.
    eklo::recognition::test_pages::ForeignDiagram game;
    game.columns = game.rows = 9;
    game.style.step_x = game.style.step_y = 40;
    for (const auto &[point, number] : std::vector<std::pair<GridPoint, int>>{
             {{3, 3}, 3}, {{6, 3}, 4}, {{3, 6}, 5}, {{6, 6}, 6}, {{4, 8}, 7}, {{8, 4}, 8}}) {
        // Odd moves are Black's: 3, 5 and 7 are black, 4, 6 and 8 white.
        game.stones[point] = number % 2 ? "Black Stone" : "White Stone";
        game.labels[point] = QString::number(number);
    }
    const cv::Mat printed = eklo::recognition::test_pages::draw_foreign_diagram(game);
    const GridInfo g = GridDetector().detect_grid(printed);
    StoneRecognizer s;
    s.detect_stones(printed, g);
    ASSERT_TRUE(s.last_measured_diameter.has_value());
    EXPECT_NEAR(*s.last_measured_diameter, 0.94 * 40, 3);
}

} // namespace

namespace {

// SGF letters count from a = 1, column first and then row from the top, so "gc" is column 7, row
// 3. The triangle lies on a black stone, the square on a white one, and the letters A and B on
// empty points.
TEST(SgfDiagrams, SetUpAndMarksOfAnSgfAreReadBack) {
    const DrawnDiagram spec = eklo::recognition::test_pages::diagram_from_sgf(
        "(;GM[1]SZ[9]AB[cc][dd][gc]AW[ee][fc][cg]TR[cc]SQ[ee]LB[gg:A][bh:B])");
    // Three black and three white stones. Checked before drawing, so that a fault in reading the
    // record is not taken for one in recognition.
    ASSERT_EQ(spec.stones.size(), 6u);
    const auto drawn = render_diagram(spec, 36);
    const GridInfo grid = GridDetector().detect_grid(drawn.image);
    ASSERT_EQ(grid.grid_size, QSize(9, 9));
    StoneRecognizer stones_rec;
    const PointTexts stones = stones_rec.detect_stones(drawn.image, grid);
    EXPECT_EQ(differences(stones, drawn.truth.stones), "");
    MarkupRecognizer markups_rec;
    EXPECT_EQ(differences(markups_rec.detect_markups(drawn.image, grid, stones), drawn.truth.labels), "");
}

} // namespace
