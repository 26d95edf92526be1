#pragma once
// The board geometry window's records and the decisions over them that need no window: the
// manual preview from the count, anchor and range fields, the batch of "Accept All", the next
// placement still to review, and the rows that follow a board-size change of a shared diagram.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/recognition/manual_board_geometry.h"
#include "eklo_recognition/board_geometry.h"

#include <QList>
#include <QString>

#include <optional>

namespace eklo::book {

// One placement of the loaded range with what the window made of it.
struct GeometryRow {
    Placement placement;
    std::optional<recognition::GeometryResult> result; // the last measurement
    std::optional<BoardView> proposed;                 // absent: the stored range is the proposal
    QString message;                                   // the "Result / reason" cell

    const BoardView &proposal() const { return proposed ? *proposed : placement.stored; }
};

// What the manual editing fields hold when a preview is asked for.
struct ManualFields {
    QString anchor;
    QString columns, rows;                      // visible line counts, as typed
    QString col_from, col_to, row_from, row_to; // the range fields, blank for unknown
    std::optional<GridCorners> corners;         // two marked intersections, when given
};

struct ManualPreview {
    recognition::GeometryResult result; // "manual", lines evenly spaced between the corners
    BoardView view;                     // the proposal
    int columns = 0, rows = 0;          // the counts used
    QString message;
};

// The manual preview of one placement: counts from the fields (the SGF's size for "Full board",
// 10 × 10 for "Arbitrary", the whole axis for the sides), the view at the anchor over the range
// fields, the lines between the given corners or those of `current`'s lines. ValueError with the
// text to show: "Enter both visible line counts (columns and rows), or analyse the selected diagram
// first.", "Visible line counts must be whole numbers, for example 10 and 8." or "Check visible line
// counts and ranges: {error}".
ManualPreview manual_preview(const QString &sgf, const ManualFields &fields,
                             const std::optional<recognition::GeometryResult> &current);

// The batch of "Accept All": rows with a result whose complete proposal differs from the stored
// range; rows with a result and an incomplete proposal are counted.
struct AcceptAllBatch {
    QList<PlacementChange> changes;
    int incomplete = 0;
};
AcceptAllBatch accept_all_batch(QList<GeometryRow> &rows);

// The first row after `shown` (then from the start up to it), other than `shown`, whose stored range
// has an unknown end or whose proposal differs from it.
std::optional<int> next_unknown_row(const QList<GeometryRow> &rows, std::optional<int> shown);

// After the board size of the selected rows' diagrams was saved (their records already carry the
// new SGF and stored range): every other row of a changed diagram takes the new SGF and its stored
// range moved with resized_view from `noted_sgf` (each row's SGF before the save); every row of a
// changed diagram loses its result and proposal and reads "Board size saved to SGF".
void follow_board_size(QList<GeometryRow> &rows, const QList<int> &selected, const QList<QString> &noted_sgf);

} // namespace eklo::book
