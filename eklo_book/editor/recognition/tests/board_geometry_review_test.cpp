/*
 * Checks the logic behind the manual board geometry editor: turning typed fields into a preview,
 * choosing which proposals a bulk accept saves, finding the next open diagram and spreading a
 * board size change. The manual tests feed text fields, an SGF and optional measured lines to
 * manual_preview and compare the view, the grid lines and the message, or the exact ValueError
 * text. The review tests build GeometryRow lists by hand, where a row's stored range, its run
 * result and its proposal are set separately. Which of those three are present decides how the
 * batch, search and follow-up functions treat the row.
 */
#include "eklo_book/editor/recognition/board_geometry_review.h"

#include "eklo_book/editor/recognition/tests/board_view_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::view_text;
using eklo::core::ValueError;

namespace {

const QString SGF19 = QStringLiteral("(;GM[1]FF[4]SZ[19])");

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

// The range holds first and last column, then first and last row, and needs all four entries
// because each is indexed. Corners start unset, so a test that needs them assigns them afterwards.
ManualFields fields(const char *anchor, const char *columns, const char *rows, QStringList range = {"", "", "", ""}) {
    return {anchor, columns, rows, range[0], range[1], range[2], range[3], std::nullopt};
}

// Leaves result, proposed and message unset, as for a row no run has touched. Each test then adds
// just the parts it is about.
GeometryRow row(qint64 link_id, std::optional<qint64> diagram_id, const BoardView &stored, const QString &sgf = SGF19) {
    GeometryRow r;
    r.placement.link_id = link_id;
    r.placement.page = 1;
    r.placement.position = int(link_id);
    r.placement.diagram_id = diagram_id;
    r.placement.sgf = sgf;
    r.placement.stored = stored;
    return r;
}

} // namespace

TEST(ManualPreview, CountsAnchorsAndCorners) {
    const QString ready = "Range ready. Optionally mark grid corners to check the overlay, then Save and next.";
    const QString preview_only = "Preview only. Save and next (Ctrl+Enter) confirms this diagram.";

    // The anchor fixes the corner and the counts run from it, so 10 and 8 give columns 1 to 10 and
    // rows 1 to 8. With neither marked corners nor measured lines there are no pixel positions,
    // hence empty columns and the "Range ready" message.
    const ManualPreview plain = manual_preview(SGF19, fields("Bottom left", "10", "8"), std::nullopt);
    EXPECT_EQ(view_text(plain.view), "1..10 1..8");
    EXPECT_EQ(plain.result.view, plain.view);
    EXPECT_EQ(plain.result.method, "manual");
    EXPECT_TRUE(plain.result.columns.empty());
    EXPECT_EQ(plain.message, ready);

    // Two marked corners 270 × 210 pixels apart: lines 30 pixels apart on both axes.
    ManualFields marked = fields("Bottom left", "10", "8");
    // Order is left, top, right, bottom. Ten columns have nine gaps, 270 / 9 = 30, and eight rows
    // have seven, 210 / 7 = 30.
    marked.corners = GridCorners{15, 40, 285, 250};
    const ManualPreview corners = manual_preview(SGF19, marked, std::nullopt);
    // ASSERT stops the test here on a wrong size, because the loops below index up to these fixed
    // counts.
    ASSERT_EQ(corners.result.columns.size(), 10u);
    ASSERT_EQ(corners.result.rows.size(), 8u);
    for (size_t i = 1; i < 10; ++i) EXPECT_DOUBLE_EQ(corners.result.columns[i] - corners.result.columns[i - 1], 30);
    for (size_t i = 1; i < 8; ++i) EXPECT_DOUBLE_EQ(corners.result.rows[i] - corners.result.rows[i - 1], 30);
    EXPECT_EQ(corners.message, preview_only);

    // Without marked corners the measured lines' outer intersections are the corners.
    eklo::recognition::GeometryResult measured;
    // Only the outer lines count: the typed 4 columns and 3 rows replace the measured 3 and 4.
    // Columns are spread over 10 to 70 in steps of 60 / 3 = 20, rows over 5 to 65 in steps of 60 /
    // 2 = 30.
    measured.columns = {10, 40, 70};
    measured.rows = {5, 25, 45, 65};
    const ManualPreview from_lines = manual_preview(SGF19, fields("Top right", "4", "3"), measured);
    EXPECT_EQ(view_text(from_lines.view), "16..19 17..19");
    EXPECT_EQ(from_lines.result.columns, (std::vector<double>{10, 30, 50, 70}));
    EXPECT_EQ(from_lines.result.rows, (std::vector<double>{5, 35, 65}));
    EXPECT_EQ(from_lines.message, preview_only);

    // A full typed range sets an Internal view directly. Without one the count is centred and
    // flagged arbitrary: 9 of 19 lines leaves 5 on either side, so 6 to 14. Full board and
    // Arbitrary ignore counts and range alike, even the unreadable "x". A side anchor reads just
    // the count across its edge: Top Side takes the rows, Right Side the columns, and the other
    // axis spans the whole board.
    struct Case {
        ManualFields fields;
        const char *view;
        int columns, rows;
    } cases[] = {
        {fields("Internal", "10", "8", {"3", "12", "4", "11"}), "3..12 4..11", 10, 8},
        {fields("Internal", " 9 ", "9"), "6..14 6..14 arbitrary", 9, 9},
        {fields("Full board", "", "x", {"3", "12", "4", "11"}), "1..19 1..19", 19, 19},
        {fields("Arbitrary", "", "", {"3", "12", "4", "11"}), "5..14 5..14 arbitrary", 10, 10},
        {fields("Top Side", "", "6"), "1..19 14..19", 19, 6},
        {fields("Right Side", "7", "abc"), "13..19 1..19", 7, 19},
    };
    for (const Case &c : cases) {
        const ManualPreview p = manual_preview(SGF19, c.fields, std::nullopt);
        EXPECT_EQ(view_text(p.view), c.view) << c.fields.anchor.toStdString();
        EXPECT_EQ(p.columns, c.columns) << c.fields.anchor.toStdString();
        EXPECT_EQ(p.rows, c.rows) << c.fields.anchor.toStdString();
    }
}

TEST(ManualPreview, Refusals) {
    ManualFields close = fields("Bottom left", "10", "8");
    // The two points are in the right order, but 8 pixels for the nine gaps between ten columns is
    // less than a pixel per gap. That gets the same message as wrongly ordered corners.
    close.corners = GridCorners{0, 0, 8, 100};
    // Blank counts, including a lone space, are reported before the number format. "-3" fails as a
    // number, while "25" is well formed and fails only against the board, so its message carries
    // the range prefix. One filled range field is enough for the range to be checked: "x" is
    // refused although the counts 10 and 8 would do by themselves.
    struct Case {
        QString sgf;
        ManualFields fields;
        const char *error;
    } cases[] = {
        {SGF19, fields("Internal", "", "8"),
         "Enter both visible line counts (columns and rows), or analyse the selected diagram first."},
        {SGF19, fields("Top Side", "", " "),
         "Enter both visible line counts (columns and rows), or analyse the selected diagram first."},
        {SGF19, fields("Internal", "10.5", "8"), "Visible line counts must be whole numbers, for example 10 and 8."},
        {SGF19, fields("Internal", "-3", "8"), "Visible line counts must be whole numbers, for example 10 and 8."},
        {SGF19, fields("Internal", "25", "8"),
         "Check visible line counts and ranges: Visible line counts must fit the 19×19 SGF board."},
        {SGF19, fields("Internal", "10", "8", {"x", "12", "", ""}),
         "Check visible line counts and ranges: Line range is outside the SGF board"},
        {QStringLiteral("(;SZ[13])"), fields("Arbitrary", "", ""),
         "Check visible line counts and ranges: The Arbitrary preset 5–14 is defined only for a 19×19 board"},
        {QString(), fields("Full board", "", ""),
         "Check visible line counts and ranges: A readable SGF is required to determine the full board size"},
        {SGF19, close,
         "Check visible line counts and ranges: Mark the top-left and bottom-right grid intersections in that order."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of([&] { manual_preview(c.sgf, c.fields, std::nullopt); }), c.error)
            << c.fields.anchor.toStdString();
    }
}

TEST(GeometryReview, AcceptAllTakesCompleteChangedProposals) {
    const BoardView stored(1, 10, 1, 10);
    QList<GeometryRow> rows{row(1, 1, stored), row(2, 2, stored), row(3, 3, stored), row(4, 4, stored),
                            row(5, 5, stored)};
    rows[0].proposed = BoardView(1, 9, 1, 9); // no result: not reviewed by a run
    rows[1].result.emplace();                 // a result without proposal
    rows[2].result.emplace();
    rows[2].proposed = BoardView(1, 9, {}, {});
    rows[3].result.emplace();
    rows[3].proposed = stored; // unchanged
    rows[4].result.emplace();
    rows[4].proposed = BoardView(11, 19, 1, 10);
    // The two incomplete rows are the second, with no proposal, and the third, whose proposal has
    // columns but no rows. The first has no result and the fourth changes nothing, so neither is
    // counted or saved.
    const AcceptAllBatch batch = accept_all_batch(rows);
    EXPECT_EQ(batch.incomplete, 2);
    ASSERT_EQ(batch.changes.size(), 1);
    // The batch points at the placement inside the list instead of holding a copy, so rows must
    // outlive the batch and must not be reallocated while it is in use.
    EXPECT_EQ(batch.changes[0].first, &rows[4].placement);
    EXPECT_EQ(batch.changes[0].second, BoardView(11, 19, 1, 10));
}

TEST(GeometryReview, NextUnknownWrapsAndSkipsTheShownRow) {
    const BoardView done(1, 10, 1, 10);
    // Row 0 is open because it has no stored range. Rows 1 to 3 are complete until a differing
    // proposal is added.
    QList<GeometryRow> rows{row(1, 1, BoardView()), row(2, 2, done), row(3, 3, done), row(4, 4, done)};
    // No result is set here: the pending proposal alone reopens the row, whereas accept_all_batch
    // passes over a proposal without a result.
    rows[2].proposed = BoardView(1, 9, 1, 9); // proposal not saved yet
    EXPECT_EQ(next_unknown_row(rows, std::nullopt), 0);
    // The search begins after the shown row, so row 0 is not offered again although it is still
    // open; row 1 is done and row 2 follows.
    EXPECT_EQ(next_unknown_row(rows, 0), 2);
    EXPECT_EQ(next_unknown_row(rows, 2), 0); // wraps to the start
    // Closes row 0, which leaves row 2 as the one open row. Being the shown row, it is not
    // returned even after a full wrap.
    rows[0].placement.stored = done;
    EXPECT_EQ(next_unknown_row(rows, 2), std::nullopt); // only the shown row is left
    EXPECT_EQ(next_unknown_row({}, std::nullopt), std::nullopt);
}

TEST(GeometryReview, BoardSizeFollowsIntoRowsOfTheSameDiagram) {
    const QString sgf13 = QStringLiteral("(;GM[1]FF[4]SZ[13])");
    QList<GeometryRow> rows{row(1, 7, BoardView(1, 10, 10, 19)), row(2, 7, BoardView(1, 10, 10, 19)),
                            row(3, 8, BoardView(1, 10, 10, 19))};
    // Every row gets a result, a proposal and a message, so the checks below can tell cleared rows
    // from untouched ones.
    for (GeometryRow &r : rows) {
        r.result.emplace();
        r.proposed = BoardView(1, 5, 1, 5);
        r.message = QStringLiteral("Measured");
    }
    // The SGF of each row as it was before the save, in row order. Row 0 now differs from its
    // entry, which marks its size as changed.
    const QList<QString> noted{SGF19, SGF19, SGF19};
    // The store gave the selected row its new SGF and moved range.
    rows[0].placement.sgf = sgf13;
    // Rows 10 to 19 on a 19-line board touch the top edge. On 13 lines the same ten rows become 4
    // to 13, six lower.
    rows[0].placement.stored = BoardView(1, 10, 4, 13);
    follow_board_size(rows, {0}, noted);
    // Row 1 was not selected, yet takes the SGF and range from row 0 because both have diagram 7.
    // Results and proposals made under the old size are dropped in both rows.
    for (int i : {0, 1}) {
        EXPECT_EQ(rows[i].placement.sgf, sgf13) << i;
        EXPECT_EQ(view_text(rows[i].placement.stored), "1..10 4..13") << i;
        EXPECT_FALSE(rows[i].result.has_value()) << i;
        EXPECT_FALSE(rows[i].proposed.has_value()) << i;
        EXPECT_EQ(rows[i].message, "Board size saved to SGF") << i;
    }
    // Row 2 began with the same SGF text and range but belongs to diagram 8, so rows are matched
    // by diagram id and not by content.
    EXPECT_EQ(rows[2].placement.sgf, SGF19);
    EXPECT_EQ(rows[2].message, "Measured");
    EXPECT_TRUE(rows[2].proposed.has_value());
}
