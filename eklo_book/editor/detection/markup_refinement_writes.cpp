// The engine's writes: accepted proposals, new boxes with their placeholder diagrams, deleted
// links, and the undo of each batch; one transaction each, optimistic on the stored coordinates.
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/book_view_schema.h"

#include <algorithm>
#include <set>

namespace eklo::book {

namespace {

// Table name as the store's config resolves it; the SQL below is joined from strings, while values
// go in as bound parameters.
QString T(const RefinementStore &s, const char *table) { return _dgr_table_name(s.config, QString::fromLatin1(table)); }

// The four coordinates still those of `box`; a stored fraction passes when it rounds to it.
const QString SAME_BOX = QStringLiteral(" AND ABS(x0 - ?) <= 0.5 AND ABS(y0 - ?) <= 0.5 AND ABS(x1 - ?) <= 0.5 AND "
                                        "ABS(y1 - ?) <= 0.5");
// Coordinates in x0, y0, x1, y1 order, which both the SET lists and the placeholders of SAME_BOX
// rely on.
QVariantList box_values(const WholeBox &b) { return {b[0], b[1], b[2], b[3]}; }

QString link_text(const QVariant &id) { return id.toString(); }

// Runs an INSERT and gives the new row's id. `key` must name the id column of the table, as
// PostgreSQL reads it back through RETURNING, while the other branch takes the cursor's lastrowid.
qint64 insert_returning(const RefinementStore &s, Cursor &cursor, const QString &sql, const QVariantList &values,
                        const char *key) {
    if (s.connection->is_postgresql())
        return cursor.execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return cursor.execute(sql, values).lastrowid().toLongLong();
}

// Runs `work` with a cursor inside one immediate transaction and hands back its result. The commit
// is left to `work`, which calls tx.commit() as its last database step, so an exception on the way
// skips it.
template <class Work>
auto in_transaction(const RefinementStore &s, Work &&work) {
    // A transaction still open on the connection is committed first, since SQLite refuses BEGIN
    // inside another transaction. Pending changes of the caller therefore become permanent here,
    // even if `work` then throws.
    if (s.connection->in_transaction()) s.connection->commit();
    Transaction tx(s.connection, TransactionLock::Immediate);
    Cursor cursor = s.connection->cursor();
    return work(cursor, tx);
}

// One link row as read inside the transaction. The writers keep a list of these in step with their
// own statements, so that later checks and the renumbering need no second query. The range fields
// stay empty unless page_links was asked for them.
struct PageLink {
    qint64 link_id = 0;
    QVariant position, diagram_id, n_var;
    std::optional<WholeBox> box;
    QVariant col_from, col_to, row_from, row_to;
    bool is_arbitrary = false;
};

std::optional<qint64> page_id_of(const RefinementStore &s, Cursor &cursor, int page) {
    const auto row = cursor
                         .execute("SELECT page_id FROM " + T(s, "book_pages") +
                                      " WHERE book_id = ? AND page_number = ?",
                                  {s.book_id, page})
                         .fetchone();
    if (!row) return std::nullopt;
    return (*row)[0].toLongLong();
}

// Reads the links of a page by position, then link id. That order settles the numbering of links
// with identical boxes or without one. The deletion asks for the ranges because its undo has to
// put them back.
QList<PageLink> page_links(const RefinementStore &s, Cursor &cursor, qint64 page_id, bool with_ranges) {
    QString sql = "SELECT link_id, position_on_page, diagram_id, n_var, x0, y0, x1, y1";
    if (with_ranges) sql += ", col_from, col_to, row_from, row_to, is_arbitrary";
    sql += " FROM " + T(s, "page_diagram_links") + " WHERE page_id = ? ORDER BY position_on_page, link_id";
    QList<PageLink> links;
    for (const Row &r : cursor.execute(sql, {page_id}).fetchall()) {
        PageLink l;
        l.link_id = r[0].toLongLong();
        l.position = r[1];
        l.diagram_id = r[2];
        l.n_var = r[3];
        // One null coordinate is enough to leave the link without a box. The others are rounded to
        // whole points, so they compare directly with the whole boxes of the proposals.
        if (!r[4].isNull() && !r[5].isNull() && !r[6].isNull() && !r[7].isNull())
            l.box = rounded_box({r[4].toDouble(), r[5].toDouble(), r[6].toDouble(), r[7].toDouble()});
        if (with_ranges) {
            l.col_from = r[8];
            l.col_to = r[9];
            l.row_from = r[10];
            l.row_to = r[11];
            l.is_arbitrary = r[12].toBool();
        }
        links.append(l);
    }
    return links;
}

QList<std::pair<qint64, QVariant>> positions_of(const QList<PageLink> &links) {
    QList<std::pair<qint64, QVariant>> out;
    for (const PageLink &l : links) out.append({l.link_id, l.position});
    return out;
}

// Moves a link from `old_box` to `new_box` if it still lies at `old_box`. With 10 expected, a
// stored x0 of 10.4 matches, while 11 or null matches no row; the row count is then 0 and `error`,
// with the link id filled in, is thrown. The undo calls this with the two boxes swapped.
void update_box(const RefinementStore &s, Cursor &cursor, const QVariant &link_id, const WholeBox &old_box,
                const WholeBox &new_box, const QString &error) {
    cursor.execute("UPDATE " + T(s, "page_diagram_links") + " SET x0 = ?, y0 = ?, x1 = ?, y1 = ? WHERE link_id = ?" +
                       SAME_BOX,
                   box_values(new_box) + QVariantList{link_id.toLongLong()} + box_values(old_box));
    if (cursor.rowcount() != 1) throw core::RuntimeError(error.arg(link_text(link_id)));
}

// Links with a box in reading order (identical boxes keep their read order), those without after.
void renumber(const RefinementStore &s, Cursor &cursor, const QList<PageLink> &links) {
    // `rects` and `boxed` run in parallel: rects[k] is the box of links[boxed[k]]. The sort
    // returns bare rectangles, so this pairing is what leads back to the links.
    Boxes rects;
    QList<qsizetype> boxed, boxless;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links[i].box) {
            const WholeBox &b = *links[i].box;
            rects.push_back(QRectF(b[0], b[1], b[2] - b[0], b[3] - b[1]));
            boxed.append(i);
        } else {
            boxless.append(i);
        }
    }
    const Boxes sorted = _sort_diagram_boxes_reading_order(rects);
    QList<qsizetype> order;
    std::vector<bool> placed(rects.size(), false);
    // Each sorted rectangle takes the first equal one not yet placed. With links 0 and 1 on the
    // same box, the first copy takes link 0 and the second link 1; without `placed` both would
    // resolve to link 0 and link 1 would get no number.
    for (const QRectF &r : sorted)
        for (size_t k = 0; k < rects.size(); ++k)
            if (!placed[k] && rects[k] == r) {
                placed[k] = true;
                order.append(boxed[qsizetype(k)]);
                break;
            }
    order.append(boxless);
    // Numbers run from 1 without gaps: three links with boxes and two without get 1 to 3 and 4 to
    // 5. `links` must hold the page's links as they now stand, as a link left out keeps its old
    // number.
    int position = 0;
    for (const qsizetype i : order)
        cursor.execute("UPDATE " + T(s, "page_diagram_links") + " SET position_on_page = ? WHERE link_id = ?",
                       {++position, links[i].link_id});
}

// The set drops repeats and sorts ascending; its size tells the callers whether a request stays on
// one page.
std::set<int> page_set(const QList<PreviewItem> &items) {
    std::set<int> pages;
    for (const PreviewItem &item : items) pages.insert(item.page);
    return pages;
}

const QString CHANGED_AFTER_PREVIEW = QStringLiteral("Diagram link %1 changed after preview; reload the page.");

} // namespace

QList<int> pages_of(const QList<PreviewItem> &items) {
    const std::set<int> pages = page_set(items);
    return QList<int>(pages.begin(), pages.end());
}

QList<int> markup_refinement_pages(const RefinementStore &s, int start_page, int end_page, int page_count,
                                   bool include_unmarked) {
    // Both ends are inclusive and clamped to the book: 0 to 50 in a book of 12 pages becomes 1 to
    // 12. A range that is empty after this gives no pages.
    const int first = std::max(1, start_page), last = std::min(end_page, page_count);
    if (page_count <= 0 || first > last) return {};
    QList<int> pages;
    if (include_unmarked) {
        for (int p = first; p <= last; ++p) pages.append(p);
        return pages;
    }
    Cursor cursor = s.connection->cursor();
    // DISTINCT is needed because the join yields a page once per link. A link counts as a stored
    // box when none of its four coordinates is null.
    for (const Row &r :
         cursor
             .execute("SELECT DISTINCT p.page_number FROM " + T(s, "book_pages") + " p JOIN " +
                          T(s, "page_diagram_links") +
                          " l ON l.page_id = p.page_id WHERE p.book_id = ? AND p.page_number BETWEEN ? "
                          "AND ? AND l.x0 IS NOT NULL AND l.y0 IS NOT NULL AND l.x1 IS NOT NULL AND l.y1 "
                          "IS NOT NULL ORDER BY p.page_number",
                      {s.book_id, first, last})
             .fetchall())
        pages.append(r[0].toInt());
    return pages;
}

// Reads the page's complete boxes with their fractions kept, unlike page_links, which rounds them.
QList<StoredRow> markup_refinement_rows(const RefinementStore &s, int page_number) {
    Cursor cursor = s.connection->cursor();
    QList<StoredRow> rows;
    for (const Row &r :
         cursor
             .execute("SELECT l.link_id, l.position_on_page, l.x0, l.y0, l.x1, l.y1 FROM " +
                          T(s, "page_diagram_links") + " l JOIN " + T(s, "book_pages") +
                          " p ON p.page_id = l.page_id WHERE p.book_id = ? AND p.page_number = ? AND l.x0 IS NOT NULL "
                          "AND l.y0 IS NOT NULL AND l.x1 IS NOT NULL AND l.y1 IS NOT NULL "
                          "ORDER BY l.position_on_page, l.link_id",
                      {s.book_id, page_number})
             .fetchall()) {
        // A null or zero position is replaced by the row's place in this result, so such a row
        // read third is given 3. The database is not changed.
        const int position = r[1].isNull() ? 0 : r[1].toInt();
        rows.append({r[0].toLongLong(),
                     position == 0 ? int(rows.size()) + 1 : position,
                     {r[2].toDouble(), r[3].toDouble(), r[4].toDouble(), r[5].toDouble()}});
    }
    return rows;
}

int apply_markup_refinement(const RefinementStore &s, const QList<PreviewItem> &items, MarkupUndoHistory &history) {
    if (items.isEmpty()) return 0;
    // A single new box sends the whole list to the other function, which can insert and renumber.
    // What remains here are plain moves of existing links; these may span several pages and leave
    // the positions as they are.
    for (const PreviewItem &item : items)
        if (item.kind == QStringLiteral("missing") || !item.stored)
            return apply_markup_refinement_with_missing(s, items, history);
    UndoBatch batch;
    in_transaction(s, [&](Cursor &cursor, Transaction &tx) {
        for (const PreviewItem &item : items) {
            // A stale link throws before the commit and before the history is touched, so one
            // changed box stops the whole request.
            update_box(s, cursor, item.link_id, *item.stored, item.proposed, CHANGED_AFTER_PREVIEW);
            batch.updated.append({item.link_id, item.page, *item.stored, item.proposed});
        }
        tx.commit();
    });
    history.append(batch);
    return int(items.size());
}

int apply_markup_refinement_with_missing(const RefinementStore &s, const QList<PreviewItem> &items,
                                         MarkupUndoHistory &history) {
    // An empty list is refused too, as its set has size 0. One page is required because the batch
    // holds a single page id and one list of earlier positions.
    if (page_set(items).size() != 1)
        throw core::ValueError(QStringLiteral("Missing diagram proposals must be accepted one page at a time."));
    const int page = items[0].page;
    UndoBatch batch;
    batch.page = page;
    const int written = in_transaction(s, [&](Cursor &cursor, Transaction &tx) {
        std::optional<qint64> page_id = page_id_of(s, cursor, page);
        // A page without a row gets one, as the links need its id. The flag lets the undo remove
        // that row again.
        if (!page_id) {
            page_id = insert_returning(s, cursor,
                                       "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                       {s.book_id, page}, "page_id");
            batch.page_created = true;
        }
        batch.page_id = page_id;
        QList<PageLink> links = page_links(s, cursor, *page_id, false);
        // Positions are taken before the first write, since renumber may change those of links
        // that no proposal names.
        batch.positions_before = positions_of(links);
        // Existing boxes are moved before new ones are tested. When 0,0,200,100 shrinks to
        // 0,0,100,100, a new box 100,0,200,100 no longer overlaps it; against the old box it would
        // lie wholly inside.
        for (const PreviewItem &item : items) {
            if (!item.stored || item.kind == QStringLiteral("missing")) continue;
            update_box(s, cursor, item.link_id, *item.stored, item.proposed, CHANGED_AFTER_PREVIEW);
            batch.updated.append({item.link_id, page, *item.stored, item.proposed});
            // The copy in memory follows the update, because the overlap test and renumber read it
            // instead of the table.
            for (PageLink &l : links)
                if (l.link_id == item.link_id.toLongLong()) l.box = item.proposed;
        }
        for (const PreviewItem &item : items) {
            if (item.stored && item.kind != QStringLiteral("missing")) continue;
            const WholeBox &box = item.proposed;
            // A box already on the page is skipped without an error and is not counted. As
            // inserted links join `links`, the same proposal given twice is inserted once.
            if (std::any_of(links.begin(), links.end(), [&](const PageLink &l) { return l.box == box; })) continue;
            // A near match, scoring 0.55 or more, is treated as a change since the preview and
            // stops the whole apply. Links without a box cannot conflict.
            if (std::any_of(links.begin(), links.end(), [&](const PageLink &l) {
                    return l.box && overlap_score(point_box(*l.box), point_box(box)) >= 0.55;
                }))
                throw core::RuntimeError(
                    QStringLiteral("A diagram now overlaps this NEW proposal; reload the page before accepting it."));
            // `next` is a provisional position, replaced by renumber below. The name uses the
            // proposal's own number if it has one: with four links on page 12 and position 0, it
            // becomes "Markup p12 #5".
            const int next = int(links.size()) + 1;
            const int name_position = item.position > 0 ? item.position : next;
            // The diagram goes in before the link, which stores its id. Width and height are at
            // least 1, so a box 10,10,10,40 is stored as 1 by 30. The type written here is what
            // the undo checks before it deletes the diagram.
            const qint64 diagram_id = insert_returning(
                s, cursor,
                "INSERT INTO " + T(s, "book_diagrams") +
                    " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                    " VALUES (?, ?, 'en', ?, 'arbitrary', ?, ?, 'markup_placeholder')",
                {s.book_id, QString::fromLatin1(PLACEHOLDER_SGF),
                 QStringLiteral("Markup p%1 #%2").arg(page).arg(name_position), std::max(1, box[2] - box[0]),
                 std::max(1, box[3] - box[1])},
                "diagram_id");
            const qint64 link_id = insert_returning(
                s, cursor,
                "INSERT INTO " + T(s, "page_diagram_links") +
                    " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
                QVariantList{*page_id, diagram_id, next} + box_values(box), "link_id");
            links.append({link_id, next, diagram_id, 0, box, {}, {}, {}, {}, false});
            batch.inserted.append({link_id, diagram_id, page, box});
        }
        // Reached when each proposal was already on the page. The rollback ends the transaction
        // with the positions untouched, and the result 0 keeps an empty batch out of the history.
        if (batch.updated.isEmpty() && batch.inserted.isEmpty()) {
            tx.rollback();
            return 0;
        }
        // Renumbering waits until both loops are done, so moved and new boxes take their places in
        // one reading order.
        renumber(s, cursor, links);
        tx.commit();
        return int(batch.updated.size() + batch.inserted.size());
    });
    if (written > 0) history.append(batch);
    return written;
}

int delete_markup_refinement_items(const RefinementStore &s, const QList<PreviewItem> &items,
                                   MarkupUndoHistory &history) {
    QList<PreviewItem> stored;
    // Proposals without a stored box have no link to delete and are passed over; if none remains,
    // the result is 0 and no batch is added.
    for (const PreviewItem &item : items)
        if (item.stored) stored.append(item);
    if (stored.isEmpty()) return 0;
    if (page_set(stored).size() != 1)
        throw core::ValueError(QStringLiteral("Diagram links must be deleted one page at a time."));
    const int page = stored[0].page;
    UndoBatch batch;
    batch.page = page;
    in_transaction(s, [&](Cursor &cursor, Transaction &tx) {
        // This must precede page_links, whose query with ranges fails if the range columns do not
        // exist.
        ConnectionSqlExecutor executor(s.connection);
        shared::ensure_book_view_schema(executor,
                                        s.connection->is_postgresql() ? _viewer_pg_schema(s.config) : QString());
        const std::optional<qint64> page_id = page_id_of(s, cursor, page);
        // A page without a row gives an empty list, so the first item below is reported as
        // changed.
        QList<PageLink> links = page_id ? page_links(s, cursor, *page_id, true) : QList<PageLink>();
        batch.positions_before = positions_of(links);
        for (const PreviewItem &item : stored) {
            const qint64 id = item.link_id.toLongLong();
            const auto it = std::find_if(links.begin(), links.end(),
                                         [&](const PageLink &l) { return l.link_id == id; });
            // A link that has left the page, lost its box or moved is refused. The same link
            // listed twice is refused as well, because the first pass erases it from `links`.
            if (it == links.end() || it->box != item.stored) throw core::RuntimeError(CHANGED_AFTER_PREVIEW.arg(id));
            cursor.execute("DELETE FROM " + T(s, "page_diagram_links") + " WHERE link_id = ?" + SAME_BOX,
                           QVariantList{id} + box_values(*item.stored));
            if (cursor.rowcount() != 1)
                throw core::RuntimeError(
                    QStringLiteral("Diagram link %1 changed after preview; deletion stopped.").arg(id));
            // The entry is copied before the erase, which invalidates `it`. It holds what the undo
            // needs to rebuild the link row; the diagram row itself is not deleted here.
            batch.deleted.append({*page_id, id, it->diagram_id, it->position, it->n_var, *it->box, page, it->col_from,
                                  it->col_to, it->row_from, it->row_to, it->is_arbitrary});
            links.erase(it);
        }
        // Closes the gaps: after the second of three links is deleted, the other two are numbered
        // 1 and 2 in reading order.
        renumber(s, cursor, links);
        tx.commit();
    });
    history.append(batch);
    return int(batch.deleted.size());
}

std::pair<int, std::optional<int>> undo_markup_refinement(const RefinementStore &s, MarkupUndoHistory &history) {
    if (history.isEmpty()) return {0, std::nullopt};
    // Batches are undone newest first, because an older one expects the coordinates that stood
    // before the newer one was written. This is a reference into the history, so the page and
    // count are taken from it before removeLast.
    const UndoBatch &batch = history.last();
    in_transaction(s, [&](Cursor &cursor, Transaction &tx) {
        for (const UpdatedEntry &e : batch.updated)
            update_box(s, cursor, e.link_id, e.new_box, e.old_box,
                       QStringLiteral("Diagram link %1 changed after refinement; undo stopped."));
        // The link is deleted first, or the NOT EXISTS test would still find it. The diagram goes
        // only if it is still a placeholder and no other link uses it; otherwise it stays, without
        // an error.
        for (const InsertedEntry &e : batch.inserted) {
            cursor.execute("DELETE FROM " + T(s, "page_diagram_links") + " WHERE link_id = ?" + SAME_BOX,
                           QVariantList{e.link_id} + box_values(e.box));
            if (cursor.rowcount() != 1)
                throw core::RuntimeError(
                    QStringLiteral("New diagram link %1 changed after insertion; undo stopped.").arg(e.link_id));
            cursor.execute("DELETE FROM " + T(s, "book_diagrams") +
                               " WHERE diagram_id = ? AND diagram_type = 'markup_placeholder' AND NOT EXISTS "
                               "(SELECT 1 FROM " +
                               T(s, "page_diagram_links") + " WHERE diagram_id = ?)",
                           {e.diagram_id, e.diagram_id});
        }
        // Links return under their old ids, so older batches that name those ids can still be
        // undone afterwards.
        for (const DeletedEntry &e : batch.deleted) {
            cursor.execute("INSERT INTO " + T(s, "page_diagram_links") +
                               " (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           QVariantList{e.link_id, e.page_id, e.diagram_id, e.position, e.n_var} + box_values(e.box));
            cursor.execute(
                "UPDATE " + T(s, "page_diagram_links") +
                    " SET col_from = ?, col_to = ?, row_from = ?, row_to = ?, is_arbitrary = ? WHERE link_id = ?",
                {e.col_from, e.col_to, e.row_from, e.row_to, e.is_arbitrary, e.link_id});
        }
        // Runs after the reinserts, since the deleted links are in this list too and must exist to
        // be updated. Links added to the page since then keep their numbers. The list is empty for
        // a batch of plain moves.
        for (const auto &[link_id, position] : batch.positions_before)
            cursor.execute("UPDATE " + T(s, "page_diagram_links") + " SET position_on_page = ? WHERE link_id = ?",
                           {position, link_id});
        // The page row goes only if this batch created it and no link refers to it any more; a
        // link added in the meantime keeps it.
        if (batch.page_created && batch.positions_before.isEmpty() && batch.page_id)
            cursor.execute("DELETE FROM " + T(s, "book_pages") + " WHERE page_id = ? AND NOT EXISTS (SELECT 1 FROM " +
                               T(s, "page_diagram_links") + " WHERE page_id = ?)",
                           {*batch.page_id, *batch.page_id});
        tx.commit();
    });
    // A batch of plain moves has no page of its own, so the first updated entry supplies it. If
    // that batch spanned pages 3 and 7 in this order, 3 is returned.
    std::optional<int> page = batch.page;
    if (!page) {
        if (!batch.updated.isEmpty()) page = batch.updated[0].page;
        else if (!batch.inserted.isEmpty()) page = batch.inserted[0].page;
        else if (!batch.deleted.isEmpty()) page = batch.deleted[0].page;
    }
    const int count = int(batch.updated.size() + batch.inserted.size() + batch.deleted.size());
    // Reached only after the transaction has returned. If a check throws, the batch remains the
    // newest and the undo can be tried again.
    history.removeLast();
    return {count, page};
}

} // namespace eklo::book
