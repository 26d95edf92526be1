#pragma once
// Changing the board size of placed diagrams: the root SZ of each diagram's SGF is rewritten and
// the ranges of its links are moved to fit.
#include "eklo_book/data/placements.h"

namespace eklo::book {

// The SGF with only its root SZ set to `size` (2..52). ValueError "Board size must be between 2 and
// 52.", "A readable SGF is required." and "{property}[{value}] lies outside the proposed board.
// Coordinates were not changed." (a pass "tt" is allowed on boards up to 19).
QString sgf_with_board_size(const QString &sgf, int size);

// Gives every diagram of the records the board size `size`, in one transaction per call, diagrams
// in id order: each stored SGF must still be the record's ("SGF changed; reload the list before
// saving."), all its links must lie on this book's pages ("Diagram belongs to another book or is
// no longer assigned. Reload the list."), each link's range is moved with resized_view, and the SGF
// is replaced. Before that every record needs a diagram and an SGF ("Assign an SGF to every
// selected frame first.") and two records of one diagram must agree ("SGF changed; reload the
// list."). Returns the number of diagrams changed; on error nothing is written.
int save_board_sizes(qint64 book_id, const QList<Placement> &records, int size);
int save_board_sizes(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                     const QList<Placement> &records, int size);

} // namespace eklo::book
