/*
 * Exercises a view of optional 1-based column and row ranges with an arbitrary flag, and the
 * helper that centres a span of lines. One table runs calls that build or validate views and
 * compares the ValueError text each gives, with an empty text for calls that must succeed. The
 * other tests cover the preset, the conversions to and from a map or loose values, and the
 * centring arithmetic.
 */
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/board_view/board_view.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::core::ValueError;

namespace {

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

} // namespace

// Each case is a closure, so that building the view and validating it both happen inside error_of.
// The cases that need a board size capture the 9x9 or the 13:7 text by reference; the others rely
// on limits that hold without an SGF.
TEST(BoardView, ValidationErrorTable) {
    const QString sgf9 = "(;SZ[9])";
    const QString rect = "(;SZ[13:7])";
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *error;
    } cases[] = {
        {"empty view", [] { BoardView().validate(); }, ""},
        {"full 52", [] { BoardView(1, 52, 1, 52).validate(); }, ""},
        {"inside 9x9", [&] { BoardView(1, 9, 3, 5).validate(sgf9); }, ""},
        {"rectangle height", [&] { BoardView(1, 13, 1, 7).validate(rect); }, ""},
        {"only one column end", [] { BoardView(1, {}, {}, {}).validate(); },
         "Both ends of each range must be known or both unknown"},
        {"only one row end", [] { BoardView({}, {}, {}, 4).validate(); },
         "Both ends of each range must be known or both unknown"},
        {"from above to", [] { BoardView(5, 4, {}, {}).validate(); }, "Line range is outside the SGF board"},
        {"zero", [] { BoardView(0, 4, {}, {}).validate(); }, "Line range is outside the SGF board"},
        {"past 52", [] { BoardView(1, 53, {}, {}).validate(); }, "Line range is outside the SGF board"},
        {"past the SGF", [&] { BoardView(1, 10, 1, 9).validate(sgf9); }, "Line range is outside the SGF board"},
        {"past rectangle rows", [&] { BoardView(1, 7, 1, 8).validate(rect); }, "Line range is outside the SGF board"},
        {"arbitrary without ranges", [] { BoardView({}, {}, {}, {}, true).validate(); },
         "Arbitrary requires explicit ranges"},
        {"arbitrary with columns only", [] { BoardView(1, 5, {}, {}, true).validate(); },
         "Arbitrary requires explicit ranges"},
        {"bad SGF size passes through", [] { BoardView().validate(QString("(;SZ[99])")); }, "Invalid SGF board size"},
        {"no tree passes through", [] { BoardView().validate(QString("words")); }, "SGF contains no game tree"},
        {"non-integer end", [] { BoardView::from_values(QString("1.5"), 3, {}, {}); },
         "Line range is outside the SGF board"},
        {"fractional double", [] { BoardView::from_values(2.5, 3, {}, {}); }, "Line range is outside the SGF board"},
        {"huge double", [] { BoardView::from_values(1e300, 3, {}, {}); }, "Line range is outside the SGF board"},
        {"not a number", [] { BoardView::from_values(std::nan(""), 3, {}, {}); },
         "Line range is outside the SGF board"},
        {"boolean end", [] { BoardView::from_values(true, 3, {}, {}); }, "Line range is outside the SGF board"},
        {"flag not boolean", [] { BoardView::from_values(1, 3, 1, 3, 1); }, "is_arbitrary must be boolean"},
        {"flag as text", [] { BoardView::from_values(1, 3, 1, 3, QString("true")); }, "is_arbitrary must be boolean"},
        {"arbitrary on 19", [] { BoardView::arbitrary("(;SZ[19])"); }, ""},
        {"arbitrary on 13", [] { BoardView::arbitrary("(;SZ[13])"); },
         "The Arbitrary preset 5–14 is defined only for a 19×19 board"},
        {"arbitrary unreadable", [] { BoardView::arbitrary(""); },
         "A readable SGF is required to determine the full board size"},
    };
    // Some expected texts hold non-ASCII characters such as "×", so they are decoded as UTF-8
    // before the comparison.
    for (const Case &c : cases) EXPECT_EQ(error_of(c.call), QString::fromUtf8(c.error)) << c.name;
}

// The first text has no SZ, yet it gets the preset that is refused for 13 lines: a missing size
// counts as 19x19.
TEST(BoardView, RecordForms) {
    const BoardView view = BoardView::arbitrary("(;FF[4]GM[1])");
    EXPECT_EQ(view, BoardView(5, 14, 5, 14, true));
    EXPECT_NE(view, BoardView(5, 14, 5, 14, false));
    // Comparing addresses shows that validate returns the view itself and not a copy, so calls can
    // be chained.
    EXPECT_EQ(&view.validate(QString("(;SZ[19])")), &view);
    EXPECT_EQ(view.parameters(),
              std::make_tuple(std::optional(5), std::optional(14), std::optional(5), std::optional(14), true));
    // Only the columns are known here. The unknown row ends are written as null values, and
    // from_dict has to read them back as unknown for the round trip to hold.
    const QVariantMap dict = BoardView(2, 4, {}, {}).to_dict();
    EXPECT_EQ(dict.value("col_from"), QVariant(2));
    EXPECT_TRUE(dict.value("row_from").isNull());
    EXPECT_EQ(dict.value("is_arbitrary"), QVariant(false));
    EXPECT_EQ(BoardView::from_dict(dict), BoardView(2, 4, {}, {}));
    // Loose input is normalised: text is trimmed, a whole double counts as an integer, a null
    // value or empty text is an unknown end, and a null flag is false.
    EXPECT_EQ(BoardView::from_values(QString(" 3 "), 5.0, QVariant(), QString(""), QVariant()),
              BoardView(3, 5, {}, {}));
    EXPECT_TRUE(BoardView().is_empty());
}

// The span is 1-based and inclusive, starting at (total - count) / 2 + 1 with integer division.
// For 8 of 19 that is 11 / 2 + 1 = 6, ending at 13, so the odd spare line falls after the span.
TEST(CenteredInterval, SpansAndErrors) {
    struct Case {
        int count, total, first, last;
    } cases[] = {
        {19, 19, 1, 19}, {7, 19, 7, 13}, {8, 19, 6, 13}, {1, 19, 10, 10}, {2, 2, 1, 2}, {1, 1, 1, 1}, {4, 9, 3, 6},
    };
    for (const Case &c : cases) EXPECT_EQ(centered_interval(c.count, c.total), std::make_pair(c.first, c.last));
    // No lines, more lines than the board has, a negative count and a board without lines share
    // one error.
    for (const std::pair<int, int> &bad : {std::pair{0, 19}, {20, 19}, {-1, 5}, {1, 0}}) {
        EXPECT_EQ(error_of([&] { centered_interval(bad.first, bad.second); }),
                  "Visible line count must fit the board.");
    }
}
