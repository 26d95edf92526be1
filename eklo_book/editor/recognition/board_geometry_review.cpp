/*
 * Turns what the geometry window holds into previews, batches and row updates, without touching a
 * widget. A manual preview settles the visible line counts first, then the view at the anchor,
 * then the lines between the corners, and refuses bad input with a ValueError whose text can be
 * shown. The other functions work on the list of loaded rows: they gather savable proposals, find
 * the next row to look at, and bring rows of a resized diagram into line. They share no state
 * beyond the rows passed in.
 */
#include "eklo_book/editor/recognition/board_geometry_review.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::book {

namespace {

using core::ValueError;

bool complete(const BoardView &v) { return v.col_from() && v.col_to() && v.row_from() && v.row_to(); }

// The six-digit limit keeps the later toInt() from overflowing; a sign, a decimal point or an
// empty text is refused.
bool plain_digits(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return digits.match(text.trimmed()).hasMatch();
}

ValueError check_failed(const core::Error &e) {
    return ValueError(QStringLiteral("Check visible line counts and ranges: %1").arg(e.message()));
}

std::pair<int, int> board_of(const QString &sgf) {
    try {
        return shared::sgf_dimensions(sgf);
    } catch (const core::Error &e) {
        throw check_failed(e);
    }
}

// The counts the preview uses, or the refusal to show.
std::pair<int, int> preview_counts(const QString &sgf, const ManualFields &f) {
    const QString &anchor = f.anchor;
    if (anchor == u"Full board") return board_of(sgf);
    if (anchor == u"Arbitrary") return {10, 10};
    QString columns = f.columns.trimmed();
    QString rows = f.rows.trimmed();
    // A side anchor spans one whole axis, so the typed count for that axis is overwritten and may
    // be blank. Top Side on a 19×19 board with 8 typed for rows gives 19 and 8.
    if (anchor == u"Top Side" || anchor == u"Bottom Side") columns = QString::number(board_of(sgf).first);
    if (anchor == u"Left Side" || anchor == u"Right Side") rows = QString::number(board_of(sgf).second);
    if (columns.isEmpty() || rows.isEmpty())
        throw ValueError(QStringLiteral(
            "Enter both visible line counts (columns and rows), or analyse the selected diagram first."));
    if (!plain_digits(columns) || !plain_digits(rows))
        throw ValueError(QStringLiteral("Visible line counts must be whole numbers, for example 10 and 8."));
    return {columns.toInt(), rows.toInt()};
}

} // namespace

ManualPreview manual_preview(const QString &sgf, const ManualFields &fields,
                             const std::optional<recognition::GeometryResult> &current) {
    // Stays outside the try: these errors already carry their final text, and the catch below
    // would put the "Check visible line counts" prefix on them as well.
    const auto [columns, rows] = preview_counts(sgf, fields);
    try {
        // For these two anchors the range fields are not parsed, so leftover text in them cannot
        // make the preview fail.
        const bool fixed = fields.anchor == u"Full board" || fields.anchor == u"Arbitrary";
        const BoardView previous = fixed ? BoardView()
                                         : BoardView::from_values(fields.col_from, fields.col_to, fields.row_from,
                                                                  fields.row_to);
        ManualPreview out;
        out.columns = columns;
        out.rows = rows;
        out.view = view_from_size(sgf, columns, rows, fields.anchor, previous);
        std::optional<GridCorners> corners = fields.corners;
        // Marked corners win over the measured ones. The emptiness tests are needed because
        // front() and back() on an empty vector are undefined.
        if (!corners && current && !current->columns.empty() && !current->rows.empty()) {
            corners = GridCorners{current->columns.front(), current->rows.front(), current->columns.back(),
                                  current->rows.back()};
        }
        out.result = manual_grid(corners, columns, rows, out.view);
        if (!complete(out.view)) {
            out.message = QStringLiteral(
                "Enter the unknown absolute range below; a side/internal fragment does not determine its offset.");
        } else if (!corners) {
            out.message = QStringLiteral(
                "Range ready. Optionally mark grid corners to check the overlay, then Save and next.");
        } else {
            out.message = QStringLiteral("Preview only. Save and next (Ctrl+Enter) confirms this diagram.");
        }
        return out;
    } catch (const core::Error &e) {
        throw check_failed(e);
    }
}

AcceptAllBatch accept_all_batch(QList<GeometryRow> &rows) {
    AcceptAllBatch batch;
    for (GeometryRow &row : rows) {
        if (!row.result) continue;
        // A result without a proposal of its own is counted as incomplete; the fallback of
        // proposal() to the stored range is not used here.
        if (!row.proposed || !complete(*row.proposed)) {
            ++batch.incomplete;
            continue;
        }
        // The change points at the placement inside `rows`, so the list must not be resized or
        // destroyed while the batch is in use.
        if (*row.proposed != row.placement.stored) batch.changes.append({&row.placement, *row.proposed});
    }
    return batch;
}

std::optional<int> next_unknown_row(const QList<GeometryRow> &rows, std::optional<int> shown) {
    const int n = int(rows.size());
    const int start = shown ? *shown + 1 : 0;
    // The modulo wraps the search: with 5 rows and row 3 shown it visits 4, 0, 1, 2 and skips 3.
    // An empty list never enters the loop, so there is no division by zero.
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (shown && i == *shown) continue;
        const GeometryRow &row = rows[i];
        if (!complete(row.placement.stored) || row.proposal() != row.placement.stored) return i;
    }
    return std::nullopt;
}

void follow_board_size(QList<GeometryRow> &rows, const QList<int> &selected, const QList<QString> &noted_sgf) {
    QHash<qint64, QString> new_sgf;
    QSet<int> chosen;
    for (int i : selected) {
        chosen.insert(i);
        const Placement &p = rows[i].placement;
        if (p.diagram_id) new_sgf.insert(*p.diagram_id, p.sgf);
    }
    for (int i = 0; i < rows.size(); ++i) {
        GeometryRow &row = rows[i];
        // A row without a diagram id is left as it is, even when selected.
        if (!row.placement.diagram_id || !new_sgf.contains(*row.placement.diagram_id)) continue;
        // Selected rows already hold the new SGF and range; resizing them again would move the
        // range twice. `noted_sgf` is indexed like `rows`, so both must keep the same order.
        if (!chosen.contains(i)) {
            const QString &sgf = new_sgf.value(*row.placement.diagram_id);
            row.placement.stored = resized_view(row.placement.stored, noted_sgf.value(i), sgf);
            row.placement.sgf = sgf;
        }
        // Both were worked out for the old board size.
        row.result.reset();
        row.proposed.reset();
        row.message = QStringLiteral("Board size saved to SGF");
    }
}

} // namespace eklo::book
