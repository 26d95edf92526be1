// The geometry preflight's plan: frames usable as they are, frames to measure, and issues.
#include "eklo_book/editor/dgr/mapping/dgr_fast_geometry.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::dgr;

namespace {

// Box edges are optional so that a case can leave one out. The stored view carries the line ranges
// under test, and sgf matters just where the board size limits them.
Placement placed(int page, int position, std::array<std::optional<int>, 4> box, BoardView view, QString sgf = {}) {
    Placement p;
    p.page = page;
    p.position = position;
    p.box = box;
    p.stored = view;
    p.sgf = std::move(sgf);
    return p;
}

TEST(PendingGeometry, SortsFramesIntoUsableToMeasureAndIssues) {
    // The edges are left, top, right, bottom: the "no width" case below repeats 10 as the first
    // and third value.
    const std::array<std::optional<int>, 4> box{10, 10, 100, 100};
    std::map<Slot, Placement> items;
    items[{1, 1}] = placed(1, 1, box, BoardView(1, 9, 11, 19));                          // usable
    items[{1, 2}] = placed(1, 2, box, BoardView(1, std::nullopt, 11, 19));               // to measure
    items[{2, 1}] = placed(2, 1, {10, std::nullopt, 100, 100}, BoardView(1, 9, 11, 19)); // no rectangle
    items[{2, 2}] = placed(2, 2, {10, 10, 10, 100}, BoardView(1, 9, 11, 19));            // no width
    items[{3, 1}] = placed(3, 1, box, BoardView(4, 4, 11, 19));                          // one column
    // Column 15 cannot exist on a board that the SGF declares as 9 lines wide, although the range
    // itself is well formed.
    items[{3, 2}] = placed(3, 2, box, BoardView(1, 15, 1, 9), "(;SZ[9])");               // beyond the board
    // {4, 1} has no entry in items, which gives the last issue. Seven frames go in and are split
    // into one usable, one to measure and five issues.
    const std::vector<Slot> frames{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}};
    const GeometryPlan plan = pending_geometry(items, frames);
    ASSERT_EQ(plan.measure.size(), 1u);
    // Position 2 is enough to identify the frame here, since the other frames with that position
    // are expected among the issues.
    EXPECT_EQ(plan.measure[0].position, 2);
    ASSERT_EQ(plan.issues.size(), 5);
    EXPECT_EQ(plan.issues[0], "p2 / #1: Missing diagram rectangle");
    EXPECT_EQ(plan.issues[1], "p2 / #2: Invalid diagram rectangle");
    EXPECT_EQ(plan.issues[2], "p3 / #1: At least two grid lines are required in each direction");
    // Just the frame prefix is compared, so the wording of the board size reason may change
    // without breaking this test.
    EXPECT_TRUE(plan.issues[3].startsWith("p3 / #2: ")) << plan.issues[3].toStdString();
    EXPECT_EQ(plan.issues[4], "p4 / #1: No database placement");

    // every frame usable: nothing to measure, nothing to review
    const GeometryPlan clean = pending_geometry(items, {{1, 1}});
    // The same items with a single sound frame show that the plan covers the frames asked for; the
    // bad placements left in the map raise no issue.
    EXPECT_TRUE(clean.measure.empty());
    EXPECT_TRUE(clean.issues.isEmpty());
}

TEST(GeometryReviewText, ListsEightIssuesThenHowToGoOn) {
    EXPECT_EQ(
        geometry_review_text({"p1 / #1: a", "p1 / #2: b"}),
        "Geometry needs review before Auto-link:\np1 / #1: a\np1 / #2: b\nOpen Board Geometry, then click Start.");
    // Eleven issues exceed the limit of eight, so the text is a heading, eight issues and one
    // closing line, ten lines in all. The closing line counts the rest: 11 - 8 = 3.
    QStringList eleven;
    for (int i = 1; i <= 11; ++i) eleven << QStringLiteral("p%1 / #1: x").arg(i);
    const QStringList lines = geometry_review_text(eleven).split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[8], "p8 / #1: x");
    EXPECT_EQ(lines[9], "… 3 more frames. Open Board Geometry.");
}

} // namespace
