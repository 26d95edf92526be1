/*
 * Takes a board's lines from the page's vector grids, cuts them to the given box and returns them
 * in pixels from the box's top left corner. No matching grid gives an empty result, while a match
 * with fewer than two lines either way throws. The line lists come first, since sizes and edges
 * are derived from them.
 */
#include "eklo_recognition/pdf_vector_geometry.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/pdf_vector_grids.h"
#include "eklo_shared/sgf/sgf_parser.h"

namespace eklo::recognition {

std::optional<GeometryResult> vector_board_geometry(const PdfPage &page, const QRectF &box, const QString &sgf,
                                                    double scale) {
    const std::optional<VectorBoard> board = best_match(box, vector_grid_boxes(page));
    if (!board) return std::nullopt;
    // At a step of 12 points, a line up to 3 points outside the box still counts, and its position
    // can then be slightly negative.
    const double tol = 0.25 * board->step;
    GeometryResult r;
    r.method = QStringLiteral("pdf_vector");
    for (double x : board->xs)
        if (x >= box.left() - tol && x <= box.right() + tol) r.columns.push_back((x - box.left()) * scale);
    for (double y : board->ys)
        if (y >= box.top() - tol && y <= box.bottom() + tol) r.rows.push_back((y - box.top()) * scale);
    r.width = static_cast<int>(r.columns.size());
    r.height = static_cast<int>(r.rows.size());
    if (r.width < 2 || r.height < 2)
        throw core::ValueError(
            QStringLiteral("Vector grid in the box is unusable: %1 columns, %2 rows").arg(r.width).arg(r.height));
    // A side is the board's edge only when the board's own last line is inside the box.
    r.edges = board->edges;
    // A box around the first 10 of 19 columns keeps the left edge and loses the right one.
    if (r.width != board->columns) {
        r.edges.left = r.edges.left && board->xs.front() >= box.left() - tol;
        r.edges.right = r.edges.right && board->xs.back() <= box.right() + tol;
    }
    if (r.height != board->rows) {
        r.edges.top = r.edges.top && board->ys.front() >= box.top() - tol;
        r.edges.bottom = r.edges.bottom && board->ys.back() <= box.bottom() + tol;
    }
    fill_view(r, std::clamp(shared::first_sgf_size(sgf), 2, 52));
    const auto [cf, ct, rf, rt, arb] = r.view.parameters();
    r.auto_safe = r.reasons.isEmpty() && cf && ct && rf && rt;
    return r;
}

} // namespace eklo::recognition
