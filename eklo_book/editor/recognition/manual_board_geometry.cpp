/*
 * Turns hand-entered line counts into a board range and evenly spaced line positions.
 * view_from_size settles each axis on its own through place_axis and joins the two into one
 * validated view. manual_grid takes a view as given and does not derive it from the counts, so the
 * caller has to pass a matching pair.
 */
#include "eklo_book/editor/recognition/manual_board_geometry.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

using core::ValueError;
using shared::BoardView;

} // namespace

// The tests run from the firmest evidence to the weakest, so their order matters: a position word
// beats the previous range, and centring comes last. The words are matched as written, so
// `position` must already be in lower case.
AxisPlacement place_axis(int count, int total, const QString &position, QStringView low_word, QStringView high_word,
                         BoardView::End previous_first, BoardView::End previous_last, bool allow_convention) {
    if (count == total) return {1, total, false};
    if (position.contains(low_word)) return {1, count, false};
    // With 7 of 19 lines shown this gives 13..19.
    if (position.contains(high_word)) return {total - count + 1, total, false};
    if (previous_first && previous_last && *previous_last - *previous_first + 1 == count)
        return {previous_first, previous_last, false};
    if (allow_convention) {
        const auto [first, last] = shared::centered_interval(count, total);
        return {first, last, true};
    }
    return {};
}

BoardView view_from_size(const QString &sgf, int width, int height, const QString &anchor, const BoardView &previous) {
    const auto [board_width, board_height] = shared::sgf_dimensions(sgf);
    if (std::find(ANCHORS.begin(), ANCHORS.end(), anchor) == ANCHORS.end())
        throw ValueError(QStringLiteral("Choose a corner, side, internal fragment or full board."));
    if (anchor == u"Full board") return BoardView(1, board_width, 1, board_height, false);
    if (anchor == u"Arbitrary") return BoardView::arbitrary(sgf);
    // A side's long axis is overwritten before the range test, so the count entered for it has no
    // effect.
    if (anchor == u"Top Side" || anchor == u"Bottom Side") width = board_width;
    if (anchor == u"Left Side" || anchor == u"Right Side") height = board_height;
    if (width < 2 || width > board_width || height < 2 || height > board_height) {
        throw ValueError(
            QStringLiteral("Visible line counts must fit the %1×%2 SGF board.").arg(board_width).arg(board_height));
    }
    // "top left" settles both axes, while "top" alone leaves the columns to the previous range or
    // to centring.
    const QString position = anchor.toLower();
    const AxisPlacement columns = place_axis(width, board_width, position, u"left", u"right", previous.col_from(),
                                             previous.col_to(), true);
    const AxisPlacement rows = place_axis(height, board_height, position, u"bottom", u"top", previous.row_from(),
                                          previous.row_to(), true);
    // One centred axis is enough to flag the whole view.
    BoardView view(columns.first, columns.last, rows.first, rows.last, columns.by_convention || rows.by_convention);
    view.validate(sgf);
    return view;
}

recognition::GeometryResult manual_grid(const std::optional<GridCorners> &bounds, int width, int height,
                                        const BoardView &view) {
    if (width < 2 || width > 52 || height < 2 || height > 52)
        throw ValueError(QStringLiteral("Enter between 2 and 52 lines on each axis."));
    recognition::GeometryResult result;
    result.view = view;
    result.width = width;
    result.height = height;
    result.auto_safe = false;
    result.reasons = {QStringLiteral("Manual grid: verify line counts and absolute ranges.")};
    result.method = QStringLiteral("manual");
    if (!bounds) return result;
    const auto [x0, y0, x1, y1] = *bounds;
    const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    // The span must leave at least one pixel per gap, which also rejects corners marked in reverse
    // order.
    if (!finite || x1 - x0 < width - 1 || y1 - y0 < height - 1)
        throw ValueError(QStringLiteral("Mark the top-left and bottom-right grid intersections in that order."));
    // Marks at 10 and 130 with 7 lines give 10, 30, up to 130; the minimum of 2 lines keeps the
    // divisor above zero.
    for (int i = 0; i < width; ++i) result.columns.push_back(x0 + (x1 - x0) * i / (width - 1));
    for (int i = 0; i < height; ++i) result.rows.push_back(y0 + (y1 - y0) * i / (height - 1));
    return result;
}

} // namespace eklo::book
