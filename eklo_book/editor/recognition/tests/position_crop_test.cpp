/*
 * Follows a position from SGF text to a picture and to an image hint. `frame_position` replays the
 * chosen frame into stones, `crop_position` puts margins round those stones and stretches the
 * range to nearby board edges, and the resulting crop feeds both `position_preview` and
 * `image_view_with_sgf_hint`. In the last of these the image decides how many lines there are, and
 * the SGF only helps to say which lines they are. SGF points count rows from the top while views
 * count them from the bottom, so on 19 lines point "cq" is column 3, row 3.
 */
#include "eklo_book/editor/recognition/position_crop.h"

#include "eklo_book/editor/recognition/tests/board_view_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/go/sgf_codec.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::view_text;
using eklo::core::ValueError;
using eklo::shared::BoardView;

namespace {

// "B:aa W:bb", sorted by colour and point.
QString stones_text(const eklo::recognition::PointTexts &stones) {
    QStringList parts;
    for (const auto &[p, color] : stones) parts << color + u':' + eklo::go::sgf::point_text({p.x, p.y});
    // Sorting makes the text independent of the order in which the container yields its points, so
    // the expected strings can be written by hand.
    parts.sort();
    return parts.join(u' ');
}

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

// Stands for a grid measured from an image. `auto_safe` and `method` start at values the hint must
// change, so the later checks for false and "image_sgf_hint" cannot pass on untouched input.
eklo::recognition::GeometryResult measured(int width, int height, const BoardView &view, QStringList reasons = {}) {
    eklo::recognition::GeometryResult m;
    m.width = width;
    m.height = height;
    m.view = view;
    m.reasons = std::move(reasons);
    m.auto_safe = true;
    m.method = QStringLiteral("grid");
    return m;
}

// The hint drops this reason once the SGF settles the open axis and keeps it when the offset still
// has to be set by hand.
const QString AMBIGUOUS = QStringLiteral("Absolute line numbers are ambiguous; specify the range or choose Arbitrary");
const QString LOCATED = QStringLiteral("SGF final position used to locate the image grid; verify the overlay.");

} // namespace

TEST(FramePosition, ReplayOfTheFrameRoute) {
    struct Case {
        const char *name;
        const char *sgf;
        int frame;
        const char *stones;
    } cases[] = {
        {"frame 0 is the root alone", "(;SZ[19]AB[jj];B[aa];W[ss])", 0, "B:jj"},
        {"frame marks", "(;SZ[19]AB[jj];B[aa]EKFR[1];W[bb];B[cc]EKFR[3])", 1, "B:aa B:jj"},
        {"frame marks further on", "(;SZ[19]AB[jj];B[aa]EKFR[1];W[bb];B[cc]EKFR[3])", 3, "B:aa B:cc B:jj W:bb"},
        {"a frame among several values", "(;SZ[19]AB[jj](;B[aa]EKFR[1][4])(;B[bb]EKFR[2]))", 4, "B:aa B:jj"},
        {"branches without frame marks", "(;SZ[19]AB[jj](;B[aa];W[cc])(;B[bb]))", 2, "B:bb B:jj"},
        {"an empty frame mark is no mark", "(;SZ[19]AB[jj]EKFR[](;B[aa])(;B[bb]))", 1, "B:aa B:jj"},
        {"captures", "(;SZ[19]AW[aa]AB[ba];B[ab])", 1, "B:ab B:ba"},
        {"setup clears before it adds", "(;SZ[19]AB[aa][bb];AE[aa]AW[cc])", 1, "B:bb W:cc"},
        {"rectangles", "(;SZ[19]AB[aa:bc])", 0, "B:aa B:ab B:ac B:ba B:bb B:bc"},
        {"tt passes on 19 lines", "(;SZ[19]AB[jj];B[tt];W[])", 1, "B:jj"},
        {"tt is a point on 21 lines", "(;SZ[21]AB[jj];B[tt])", 1, "B:jj B:tt"},
        {"only the first move value", "(;SZ[19];B[aa][bb])", 1, "B:aa"},
        {"no size is 19 lines", "(;AB[ss])", 0, "B:ss"},
    };
    for (const Case &c : cases) {
        const FramePosition p = frame_position(QString::fromUtf8(c.sgf), c.frame);
        EXPECT_EQ(stones_text(p.stones), c.stones) << c.name;
    }
    // The size keeps the SGF order, columns before rows, as a non-square board shows.
    EXPECT_EQ(frame_position(QStringLiteral("(;SZ[13:9]AB[aa])")).board_size, QSize(13, 9));
}

TEST(FramePosition, Refusals) {
    struct Case {
        const char *sgf;
        int frame;
        const char *error;
    } cases[] = {
        {"(;SZ[19]AB[jj];B[aa]EKFR[1];B[cc]EKFR[3])", 2, "Display frame 2 is missing or duplicated in SGF."},
        {"(;SZ[19]AB[jj](;B[aa]EKFR[2])(;B[bb]EKFR[2]))", 2, "Display frame 2 is missing or duplicated in SGF."},
        {"(;SZ[19]AB[jj](;B[aa])(;B[bb]))", 3, "SGF has no variation 3."},
        {"(;SZ[19]AB[jj])", -1, "Invalid display frame."},
        {"(;SZ[19]AB[a])", 0, "Invalid SGF setup point."},
        {"(;SZ[19]AB[cc:aa])", 0, "Invalid SGF setup point."},
        {"(;SZ[19]AB[jj]AW[])", 0, "Invalid SGF setup point."},
        {"(;SZ[19]AB[zz])", 0, "SGF contains a stone outside the board."},
        {"(;SZ[9]AB[aa:jj])", 0, "SGF contains a stone outside the board."},
        {"(;SZ[19]AB[jj];B[zz])", 1, "SGF contains a stone outside the board."},
        {"(;SZ[19]AB[jj];W[1a])", 1, "SGF contains a stone outside the board."},
        {"(;SZ[19];B[aa];W[tt])", 0, "The selected frame has no stones to crop around."},
        {"(;SZ[19]AB[aa];AE[aa])", 1, "The selected frame has no stones to crop around."},
        {"", 0, "A readable SGF is required to determine the full board size"},
        {"(;SZ[60]AB[aa])", 0, "Invalid SGF board size"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of([&] { frame_position(QString::fromUtf8(c.sgf), c.frame); }), c.error) << c.sgf;
    }
}

// An edge is taken when a stone stands within five lines of it: on 19 lines column 15 reaches the
// right edge and column 14 does not. The stones decide this, not the margins, so margins that fill
// the board still leave `sides` empty and the view arbitrary. A reached edge pulls the range out
// to it: columns 3..4 with margin 1 are 2..5, then 1..5.
TEST(CropPosition, EdgesCornersAndMargins) {
    struct Case {
        const char *name;
        const char *sgf;
        // The vertical margin comes first and widens the rows: 2 and 0 round columns 9..11 and
        // rows 9..11 give 9..11 and 7..13.
        int v_margin, h_margin;
        const char *view;
        const char *sides;
    } cases[] = {
        // Column 3 row 3 and column 4 row 4, rows from the bottom.
        {"corner", "(;SZ[19]AB[cq]AW[dp])", 1, 1, "1..5 1..5", "Bottom Left"},
        {"centre", "(;SZ[19]AB[ii]AW[kk])", 1, 1, "8..12 8..12 arbitrary", ""},
        {"wider margins", "(;SZ[19]AB[ii]AW[kk])", 2, 0, "9..11 7..13 arbitrary", ""},
        {"margins stop at the board", "(;SZ[19]AB[gg]AW[mm])", 6, 9, "1..19 1..19 arbitrary", ""},
        {"column 15 reaches the right edge", "(;SZ[19]AB[oj])", 1, 1, "14..19 9..11 arbitrary", "Right"},
        {"column 14 does not", "(;SZ[19]AB[nj])", 1, 1, "13..15 9..11 arbitrary", ""},
        {"row 15 reaches the top", "(;SZ[19]AB[je])", 1, 1, "9..11 14..19 arbitrary", "Top"},
        {"two edges but no corner", "(;SZ[19]AB[cj]AW[jc])", 1, 1, "1..11 9..19 arbitrary", "Top Left"},
        {"all four edges", "(;SZ[19]AB[aa]AW[ss])", 1, 1, "1..19 1..19", "Top Bottom Left Right"},
        {"small board", "(;SZ[9]AB[ee])", 1, 1, "1..9 1..9", "Top Bottom Left Right"},
    };
    for (const Case &c : cases) {
        const PositionCrop crop = crop_position(QString::fromUtf8(c.sgf), 0, c.v_margin, c.h_margin);
        const auto &g = crop.geometry;
        EXPECT_EQ(view_text(g.view), c.view) << c.name;
        EXPECT_EQ(crop.sides.join(u' '), c.sides) << c.name;
        // Both ends of a range are counted, hence the + 1. The ends are optional values and are
        // dereferenced here because each case yields a full range.
        EXPECT_EQ(g.width, *g.view.col_to() - *g.view.col_from() + 1) << c.name;
        EXPECT_EQ(g.height, *g.view.row_to() - *g.view.row_from() + 1) << c.name;
        EXPECT_EQ(g.method, "position") << c.name;
        EXPECT_FALSE(g.auto_safe) << c.name;
        EXPECT_EQ(g.reasons, QStringList{"Crop from the final position of the selected frame."}) << c.name;
        // A position has no pixels, so there are no line coordinates to report.
        EXPECT_TRUE(g.columns.empty() && g.rows.empty()) << c.name;
    }
    // The move at aa appears only if the frame number is passed on to the replay; the margins are
    // left at their defaults.
    const PositionCrop framed = crop_position(QStringLiteral("(;SZ[19]AB[jj];B[aa]EKFR[1])"), 1);
    EXPECT_EQ(stones_text(framed.position.stones), "B:aa B:jj");
    EXPECT_EQ(framed.position.board_size, QSize(19, 19));

    const QString margins = QStringLiteral("V margin and H margin must be non-negative whole numbers.");
    // The margins are passed as floating-point numbers, so fractions and NaN reach the check
    // instead of being cut to whole numbers by the call. The third pair is simply -2.
    for (const auto &[v, h] : {std::pair{-1.0, 1.0}, {1.0, 1.5}, {1.0, -0.0 - 2}, {NAN, 1.0}}) {
        // The init-captures copy the two values, since before C++20 a lambda cannot capture
        // structured bindings by name.
        EXPECT_EQ(error_of([&, v = v, h = h] { crop_position(QStringLiteral("(;AB[jj])"), 0, v, h); }), margins)
            << v << " " << h;
    }
}

// For each axis, a range the image already has is kept. An open one is laid from the edge the SGF
// reaches, using the image's count, or copied from the SGF when the counts agree; otherwise it
// stays open, shown as "-".
TEST(ImageViewWithSgfHint, TheImageCountsAndTheSgfPlaces) {
    // Position columns 1..7 (left edge), rows 1..6 (bottom edge).
    const QString left_corner = QStringLiteral("(;SZ[19]AB[cq][fo])");
    // Position columns 6..12, rows 9..11, no edge.
    const QString middle = QStringLiteral("(;SZ[19]AB[gj][kj])");
    // Position columns 15..19 (right edge), rows 9..11.
    const QString right_side = QStringLiteral("(;SZ[19]AB[pj])");
    // All four edges.
    const QString whole = QStringLiteral("(;SZ[19]AB[aa][ss])");
    // Neither axis has a range yet.
    const BoardView open;
    // Right edge: 8 measured columns ending at 19 start at 12, although the SGF alone would crop
    // to 15..19. In the middle, 7 measured columns match the SGF's 6..12 and are copied, but 9
    // have no edge to start from. With both borders reached, 10 of 19 columns could belong to
    // either side, so they are left for review. Repeated reasons keep their first place.
    struct Case {
        const char *name;
        QString sgf;
        eklo::recognition::GeometryResult measured;
        const char *view;
        QStringList reasons;
    } cases[] = {
        {"left edge settles the columns",
         left_corner,
         measured(10, 8, BoardView({}, {}, 1, 8), {AMBIGUOUS}),
         "1..10 1..8",
         {"SGF contour suggests 7×6 lines; image measures 10×8.", LOCATED}},
        {"measured ranges stay", left_corner, measured(7, 6, BoardView(3, 9, 2, 7)), "3..9 2..7", {LOCATED}},
        {"right edge",
         right_side,
         measured(8, 3, open, {AMBIGUOUS}),
         "12..19 9..11 arbitrary",
         {"SGF contour suggests 5×3 lines; image measures 8×3.", LOCATED}},
        {"same length in the middle", middle, measured(7, 3, open, {AMBIGUOUS}), "6..12 9..11 arbitrary", {LOCATED}},
        {"other length in the middle",
         middle,
         measured(9, 3, open, {AMBIGUOUS}),
         "- 9..11",
         {AMBIGUOUS, "SGF contour suggests 7×3 lines; image measures 9×3.",
          "SGF suggests 7 column lines, image measures 9; set the offset manually.", LOCATED}},
        {"both borders",
         whole,
         measured(10, 19, open),
         "- 1..19",
         {"SGF contour suggests 19×19 lines; image measures 10×19.",
          "SGF spans both column borders; measured 10 lines need review.", LOCATED}},
        {"repeated reasons once",
         left_corner,
         measured(7, 6, BoardView(1, 7, 1, 6), {"x", "y", "x", LOCATED}),
         "1..7 1..6",
         {"x", "y", LOCATED}},
    };
    // Taken by non-const reference because the hint edits the measured result in place.
    for (Case &c : cases) {
        const PositionCrop position = crop_position(c.sgf);
        eklo::recognition::GeometryResult &out = image_view_with_sgf_hint(c.measured, position, c.sgf);
        // The returned reference must be the argument itself, so a caller may use either one.
        EXPECT_EQ(&out, &c.measured) << c.name;
        EXPECT_EQ(view_text(out.view), c.view) << c.name;
        EXPECT_EQ(out.reasons, c.reasons) << c.name;
        EXPECT_EQ(out.method, "image_sgf_hint") << c.name;
        EXPECT_FALSE(out.auto_safe) << c.name;
    }
    // A count the board cannot hold at the edge the SGF names is the view check's refusal.
    auto too_many = measured(20, 6, open);
    // Laid from the left edge, 20 columns would be 1..20 on a board of 19.
    EXPECT_EQ(error_of([&] { image_view_with_sgf_hint(too_many, crop_position(left_corner), left_corner); }),
              "Line range is outside the SGF board");
}

// Lines lie 28 pixels apart inside a margin of 22, so column c is at x = 22 + 28 × (c - 1), and y
// grows from the top row downwards. Five lines make four gaps: 4 × 28 + 44 = 156 pixels.
TEST(PositionPreview, LinesEdgesAndStones) {
    const QColor board(0xe6, 0xbc, 0x78), line(0x66, 0x50, 0x32), edge(0x30, 0x24, 0x18);
    // Columns 1..5, rows 1..5: the left and bottom edges are the board's own.
    const QImage corner = position_preview(crop_position(QStringLiteral("(;SZ[19]AB[cq]AW[dp])")));
    EXPECT_EQ(corner.size(), QSize(4 * 28 + 44, 4 * 28 + 44));
    // Line samples sit at 36, halfway between the lines at 22 and 50, so that no crossing line or
    // stone hides the colour being checked. White at column 4, row 4 is at x = 22 + 3 × 28 = 106
    // and y = 22 + 28 = 50.
    struct Pixel {
        QPoint at;
        QColor color;
    } pixels[] = {
        {{36, 64}, board}, // between lines
        {{5, 5}, board},   // margin
        {{50, 36}, line},  // column 2
        {{36, 22}, line},  // row 5 at the top: no board edge there
        {{134, 36}, line}, // column 5 at the right: no board edge there
        {{21, 36}, edge},  // left edge, 3 pixels wide
        {{22, 36}, edge},
        {{23, 36}, edge},
        {{36, 134}, edge},                     // bottom edge
        {{78, 78}, QColor(0x16, 0x16, 0x16)},  // black at column 3, row 3
        {{106, 50}, QColor(0xff, 0xff, 0xff)}, // white at column 4, row 4
    };
    for (const Pixel &p : pixels) {
        EXPECT_EQ(corner.pixelColor(p.at), p.color) << p.at.x() << "," << p.at.y();
    }
    // A narrow board: all 7 columns with both side edges, rows 11..13 with the top edge only.
    const QImage top = position_preview(crop_position(QStringLiteral("(;SZ[7:13]AB[db])"), 0, 1, 1));
    EXPECT_EQ(top.size(), QSize(6 * 28 + 44, 2 * 28 + 44));
    EXPECT_EQ(top.pixelColor(36, 22), edge);
    EXPECT_EQ(top.pixelColor(190, 36), edge);
    EXPECT_EQ(top.pixelColor(36, 78), line);
}
