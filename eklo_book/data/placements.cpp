/*
 * Loads the links of a page span as records, and writes new board ranges back only if the database
 * still matches those records. Loading and saving share one row-to-view conversion, so a stored
 * range is compared in the form in which it was read. A caller therefore loads, works out views,
 * and passes the same records to the save, which refreshes them on success. The overloads without
 * a connection borrow one for the call, and the single-record ones go through the batch save.
 * Adapting a range to a resized board is a separate calculation without database access.
 */
#include "eklo_book/data/placements.h"

#include "eklo_book/data/book_records.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/book_view_schema.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QSet>
#include <algorithm>

namespace eklo::book {

namespace {

QString place(const Placement &p) {
    return QStringLiteral("Page %1, diagram %2: ").arg(p.page).arg(p.position ? QString::number(*p.position) : "?");
}

// Expects five neighbouring columns in the order col_from, col_to, row_from, row_to, is_arbitrary.
// They start at index 9 in the loading query and at 5 in the recheck, so a change to either SELECT
// list must keep these offsets right.
BoardView view_of(const Row &row, int first) {
    return BoardView::from_values(row[first], row[first + 1], row[first + 2], row[first + 3], sql_flag(row[first + 4]));
}

// The arbitrary flag counts even without any ends, so such a view still goes through validation.
bool has_range(const BoardView &v) { return !v.is_empty() || v.is_arbitrary(); }

} // namespace

QList<Placement> load_placements(const ConnectionPtr &c, const QString &schema, qint64 book_id, int start, int end,
                                 bool ensure_schema) {
    // The inner block ends this transaction before the table names are looked up and the rows are
    // streamed.
    if (ensure_schema) {
        Transaction transaction(*c);
        ConnectionSqlExecutor executor(c);
        eklo::shared::ensure_book_view_schema(executor, c->is_postgresql() ? schema : QString());
    }
    const BookTables t = book_tables(c, schema);
    // The LEFT JOIN keeps links that have no diagram; their SGF reads as empty. Sorting first on
    // "position_on_page IS NULL" puts links without a position last on both databases, which
    // differ in where they place nulls by default.
    auto cur = c->stream(
        QStringLiteral("SELECT l.link_id, p.page_number, l.position_on_page, l.diagram_id, d.sgf, "
                       "l.x0, l.y0, l.x1, l.y1, l.col_from, l.col_to, l.row_from, l.row_to, "
                       "l.is_arbitrary, l.n_var FROM %1 l JOIN %2 p ON p.page_id = l.page_id "
                       "LEFT JOIN %3 d ON d.diagram_id = l.diagram_id "
                       "WHERE p.book_id = ? AND p.page_number BETWEEN ? AND ? "
                       "ORDER BY p.page_number, l.position_on_page IS NULL, l.position_on_page, l.link_id")
            .arg(t.links, t.pages, t.diagrams),
        {book_id, start, end});
    QList<Placement> placements;
    while (const auto row = cur.fetchone()) {
        Placement p;
        p.link_id = (*row)[0].toLongLong();
        p.page = (*row)[1].toInt();
        p.position = optional_int((*row)[2]);
        p.diagram_id = optional_id((*row)[3]);
        p.sgf = (*row)[4].toString();
        for (int i = 0; i < 4; ++i) p.box[size_t(i)] = optional_int((*row)[5 + i]);
        p.stored = view_of(*row, 9);
        p.n_var = optional_int((*row)[14]).value_or(0);
        placements << p;
    }
    return placements;
}

QList<Placement> load_placements(qint64 book_id, int start, int end, bool ensure_schema) {
    return with_books_connection([&](const ConnectionPtr &c, const QString &schema) {
        return load_placements(c, schema, book_id, start, end, ensure_schema);
    });
}

int save_placements(const ConnectionPtr &c, const QString &schema, qint64 book_id,
                    const QList<PlacementChange> &changes) {
    if (changes.isEmpty()) return 0;
    // Repeats are refused up front: a second change to the same link would be compared with a
    // range the first had just overwritten.
    QSet<qint64> seen;
    for (const auto &[record, view] : changes) {
        if (seen.contains(record->link_id)) throw core::ValueError("A placement occurs more than once in the batch");
        seen.insert(record->link_id);
    }
    for (const auto &[record, view] : changes) {
        // A view without a range clears the link's range, so there is nothing to fit to a board.
        if (!has_range(view)) continue;
        try {
            // A record with an empty SGF passes no SGF at all, so the view is validated without a
            // board to compare with.
            view.validate(record->sgf.isEmpty() ? std::optional<QString>() : std::optional<QString>(record->sgf));
        } catch (const core::ValueError &e) {
            throw core::ValueError(place(*record) + e.message());
        }
    }
    QList<PlacementChange> ordered = changes;
    // Rows are visited by diagram, then link, with missing diagrams first as -1: (diagram 7, link
    // 12), (none, link 30), (7, 4) becomes 30, 4, 12. Batches that overlap thus meet shared rows
    // in the same order, which lowers the risk of a deadlock between their row locks.
    std::sort(ordered.begin(), ordered.end(), [](const PlacementChange &a, const PlacementChange &b) {
        return std::pair(a.first->diagram_id.value_or(-1), a.first->link_id) <
               std::pair(b.first->diagram_id.value_or(-1), b.first->link_id);
    });

    const BookTables t = book_tables(c, schema);
    const bool pg = c->is_postgresql();
    const QString lock = pg ? " FOR UPDATE" : "";
    {
        // SQLite takes the write lock before the checks; PostgreSQL locks the rows it reads.
        Transaction transaction(*c, TransactionLock::Immediate);
        for (const auto &[record, view] : ordered) {
            const auto link = c->run(
                QStringLiteral("SELECT l.diagram_id, l.x0, l.y0, l.x1, l.y1, l.col_from, l.col_to, "
                               "l.row_from, l.row_to, l.is_arbitrary, l.n_var FROM %1 l "
                               "JOIN %2 p ON p.page_id = l.page_id "
                               "WHERE l.link_id = ? AND p.book_id = ?%3")
                    .arg(t.links, t.pages, pg ? " FOR UPDATE OF l" : ""),
                {record->link_id, book_id});
            // A link that was deleted, or whose page is not in this book, gives no row and counts
            // as changed.
            bool same = !link.rows.isEmpty();
            if (same) {
                const Row row(link.columns, link.rows.first());
                const auto diagram_id = optional_id(row[0]);
                QString sgf;
                if (diagram_id) {
                    const auto d = c->run("SELECT sgf FROM " + t.diagrams + " WHERE diagram_id = ?" + lock,
                                          {*diagram_id});
                    if (!d.rows.isEmpty()) sgf = d.rows.first().first().toString();
                }
                std::array<std::optional<int>, 4> box;
                for (int i = 0; i < 4; ++i) box[size_t(i)] = optional_int(row[1 + i]);
                // Everything loaded that could affect the analysis must match, including the box
                // and n_var; null n_var becomes 0 as it did on loading. Page number and position
                // are not compared.
                same = diagram_id == record->diagram_id && sgf == record->sgf && box == record->box &&
                       view_of(row, 5) == record->stored && optional_int(row[10]).value_or(0) == record->n_var;
            }
            // Throwing inside the transaction block also undoes the updates already made for
            // earlier links in the batch.
            if (!same)
                throw core::ValueError(place(*record) + "placement or SGF changed after analysis; run analysis again");
            c->run("UPDATE " + t.links +
                       " SET col_from = ?, col_to = ?, row_from = ?, row_to = ?, is_arbitrary = ? WHERE link_id = ?",
                   {to_variant(view.col_from()), to_variant(view.col_to()), to_variant(view.row_from()),
                    to_variant(view.row_to()), view.is_arbitrary(), record->link_id});
        }
    }
    // Done only after the transaction block has ended, so a failed save leaves the records as
    // loaded. The pointers must stay valid until here.
    for (const auto &[record, view] : changes) record->stored = view;
    return int(changes.size());
}

int save_placements(qint64 book_id, const QList<PlacementChange> &changes) {
    if (changes.isEmpty()) return 0;
    return with_books_connection(
        [&](const ConnectionPtr &c, const QString &schema) { return save_placements(c, schema, book_id, changes); });
}

int save_placement(const ConnectionPtr &c, const QString &schema, qint64 book_id, Placement &record,
                   const BoardView &view) {
    return save_placements(c, schema, book_id, {{&record, view}});
}

int save_placement(qint64 book_id, Placement &record, const BoardView &view) {
    return save_placements(book_id, {{&record, view}});
}

BoardView resized_view(const BoardView &view, const QString &old_sgf, const QString &new_sgf) {
    const auto [old_w, old_h] = eklo::shared::sgf_dimensions(old_sgf);
    const auto [new_w, new_h] = eklo::shared::sgf_dimensions(new_sgf);
    if (old_w == new_w && old_h == new_h) return view.validate(new_sgf);
    // Rows keep their distance from the highest row: from height 19 to 13 the shift is -6, and
    // rows 10 to 19 become 4 to 13. Absent ends stay absent.
    const int shift = new_h - old_h;
    const auto moved = [shift](const BoardView::End &end) { return end ? BoardView::End(*end + shift) : end; };
    const BoardView shifted(view.col_from(), view.col_to(), moved(view.row_from()), moved(view.row_to()),
                            view.is_arbitrary());
    // Columns are not moved, so a narrower board can reject them: columns 10 to 19 on a board 13
    // wide and 13 high give way to the full range 1 to 13 both ways.
    try {
        return shifted.validate(new_sgf);
    } catch (const core::ValueError &) {
        return BoardView(1, new_w, 1, new_h, false);
    }
}

} // namespace eklo::book
