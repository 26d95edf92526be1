/*
 * Checks how a detected grid of intersections is turned into a board view, line positions and
 * refusals by geometry_from_lab. The tests build synthetic grids with one helper and settings maps
 * with another, then compare the view as text, the medians as exact numbers and the refusals as
 * exact ValueError messages. No test reads an image or shares state with another, so cases can be
 * added or reordered freely.
 */
#include "eklo_book/editor/recognition/lab_board_geometry.h"

#include "eklo_book/editor/recognition/tests/board_view_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

#include <limits>

using namespace eklo::book;
using eklo::book::testing::view_text;
using eklo::core::ValueError;
using eklo::shared::BoardView;

namespace {

const QString SGF19 = QStringLiteral("(;GM[1]FF[4]SZ[19])");

// A grid of columns × rows intersections 20 pixels apart from (30, 40), with a little jitter
// on every other point so that the line positions come from medians.
LabGrid grid(int columns, int rows, const QString &board_part = QString()) {
    // Points are appended row by row, so intersection (r, c) sits at index r * columns + c. The
    // refusal cases below index into the vector on that assumption.
    LabGrid g;
    g.grid_size = QSize(columns, rows);
    g.board_part = board_part;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Points with an odd r + c move 1.5 right and 1.5 up; the others stay on the exact
            // lattice. Point (0, 1) of the grid therefore lies at (51.5, 38.5) instead of (50,
            // 40).
            const double jitter = (r + c) % 2 ? 1.5 : 0.0;
            g.intersections.emplace_back(30 + 20 * c + jitter, 40 + 20 * r - jitter);
        }
    }
    return g;
}

QVariantMap settings(const char *board_type, const char *corner = "", const char *side = "") {
    return {{"board_type", board_type}, {"corner_position", corner}, {"side_position", side}};
}

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

} // namespace

TEST(GeometryFromLab, ViewsFromBoardTypeAndPosition) {
    // A default view has neither axis fixed, so nothing can be taken over from it and the position
    // must come from the settings or the grid.
    const BoardView none;
    const BoardView previous(4, 12, 2, 10);
    // Rows of the view count from the bottom: 8 rows at the top of a 19-line board are 19 - 8 + 1
    // = 12 to 19. A centred axis splits the spare lines evenly, so 9 lines leave 10 over, 5 on
    // each side, giving 6..14. The previous view spans 9 columns and 9 rows; a 9 x 8 grid can
    // reuse only its columns, which leaves the rows open.
    struct Case {
        const char *name;
        LabGrid grid;
        QVariantMap settings;
        BoardView previous;
        const char *view;
    } cases[] = {
        {"whole board", grid(19, 19), settings("auto"), none, "1..19 1..19"},
        {"whole board keeps an arbitrary mark", grid(19, 19), settings("auto"), BoardView(5, 14, 5, 14, true),
         "1..19 1..19 arbitrary"},
        {"corner", grid(10, 8), settings("corner", "bottom-right"), none, "10..19 1..8"},
        {"corner upper case", grid(10, 8), settings("Corner", "Top-Left"), none, "1..10 12..19"},
        {"side setting read only for sides", grid(10, 8), settings("side", "top-left", "left"), none,
         "1..10 6..13 arbitrary"},
        {"lab's own board part", grid(10, 8, "top-right"), settings("auto", "bottom-left"), none, "10..19 12..19"},
        {"unknown part stays open", grid(9, 9), settings("auto"), none, "- -"},
        {"center by type", grid(9, 9), settings("center"), none, "6..14 6..14 arbitrary"},
        {"internal part", grid(9, 9, "Internal"), settings("auto"), none, "6..14 6..14 arbitrary"},
        {"previous ranges of the same length", grid(9, 9), settings("auto"), previous, "4..12 2..10"},
        {"one axis open", grid(9, 8), settings("auto"), previous, "4..12 -"},
    };
    for (const Case &c : cases) {
        const auto r = geometry_from_lab(c.grid, c.settings, SGF19, c.previous);
        EXPECT_EQ(view_text(r.view), c.view) << c.name;
        EXPECT_EQ(r.method, "recognition_lab") << c.name;
        EXPECT_FALSE(r.auto_safe) << c.name;
        // Both axes need a starting line; one open axis is enough to bring the reason to specify
        // the ranges.
        const bool whole = r.view.col_from() && r.view.row_from();
        EXPECT_EQ(r.reasons, whole ? QStringList{} : QStringList{"Specify absolute line ranges before saving."})
            << c.name;
        EXPECT_EQ(r.width, c.grid.grid_size.width()) << c.name;
        EXPECT_EQ(r.height, c.grid.grid_size.height()) << c.name;
    }
}

TEST(GeometryFromLab, LinePositionsAreMediansOfTheIntersections) {
    // Column 0 has x values 30, 31.5, 30 and 31.5, so its median is the mean of the middle two,
    // 30.75. Rows have three points, so the middle value wins: row 0 holds 40, 38.5, 40 and gives
    // 40, while row 1 holds 58.5, 60, 58.5 and gives 58.5.
    const auto r = geometry_from_lab(grid(3, 4), settings("corner", "top-left"), SGF19, {});
    EXPECT_EQ(r.columns, (std::vector<double>{30.75, 50.75, 70.75}));
    EXPECT_EQ(r.rows, (std::vector<double>{40, 58.5, 80, 98.5}));
}

TEST(GeometryFromLab, Refusals) {
    // Leaves 24 points while grid_size still says 5 x 5.
    LabGrid short_one = grid(5, 5);
    short_one.intersections.pop_back();
    LabGrid not_finite = grid(5, 5);
    // Index 7 is row 1, column 2; a single non-finite coordinate is enough for the whole grid to
    // be refused.
    not_finite.intersections[7].setY(std::numeric_limits<double>::quiet_NaN());
    LabGrid crossed = grid(5, 5);
    // The first two points are swapped in every row, because a swap in one row would vanish in the
    // median. Column 0 then lies near x = 50 and column 1 near 30, so the columns run backwards.
    for (int r = 0; r < 5; ++r)
        std::swap(crossed.intersections[size_t(r * 5)], crossed.intersections[size_t(r * 5 + 1)]);
    struct Case {
        // Empty stands for a grid that has not been detected yet.
        std::optional<LabGrid> grid;
        QString sgf;
        const char *error;
    } cases[] = {
        {std::nullopt, SGF19, "Detect Grid before applying geometry."},
        {grid(20, 5), SGF19, "Detected grid exceeds the SGF board size."},
        {grid(10, 8), QStringLiteral("(;SZ[9])"), "Detected grid exceeds the SGF board size."},
        {grid(1, 5), SGF19, "Detected grid exceeds the SGF board size."},
        {short_one, SGF19, "The detected grid has incomplete intersections."},
        {not_finite, SGF19, "The detected grid has incomplete intersections."},
        {crossed, SGF19, "The detected grid lines are not ordered."},
        {grid(5, 5), QStringLiteral("(;SZ[x])"), "Invalid SGF board size"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of([&] { geometry_from_lab(c.grid, settings("corner", "top-left"), c.sgf, {}); }), c.error);
    }
}
