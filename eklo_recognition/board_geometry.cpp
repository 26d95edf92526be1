/*
 * Turns a diagram crop into the board range it shows. The grid found in the crop gives line
 * counts, line positions and edges, and these with the SGF's board size fix the range. Stone
 * diameter and line step are then compared with the book's values where given. Doubts do not stop
 * the work: each adds a text to `reasons`, and a single one keeps `auto_safe` false. Only a crop
 * without a grid throws.
 */
#include "eklo_recognition/board_geometry.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QVariantList>

#include <cmath>

namespace eklo::recognition {

namespace {
QVariantList doubles(const std::vector<double> &v) {
    QVariantList out;
    for (double d : v) out << d;
    return out;
}
} // namespace

// The edges are not written out; they show only through `view` and `reasons`.
QVariantMap GeometryResult::to_map() const {
    QVariantMap m{{QStringLiteral("view"), view.to_dict()}, {QStringLiteral("width"), width},
                  {QStringLiteral("height"), height},       {QStringLiteral("columns"), doubles(columns)},
                  {QStringLiteral("rows"), doubles(rows)},  {QStringLiteral("auto_safe"), auto_safe},
                  {QStringLiteral("reasons"), reasons},     {QStringLiteral("method"), method}};
    // The key is present even when no diameter was measured, then with an invalid QVariant.
    m.insert(QStringLiteral("diameter"), diameter ? QVariant(*diameter) : QVariant());
    return m;
}

// Reads `width`, `height` and `edges` from `r`, so they must be set before the call.
void fill_view(GeometryResult &r, int size) {
    using End = shared::BoardView::End;
    End cf, ct, rf, rt;
    const GridEdges &e = r.edges;
    if (r.width > size || r.height > size) {
        r.reasons << QStringLiteral("The grid shows %1x%2 lines, more than the %3x%3 board")
                         .arg(r.width)
                         .arg(r.height)
                         .arg(size);
        // No range can hold more lines than the board, so the view goes back to its default.
        r.view = shared::BoardView();
        return;
    }
    if (e.left && e.right && r.width != size)
        r.reasons << QStringLiteral("Both side edges seen but %1 columns on a %2 board").arg(r.width).arg(size);
    // One edge is enough to fix an axis: 10 columns with only the right edge on a 19 board give 10
    // to 19. With both edges seen, the left one counts.
    if (e.left) cf = 1, ct = r.width;
    else if (e.right) cf = size - r.width + 1, ct = size;
    else r.reasons << QStringLiteral("Columns are cut on both sides: their offset is unknown");
    if (e.top && e.bottom && r.height != size)
        r.reasons << QStringLiteral("Top and bottom edges seen but %1 rows on a %2 board").arg(r.height).arg(size);
    // Rows count from the bottom, so here the bottom edge starts at 1 and the top edge ends at
    // `size`.
    if (e.bottom) rf = 1, rt = r.height;
    else if (e.top) rf = size - r.height + 1, rt = size;
    else r.reasons << QStringLiteral("Rows are cut at the top and bottom: their offset is unknown");
    r.view = shared::BoardView(cf, ct, rf, rt);
}

GeometryResult detect_board_geometry(const cv::Mat &crop, const QString &sgf, const std::vector<double> &diameters,
                                     const std::vector<std::pair<double, double>> &grid_steps) {
    const GridInfo g = GridDetector().detect_grid(crop);
    if (g.empty()) throw core::ValueError(QStringLiteral("No board grid found in the crop"));
    GeometryResult r;
    r.method = QStringLiteral("grid");
    r.width = g.columns();
    r.height = g.rows();
    r.columns = g.v_lines;
    r.rows = g.h_lines;
    r.edges = g.edges;
    const int size = std::clamp(shared::first_sgf_size(sgf), 2, 52);
    fill_view(r, size);
    StoneRecognizer stones;
    // Called for the diameter it leaves in `last_measured_diameter`; the stones themselves are not
    // used.
    stones.detect_stones(crop, g);
    r.diameter = stones.last_measured_diameter;
    if (!grid_steps.empty()) {
        // Mean step over the gaps between lines: 10 lines spanning 180 px give 20. The `max`
        // avoids dividing by zero for a single line.
        const double sx = (g.v_lines.back() - g.v_lines.front()) / std::max(1, r.width - 1);
        const double sy = (g.h_lines.back() - g.h_lines.front()) / std::max(1, r.height - 1);
        const bool near = std::any_of(grid_steps.begin(), grid_steps.end(), [&](const auto &s) {
            // Both steps must fit the same pair, within 12% of the book's: 20 px accepts 17.6 to
            // 22.4.
            return std::abs(s.first - sx) <= 0.12 * s.first && std::abs(s.second - sy) <= 0.12 * s.second;
        });
        if (!near)
            r.reasons
                << QStringLiteral("Line step %1x%2 px differs from the book's").arg(sx, 0, 'f', 1).arg(sy, 0, 'f', 1);
    }
    if (!diameters.empty() && r.diameter) {
        const bool near = std::any_of(diameters.begin(), diameters.end(),
                                      [&](double d) { return std::abs(d - *r.diameter) <= 0.2 * d; });
        if (!near)
            r.reasons << QStringLiteral("Stone diameter %1 px differs from the book's").arg(*r.diameter, 0, 'f', 1);
    }
    const auto [cf, ct, rf, rt, arb] = r.view.parameters();
    // Must come after every check that can add a reason.
    r.auto_safe = r.reasons.isEmpty() && cf && ct && rf && rt;
    return r;
}

} // namespace eklo::recognition
