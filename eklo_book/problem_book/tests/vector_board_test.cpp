/*
 * Checks the vector board by drawing it on a canvas that records its items, then picking the items
 * by tag and comparing their positions, sizes and colours with numbers worked out from
 * vector_board_geometry. The tests go from a plain full board to a corner window, then to marks
 * and labels, and last to the sizes of move numbers.
 */
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_shared/render/recording_canvas.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;
using eklo::shared::RecordedItem;
using eklo::shared::RecordingCanvas;

namespace {

RecordingCanvas draw(const QString &sgf, const std::optional<VariationPath> &path = std::nullopt,
                     const std::optional<Viewport> &viewport = std::nullopt, QRectF rect = QRectF(0, 0, 100, 100)) {
    RecordingCanvas canvas;
    insert_vector_board(canvas, rect, sgf, path, viewport);
    return canvas;
}

// Turns a 0-based column and row into SGF letters: (3, 0) gives "da".
QString point(int x, int y) { return QString(QChar(char16_t(u'a' + x))) + QChar(char16_t(u'a' + y)); }

} // namespace

TEST(VectorBoard, FullBoardGeometryHasNoTails) {
    // The margin is 0.075 * 100 = 7.5, which leaves 85 for 18 gaps, so a cell is about 4.72. The
    // line width 0.035 * 4.72 = 0.17 falls below the lower limit and becomes 0.32.
    const VectorBoardGeometry g = vector_board_geometry(QRectF(0, 0, 100, 100), 19, 19, std::nullopt);
    EXPECT_DOUBLE_EQ(g.margin, 7.5);
    EXPECT_NEAR(g.cell, 85.0 / 18, 1e-9);
    EXPECT_DOUBLE_EQ(g.line_width, 0.32);
    EXPECT_NEAR(g.stone_radius, 0.47 * 85.0 / 18, 1e-9);
    const RecordingCanvas c = draw("(;SZ[19]AB[dd])");
    const auto grid = c.with_tag("grid");
    ASSERT_EQ(grid.size(), 38);
    for (const RecordedItem &line : grid) {
        EXPECT_GE(std::min(line.line.y1(), line.line.y2()), 7.5 - 1e-9);
        EXPECT_LE(std::max(line.line.x1(), line.line.x2()), 92.5 + 1e-9);
    }
    // The white background must be the first item, or it would cover what was drawn before it.
    EXPECT_EQ(c.items().front().kind, RecordedItem::Kind::Rectangle);
    EXPECT_EQ(c.items().front().fill, QColor(Qt::white));
    EXPECT_EQ(c.with_tag("star").size(), 9);
}

TEST(VectorBoard, CornerWindowDrawsTailsAndItsOwnStarPoints) {
    const Viewport corner{0, 9, 10, 10};
    const VectorBoardGeometry g = vector_board_geometry(QRectF(0, 0, 100, 100), 19, 19, corner);
    const RecordingCanvas c = draw("(;SZ[19]AB[aa][cq])", std::nullopt, corner);
    const auto grid = c.with_tag("grid");
    ASSERT_EQ(grid.size(), 20);
    EXPECT_NEAR(grid[0].line.y1(), g.origin.y() - 0.34 * g.cell, 1e-9);  // above the top row
    EXPECT_NEAR(grid[10].line.x2(), g.origin.x() + 9.34 * g.cell, 1e-9); // right of the last column
    EXPECT_NEAR(grid[10].line.x1(), g.origin.x(), 1e-9);
    QList<QPointF> stars;
    for (const RecordedItem &s : c.with_tag("star")) stars << s.rect.center();
    EXPECT_EQ(stars, (QList<QPointF>{g.centre(3, 9), g.centre(3, 15), g.centre(9, 9), g.centre(9, 15)}));
    // the stone at aa lies outside the window
    ASSERT_EQ(c.with_tag("stone").size(), 1);
    EXPECT_EQ(c.with_tag("stone")[0].rect.center(), g.centre(2, 16));
    EXPECT_TRUE(draw("(;SZ[15]AB[aa])").with_tag("star").isEmpty());
}

TEST(VectorBoard, MarksNumbersAndLabels) {
    // move 1 at cc carries a triangle (not drawn); labels on a free point and on a stone
    const QString sgf = "(;SZ[9]AB[ee](;B[cc]TR[cc][gg]LB[ee:AB]LB[aa:LONGER]LB[cc:x]))";
    const RecordingCanvas c = draw(sgf, VariationPath{0});
    const VectorBoardGeometry g = vector_board_geometry(QRectF(0, 0, 100, 100), 9, 9, std::nullopt);
    // Only gg is left: cc is a numbered move, and its number rules out the mark even though a
    // label then hides that number.
    const auto marks = c.with_tag("mark");
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].rect.center(), g.centre(6, 6));
    EXPECT_TRUE(c.with_tag("number").isEmpty()); // the only number is under a label
    // Labels are cut to four characters, so LONGER comes out as LONG. The kind is checked because
    // the disc carries the same tag as the texts.
    QStringList texts;
    for (const RecordedItem &t : c.with_tag("label")) {
        if (t.kind == RecordedItem::Kind::Text) texts << t.text;
    }
    EXPECT_EQ(texts, (QStringList{"AB", "LONG", "x"}));
    const auto ovals = c.with_tag("label");
    // one white disc, for the label on the free point aa, drawn before its text
    int discs = 0;
    for (const RecordedItem &i : ovals) discs += i.kind == RecordedItem::Kind::Oval;
    EXPECT_EQ(discs, 1);
    for (const RecordedItem &t : c.with_tag("label")) {
        if (t.text == "AB") {
            EXPECT_EQ(t.fill, QColor(Qt::white)); // ink on the black stone at ee
        }
        if (t.text == "LONG") {
            EXPECT_EQ(t.fill, QColor(Qt::black));
        }
    }
}

TEST(VectorBoard, MoveNumberSizesFollowTheirDigits) {
    QString sgf = "(;SZ[19]";
    // Moves fill the board row by row with alternating colours, so move 105 (i = 104) lands on
    // column 9, row 5.
    for (int i = 0; i < 105; ++i) sgf += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(i % 19, i / 19));
    sgf += ")";
    const RecordingCanvas c = draw(sgf, VariationPath{}, std::nullopt, QRectF(0, 0, 400, 400));
    const VectorBoardGeometry g = vector_board_geometry(QRectF(0, 0, 400, 400), 19, 19, std::nullopt);
    QMap<QString, double> sizes;
    for (const RecordedItem &t : c.with_tag("number")) sizes[t.text] = t.font.size;
    ASSERT_EQ(sizes.size(), 105);
    EXPECT_DOUBLE_EQ(sizes["7"], std::max(4.5, 0.68 * g.cell));
    EXPECT_DOUBLE_EQ(sizes["23"], std::max(4.5, 0.54 * g.cell));
    EXPECT_DOUBLE_EQ(sizes["105"], std::max(4.5, 0.43 * g.cell));
    const RecordingCanvas small = draw(sgf, VariationPath{});
    for (const RecordedItem &t : small.with_tag("number")) EXPECT_GE(t.font.size, 4.5);
}
