// The PDF's exact stones and text on a crop's points, over the recognisers' readings.
#include "eklo_recognition/pdf_point_hints.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/page_generator.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace eklo::recognition;

namespace {

constexpr double ORIGIN = 12, CELL = 30;

// A perfectly even grid, lines at 12, 42 and so on up to 252, so that any distance from a point in
// the cases below comes from the hint alone.
GridInfo nine_by_nine() {
    GridInfo g;
    g.grid_size = QSize(9, 9);
    for (int i = 0; i < 9; ++i) {
        g.v_lines.push_back(ORIGIN + CELL * i);
        g.h_lines.push_back(ORIGIN + CELL * i);
    }
    g.cell_size = CELL;
    return g;
}

// Looks up without inserting, and a point that is missing reads as an empty string, so a failed
// expectation shows a plain difference.
QString text_at(const PointTexts &points, const GridPoint &p) {
    const auto it = points.find(p);
    return it == points.end() ? QString() : it->second;
}

// Lines count from 1, as grid points do: at(3) is 12 + 30 × 2 = 72.
double at(int line) { return ORIGIN + CELL * (line - 1); }

// Takes a centre and a size but stores corners in the order left, top, right, bottom. The default
// 12 by 10 fits well within a cell of 30.
QVariantMap glyph(const QString &text, double cx, double cy, double w = 12, double h = 10) {
    return {{"text", text}, {"box", QVariantList{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}}};
}

QVariantMap circle(double cx, double cy, double radius, const char *color) {
    return {{"center", QVariantList{cx, cy}}, {"radius", radius}, {"color", color}};
}

struct GlyphCase {
    const char *name;
    QVariantList hints;
    PointTexts want; // starting from {(3,3): "63"}, the recogniser's misreading
};

class GlyphHints : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphHints, SetTheLabelsOfThePointsTheySitOn) {
    const GlyphCase &c = GetParam();
    // Starting from a wrong label makes both outcomes visible: an accepted hint replaces "63", a
    // refused one leaves it standing.
    PointTexts labels{{{3, 3}, "63"}};
    apply_glyph_hints(labels, nine_by_nine(), {{"_pdf_glyph_hints", c.hints}});
    EXPECT_EQ(labels, c.want) << c.name;
}

// With a cell of 30, an offset of 7.5 on both axes still belongs to the point, while 13.5 towards
// the next one does not. A width of 45 is refused for two and three digits alike, but 35.4 passes
// for three. Equal texts on a point count as one; different texts cancel each other and the
// reading stays. Text that is no label, lies outside the grid or has an incomplete box changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphHints,
    ::testing::Values(
        GlyphCase{"centred number", {glyph("68", at(3), at(3))}, {{{3, 3}, "68"}}},
        GlyphCase{"a quarter step off", {glyph("68", at(3) + 0.25 * CELL, at(3) - 0.25 * CELL)}, {{{3, 3}, "68"}}},
        GlyphCase{"between two points", {glyph("68", at(3) + 0.45 * CELL, at(3))}, {{{3, 3}, "63"}}},
        GlyphCase{"letter on an empty point", {glyph("a", at(7), at(2), 8)}, {{{3, 3}, "63"}, {{7, 2}, "a"}}},
        GlyphCase{"the same text twice", {glyph("68", at(3), at(3)), glyph("68", at(3) + 1, at(3))}, {{{3, 3}, "68"}}},
        GlyphCase{"two texts on one point", {glyph("68", at(3), at(3)), glyph("69", at(3), at(3))}, {{{3, 3}, "63"}}},
        GlyphCase{"a word of the caption", {glyph("Diagram", at(3), at(3))}, {{{3, 3}, "63"}}},
        GlyphCase{"four digits", {glyph("1068", at(3), at(3))}, {{{3, 3}, "63"}}},
        GlyphCase{"wider than a point", {glyph("68", at(3), at(3), 1.5 * CELL)}, {{{3, 3}, "63"}}},
        GlyphCase{"three digits wider than a point", {glyph("168", at(3), at(3), 1.18 * CELL)}, {{{3, 3}, "168"}}},
        GlyphCase{"three digits too wide for a number", {glyph("168", at(3), at(3), 1.5 * CELL)}, {{{3, 3}, "63"}}},
        GlyphCase{"outside the grid", {glyph("5", at(9) + CELL, at(3))}, {{{3, 3}, "63"}}},
        GlyphCase{
            "a box without corners", {QVariantMap{{"text", "68"}, {"box", QVariantList{at(3)}}}}, {{{3, 3}, "63"}}}));

// The points whose label the page's text gives, the reading it confirms among them: a reading the
// text confirms is no weak one any more. A point two texts dispute is not given.
TEST(GlyphHintsGiven, ThePointsTheTextGivesOrConfirms) {
    // The reading at (3,3) is already right, and the one at (5,5) agrees with one of the two texts
    // that will dispute that point.
    PointTexts labels{{{3, 3}, "68"}, {{5, 5}, "7"}};
    const std::set<GridPoint> given = apply_glyph_hints(
        labels, nine_by_nine(),
        {{"_pdf_glyph_hints", QVariantList{glyph("68", at(3), at(3)), glyph("a", at(7), at(2), 8),
                                           glyph("7", at(5), at(5)), glyph("9", at(5), at(5))}}});
    // (3,3) is returned although its label does not change, and (7,2) because it is new. (5,5) is
    // left out even though the "7" there matches the reading.
    EXPECT_EQ(given, (std::set<GridPoint>{{3, 3}, {7, 2}}));
}

struct StoneCase {
    const char *name;
    QVariantList circles;
    PointTexts want; // starting from {(3,3): white}, the recogniser's reading
};

class VectorStones : public ::testing::TestWithParam<StoneCase> {};

TEST_P(VectorStones, GiveTheColourOfThePointsTheySitOn) {
    const StoneCase &c = GetParam();
    // The white reading lets a black circle show that the drawing overrides the recogniser, and
    // lets a refused circle show that the reading survives.
    PointTexts stones{{{3, 3}, WHITE_TEXT}};
    apply_vector_stones(stones, nine_by_nine(), {{"_pdf_vector_stones", c.circles}});
    EXPECT_EQ(stones, c.want) << c.name;
}

// Size and place both decide. Radii of 14 and 15 are about half the cell of 30 and make stones; a
// radius of 3 is a tenth of it and makes none. An offset of 2 is accepted, while 15 lies exactly
// midway between two points and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorStones,
    ::testing::Values(
        StoneCase{"black over a white reading", {circle(at(3), at(3), 14, "black")}, {{{3, 3}, BLACK_TEXT}}},
        StoneCase{"white on an empty point",
                  {circle(at(5) + 2, at(6) - 2, 15, "white")},
                  {{{3, 3}, WHITE_TEXT}, {{5, 6}, WHITE_TEXT}}},
        StoneCase{"a dot of a mark", {circle(at(3), at(3), 3, "black")}, {{{3, 3}, WHITE_TEXT}}},
        StoneCase{"between two points", {circle(at(3) + 15, at(3), 14, "black")}, {{{3, 3}, WHITE_TEXT}}},
        StoneCase{"an unknown colour", {circle(at(3), at(3), 14, "red")}, {{{3, 3}, WHITE_TEXT}}}));

struct MarkCase {
    const char *name;
    QVariantList marks;
    PointTexts want; // starting from {(3,3): "0"}, the recogniser's reading of a square
};

// A mark carries only its centre and kind, with no size, so the cases can test nothing but
// position, kind and conflict.
QVariantMap mark(double cx, double cy, const char *kind) { return {{"center", QVariantList{cx, cy}}, {"kind", kind}}; }

class VectorMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(VectorMarks, MarkThePointsTheySitOn) {
    const MarkCase &c = GetParam();
    PointTexts labels{{{3, 3}, "0"}};
    apply_vector_marks(labels, nine_by_nine(), {{"_pdf_vector_marks", c.marks}});
    EXPECT_EQ(labels, c.want) << c.name;
}

// An offset of 4 in a cell of 30 is accepted and 14 is refused. Two kinds on one point cancel each
// other, as two texts do, and a kind that is not known leaves the reading alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorMarks,
    ::testing::Values(
        MarkCase{"square over a misreading", {mark(at(3), at(3) + 4, "square")}, {{{3, 3}, "square"}}},
        MarkCase{"triangle on an empty point", {mark(at(8), at(1), "triangle")}, {{{3, 3}, "0"}, {{8, 1}, "triangle"}}},
        MarkCase{"between two points", {mark(at(3) + 14, at(3), "square")}, {{{3, 3}, "0"}}},
        MarkCase{
            "two kinds on one point", {mark(at(3), at(3), "square"), mark(at(3), at(3), "circle")}, {{{3, 3}, "0"}}},
        MarkCase{"an unknown kind", {mark(at(3), at(3), "star")}, {{{3, 3}, "0"}}}));

// A drawn 9×9 whose number on a black stone cannot be read: the PDF's text gives it, the PDF's
// circle gives a stone the picture does not show, and without hints the reading is unchanged.
TEST(PointHintsInTheChain, ThePdfTextAndStonesWinWhereTheyAreExact) {
    test_pages::DrawnDiagram spec;
    spec.board_size = 9;
    spec.columns = spec.rows = 9;
    // Point (5,2) is left empty on purpose; the circle hint later puts a stone there that the
    // picture lacks.
    spec.stones = {{{3, 3}, BLACK_TEXT}, {{7, 7}, WHITE_TEXT}, {{4, 6}, BLACK_TEXT}};
    spec.labels = {{{3, 3}, "68"}};
    test_pages::RenderedDiagram drawn = test_pages::render_diagram(spec, CELL);
    // Positions below use the cell of the finished drawing rather than the size asked for.
    const double cell = drawn.truth.cell;
    // Point (3,3) lies two cells right of and below the first lines.
    const cv::Point number(int(std::lround(drawn.truth.grid_box.left() + 2 * cell)),
                           int(std::lround(drawn.truth.grid_box.top() + 2 * cell)));
    // Black on a black stone: the digits vanish, while the stone itself stays for the recogniser
    // to find.
    cv::circle(drawn.image, number, int(0.36 * cell), cv::Scalar(0, 0, 0), cv::FILLED); // the number smudged away

    // The run without hints is the baseline: it shows what the picture alone gives and supplies
    // the lines on which the hints are placed.
    const CropRecognition plain = recognize_crop(drawn.image, {});
    ASSERT_TRUE(plain.ok) << plain.error.toStdString();
    // Stops here on any other grid, since the points named below would then mean other places.
    ASSERT_EQ(plain.grid_info.grid_size, QSize(9, 9));
    // Without these two checks the test could pass with the hints ignored, had the picture given
    // the number and the stone by itself.
    EXPECT_FALSE(plain.markups.count({3, 3}));
    EXPECT_FALSE(plain.stones.count({5, 2}));

    // The hints are laid out from the lines the recogniser found, not from the truth, so they sit
    // on the points it will compare them with.
    const double x0 = plain.grid_info.v_lines.front(), y0 = plain.grid_info.h_lines.front();
    // The text goes two cells in on both axes, to (3,3); the circle goes four across and one down,
    // to (5,2). Its radius of 0.45 cell is that of a stone, not of a dot.
    const QVariantMap settings{
        {"_pdf_glyph_hints", QVariantList{glyph("68", x0 + 2 * cell, y0 + 2 * cell, 0.6 * cell, 0.4 * cell)}},
        {"_pdf_vector_stones", QVariantList{circle(x0 + 4 * cell, y0 + cell, 0.45 * cell, "white")}}};
    const CropRecognition hinted = recognize_crop(drawn.image, settings);
    ASSERT_TRUE(hinted.ok) << hinted.error.toStdString();
    EXPECT_EQ(text_at(hinted.markups, {3, 3}), "68");
    EXPECT_EQ(text_at(hinted.stones, {5, 2}), WHITE_TEXT);
    // With the one added stone taken out, the rest must equal the baseline, so a hint may not
    // disturb stones on other points.
    PointTexts rest = hinted.stones;
    rest.erase({5, 2});
    EXPECT_EQ(rest, plain.stones);
}

} // namespace
