/*
 * Turns the intersections of a detected grid into one x per column and one y per row, then works
 * out which board lines those columns and rows are. Every check on the grid's size and points
 * comes before the medians are taken, because the loops index the points without further tests.
 * Columns and rows are placed separately by the same routine and joined in one view, which is
 * validated against the SGF before the result is filled in.
 */
#include "eklo_book/editor/recognition/lab_board_geometry.h"

#include "eklo_book/editor/recognition/manual_board_geometry.h"
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

using core::ValueError;
using shared::BoardView;

// Takes its own copy to sort, so the caller's order is kept. The list must not be empty: with n =
// 0 the even branch would index before the start.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Equal neighbours count as a failure too, so 10, 20, 20 is rejected. A NaN would slip through the
// comparison, which is why the points are tested for finiteness first.
bool strictly_increasing(const std::vector<double> &values) {
    return std::adjacent_find(values.begin(), values.end(), [](double a, double b) { return b <= a; }) == values.end();
}

QString setting_text(const QVariantMap &settings, const QString &key) {
    return settings.value(key).toString().trimmed().toLower();
}

} // namespace

recognition::GeometryResult geometry_from_lab(const std::optional<LabGrid> &grid, const QVariantMap &settings,
                                              const QString &sgf, const BoardView &previous) {
    if (!grid) throw ValueError(QStringLiteral("Detect Grid before applying geometry."));
    const int width = grid->grid_size.width();
    const int height = grid->grid_size.height();
    const auto [board_width, board_height] = shared::sgf_dimensions(sgf);
    // The lower limit of 2 also guarantees that each median below has values to work on.
    if (width < 2 || width > board_width || height < 2 || height > board_height)
        throw ValueError(QStringLiteral("Detected grid exceeds the SGF board size."));
    const auto &points = grid->intersections;
    const bool complete = points.size() == static_cast<size_t>(width) * static_cast<size_t>(height) &&
                          std::all_of(points.begin(), points.end(),
                                      [](const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
    if (!complete) throw ValueError(QStringLiteral("The detected grid has incomplete intersections."));

    recognition::GeometryResult result;
    // The median keeps one stray intersection from shifting a line: x values 100, 101, 100 and 140
    // give 100.5, where the mean would be 110.25.
    for (int c = 0; c < width; ++c) {
        std::vector<double> xs;
        for (int r = 0; r < height; ++r) xs.push_back(points[static_cast<size_t>(r * width + c)].x());
        result.columns.push_back(median(std::move(xs)));
    }
    for (int r = 0; r < height; ++r) {
        std::vector<double> ys;
        for (int c = 0; c < width; ++c) ys.push_back(points[static_cast<size_t>(r * width + c)].y());
        result.rows.push_back(median(std::move(ys)));
    }
    if (!strictly_increasing(result.columns) || !strictly_increasing(result.rows))
        throw ValueError(QStringLiteral("The detected grid lines are not ordered."));

    // The detected board part counts only when the board type is neither corner nor side; for
    // those two the setting decides, even if it is empty.
    const QString board_type = setting_text(settings, QStringLiteral("board_type"));
    const QString position = board_type == u"corner" ? setting_text(settings, QStringLiteral("corner_position"))
                             : board_type == u"side" ? setting_text(settings, QStringLiteral("side_position"))
                                                     : grid->board_part.trimmed().toLower();
    const bool names_side = position.contains(u"left") || position.contains(u"right") || position.contains(u"top") ||
                            position.contains(u"bottom");
    // A side board needs a named edge for this, and a corner position such as "top left" does not
    // qualify.
    const bool allow_convention = board_type == u"center" || position == u"center" || position == u"internal" ||
                                  (board_type == u"side" && names_side);
    const AxisPlacement columns = place_axis(width, board_width, position, u"left", u"right", previous.col_from(),
                                             previous.col_to(), allow_convention);
    const AxisPlacement rows = place_axis(height, board_height, position, u"bottom", u"top", previous.row_from(),
                                          previous.row_to(), allow_convention);
    // One axis without a first line is enough to make the view incomplete and add the reason
    // below.
    const bool whole = columns.first && rows.first;
    result.view = BoardView(columns.first, columns.last, rows.first, rows.last,
                            whole && (previous.is_arbitrary() || columns.by_convention || rows.by_convention));
    result.view.validate(sgf);
    result.width = width;
    result.height = height;
    if (!whole) result.reasons = {QStringLiteral("Specify absolute line ranges before saving.")};
    result.auto_safe = false;
    result.method = QStringLiteral("recognition_lab");
    return result;
}

} // namespace eklo::book
