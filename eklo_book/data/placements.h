#pragma once
// Placed diagrams and their board ranges: reading the placements of a book's pages, saving new
// ranges with a check that nothing changed since they were read, and moving ranges when a
// diagram's board size changes.
#include "eklo_book/db/connection.h"
#include "eklo_shared/board_view/board_view.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace eklo::book {

using eklo::shared::BoardView;

// One page-diagram link as the range tools see it.
struct Placement {
    qint64 link_id = 0;
    int page = 0;
    std::optional<int> position;
    std::optional<qint64> diagram_id;
    QString sgf;                           // the linked diagram's SGF, or empty
    std::array<std::optional<int>, 4> box; // x0, y0, x1, y1 in PDF points
    BoardView stored;                      // the link's stored range
    int n_var = 0;                         // empty reads as 0

    bool operator==(const Placement &) const = default;
};

using PlacementChange = std::pair<Placement *, BoardView>;

// The links of the book's pages start..end, ordered by page, position and link id, on a
// connection of its own (the active books database). With `ensure_schema` the range columns are
// added first when missing, and that is committed.
QList<Placement> load_placements(qint64 book_id, int start, int end, bool ensure_schema = true);
// The same on an open connection; `schema` names the PostgreSQL schema of the book tables.
QList<Placement> load_placements(const ConnectionPtr &connection, const QString &schema, qint64 book_id, int start,
                                 int end, bool ensure_schema = true);

// Saves each change's view as the range of its link, in one transaction (SQLite "BEGIN
// IMMEDIATE", PostgreSQL row locks) after checking every link and diagram against its record;
// returns the number saved. After the commit each record's `stored` is its new view. Errors:
// "A placement occurs more than once in the batch"; "Page {page}, diagram {position}: {reason}"
// for a view that does not fit the record's SGF; "Page {page}, diagram {position}: placement or
// SGF changed after analysis; run analysis again". On error nothing is written.
int save_placements(qint64 book_id, const QList<PlacementChange> &changes);
int save_placements(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                    const QList<PlacementChange> &changes);
// One placement as a batch of one; returns 1.
int save_placement(qint64 book_id, Placement &record, const BoardView &view);
int save_placement(const ConnectionPtr &connection, const QString &schema, qint64 book_id, Placement &record,
                   const BoardView &view);

// The view for the diagram's new SGF: validated as it is when the board size is unchanged;
// otherwise its rows moved by (new height - old height), columns kept, and validated; when that
// does not fit, the whole new board (not arbitrary).
BoardView resized_view(const BoardView &view, const QString &old_sgf, const QString &new_sgf);

} // namespace eklo::book
