/*
 * Stores the diagram boxes of a book's pages in the books database, replaces them while holding on
 * to the diagrams already linked, and deletes them by page range or for the whole book. Two table
 * layouts are served, pages with links to diagrams or the single Book_Pages_Dias table, and the
 * choice is made anew inside each transaction that touches boxes. Each write opens its own
 * connection and works in an immediate transaction, so its changes take effect together at the
 * commit. Replacing, range deletion and whole-book clearing start over on a new connection when
 * SQLite reports a lock; errors on PostgreSQL are not retried.
 */
#include "eklo_book/editor/detection/page_markup_store.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/diagram_scan_status.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QThread>

#include <cmath>

namespace eklo::book {

namespace {

// Made on first use, so the logging system is not touched during static initialisation.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.page_markup"));
    return logger;
}

// A lock is told by the message text, not by the exception's type, so it is recognised whichever
// class carries it. The retry loops below all rest on this wording.
bool is_locked(const std::exception &e) {
    return QString::fromUtf8(e.what()).contains(QStringLiteral("database is locked"), Qt::CaseInsensitive);
}

// Table names as they go into the SQL text: bare on SQLite, qualified by the schema on PostgreSQL.
struct Tables {
    QString pages, links, diagrams, scans;
    QString schema; // empty on SQLite
};

Tables tables_for(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config) {
    if (!connection->is_postgresql())
        return {QStringLiteral("book_pages"), QStringLiteral("page_diagram_links"), QStringLiteral("book_diagrams"),
                QLatin1String(PAGE_SCANS_TABLE), QString()};
    // A schema name cannot be bound as a parameter and becomes part of the statement's text, so it
    // passes check_schema_name before any table name is built from it.
    const QString schema = check_schema_name(_viewer_pg_schema(config));
    return {qualified_table(schema, QStringLiteral("book_pages")),
            qualified_table(schema, QStringLiteral("page_diagram_links")),
            qualified_table(schema, QStringLiteral("book_diagrams")),
            qualified_table(schema, QLatin1String(PAGE_SCANS_TABLE)), schema};
}

// The books connection of the active profile, with the test-settable busy wait on SQLite.
BooksConnection open_connection(double timeout, int busy_timeout_ms) {
    BooksConnection books = _viewer_open_books_connection(timeout);
    if (books.connection && !books.connection->is_postgresql() && busy_timeout_ms != 30000)
        books.connection->run(QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, busy_timeout_ms)));
    return books;
}

// Swallows every exception because it runs inside catch handlers and in a destructor: a second
// error there would hide the first one or end the program.
void close_quietly(const BooksConnection &books) {
    try {
        _viewer_close_books_connection(books);
    } catch (...) {
    }
}

// Looks the page up and inserts it only when it is missing. It has to run inside the caller's
// transaction: on SQLite the immediate lock keeps another writer from adding the same page between
// the lookup and the insert.
qint64 get_or_create_page_id(Cursor &cursor, const Tables &t, qint64 book_id, int page_number) {
    if (const std::optional<Row> row =
            cursor
                .execute(QStringLiteral("SELECT page_id FROM %1 WHERE book_id = ? AND page_number = ?").arg(t.pages),
                         {book_id, page_number})
                .fetchone())
        return (*row)[0].toLongLong();
    // PostgreSQL hands the new id back through RETURNING; on SQLite it is read from lastrowid
    // right after the insert, before another statement can change it.
    if (cursor.connection().is_postgresql()) {
        const std::optional<Row> row =
            cursor
                .execute(QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (?, ?) RETURNING page_id")
                             .arg(t.pages),
                         {book_id, page_number})
                .fetchone();
        return (*row)[0].toLongLong();
    }
    cursor.execute(QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (?, ?)").arg(t.pages),
                   {book_id, page_number});
    return cursor.lastrowid().toLongLong();
}

// Adds a diagram row for a box that no old link matches, so that the new link has a diagram to
// point at. Its type marks it as a placeholder, which is how _delete_diagram_markup_range later
// finds it. Width and height are at least 1: a box with x0 = x1 = 40 is stored with w = 1.
qint64 create_placeholder_diagram(Cursor &cursor, const Tables &t, qint64 book_id, int page_number, int position,
                                  const StoredBox &box) {
    const QVariantList values{book_id,
                              QString::fromLatin1(PLACEHOLDER_SGF),
                              QStringLiteral("en"),
                              QStringLiteral("Markup p%1 #%2").arg(page_number).arg(position),
                              QStringLiteral("arbitrary"),
                              std::max(1, box.x1 - box.x0),
                              std::max(1, box.y1 - box.y0),
                              QString::fromLatin1(MARKUP_PLACEHOLDER_TYPE)};
    const QString insert = QStringLiteral(
                               "INSERT INTO %1 (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(t.diagrams);
    if (cursor.connection().is_postgresql())
        return cursor.execute(insert + QStringLiteral(" RETURNING diagram_id"), values)
            .fetchone()
            .value()[0]
            .toLongLong();
    cursor.execute(insert, values);
    return cursor.lastrowid().toLongLong();
}

// A link of the page as it stood before its deletion. `taken` is set once a new box has claimed
// it, so one old link serves at most one box. The diagram id stays a QVariant and is written back
// just as it was read.
struct OldLink {
    QVariant diagram_id;
    int n_var = 0;
    StoredBox box;
    bool taken = false;
    // col_from, col_to, row_from, row_to, is_arbitrary: the visible range a reviewer measured,
    // kept with the diagram (empty when the links have no range columns).
    QVariantList range;
};

// This order is shared by the SELECT, the five values in OldLink::range and the INSERT. Index 4 is
// read as is_arbitrary, so a column added or moved here means changing those places too.
const QString RANGE_COLUMNS = QStringLiteral("col_from, col_to, row_from, row_to, is_arbitrary");

} // namespace

// Divides by the scale and stores two corners instead of a size: x=10, width=30 at scale 2 gives
// x0=5 and x1=20. The far edge is rounded from the unrounded sum, so two boxes that share an edge
// still share it afterwards. A scale that is zero, negative or not finite counts as 1.
StoredBox stored_box(const QRectF &box, double scale) {
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    return {detect::iround(box.x() / s), detect::iround(box.y() / s), detect::iround((box.x() + box.width()) / s),
            detect::iround((box.y() + box.height()) / s)};
}

// Intersection over union, from 0 for boxes that are apart or only touch to 1 for equal ones.
// Boxes (0,0)-(10,10) and (2,0)-(12,10) share 80 of a union of 120, which gives 0.667.
double bbox_overlap_score(const StoredBox &a, const StoredBox &b) {
    // Each extent is held at 0 by itself; otherwise two boxes apart in both directions would have
    // two negative extents whose product looks like an overlap.
    const double iw = std::max(0, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const double ih = std::max(0, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const double inter = iw * ih;
    if (inter == 0) return 0.0;
    // The conversion to double comes before the multiplication, so the area of a large box cannot
    // overflow an int.
    const double area_a = double(std::max(0, a.x1 - a.x0)) * std::max(0, a.y1 - a.y0);
    const double area_b = double(std::max(0, b.x1 - b.x0)) * std::max(0, b.y1 - b.y0);
    const double uni = area_a + area_b - inter;
    return uni > 0 ? inter / uni : 0.0;
}

// Both tables must exist; with either one missing, the callers work on Book_Pages_Dias instead.
bool has_new_schema(Cursor &cursor, const std::optional<DatabaseConfig> &config) {
    return _viewer_table_exists(cursor, QStringLiteral("book_pages"), config) &&
           _viewer_table_exists(cursor, QStringLiteral("page_diagram_links"), config);
}

// A store without a book id can be made, but its write methods then return before opening a
// connection.
PageMarkupStore::PageMarkupStore(std::optional<qint64> book_id, double effective_scale, MarkupStoreOptions options)
    : book_id_(book_id), scale_(effective_scale), options_(std::move(options)) {}

// The hook in the options takes the place of sleeping; without it the calling thread blocks.
// lround keeps a product such as 0.15 * 1000 from being cut to the millisecond below.
void PageMarkupStore::wait(double seconds) const {
    if (options_.wait) options_.wait(seconds);
    else QThread::msleep(static_cast<unsigned long>(std::lround(seconds * 1000)));
}

// Replaces all boxes of one page: reads the old links, deletes them, then writes one link for each
// new box, pointing it at an old diagram where one matches. An empty list is valid and leaves the
// page with no boxes and a count of 0. The result is true or nullopt, never false; the error
// itself goes only to the log.
std::optional<bool> PageMarkupStore::_save_page_diagrams_replace(int page, const Boxes &diagrams) {
    if (!book_id_) {
        log().error(QStringLiteral("Page %1: No book_id for saving diagrams").arg(page));
        return std::nullopt;
    }
    const qint64 book_id = *book_id_;
    const double scale = scale_ > 0 && std::isfinite(scale_) ? scale_ : 1.0;
    log().info(QStringLiteral("Page %1: Saving %2 diagrams to database").arg(page).arg(diagrams.size()));
    constexpr int attempts = 5;
    // Doubled after each lock: 0.1, 0.2, 0.4 and 0.8 seconds between the five attempts, on top of
    // SQLite's own busy wait.
    double delay = 0.1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Declared outside the try block so that the handler can still tell the backend and close
        // the connection.
        BooksConnection books;
        try {
            books = open_connection(10.0, options_.sqlite_busy_timeout_ms);
            const ConnectionPtr &connection = books.connection;
            const Tables t = tables_for(connection, books.config);
            // The write lock is taken at the start, so on SQLite no other writer can change the
            // links between reading them and writing them back. The object lives inside the try
            // block and is therefore gone before the handler closes the connection.
            Transaction transaction(*connection, TransactionLock::Immediate);
            Cursor cursor = connection->cursor();
            const bool new_layout = has_new_schema(cursor, books.config);
            std::vector<OldLink> pool;
            bool has_ranges = false;
            qint64 page_id = 0;
            qint64 deleted = 0;
            if (new_layout) {
                page_id = get_or_create_page_id(cursor, t, book_id, page);
                has_ranges = _viewer_column_exists(cursor, QStringLiteral("page_diagram_links"),
                                                   QStringLiteral("is_arbitrary"), books.config);
                // Has to run before the DELETE below, as the pool is the only record of which
                // diagrams the page had. The fixed order also settles ties: of two links that
                // match a box equally well, the earlier one is kept.
                for (const Row &row :
                     cursor
                         .execute(QStringLiteral("SELECT diagram_id, n_var, x0, y0, x1, y1%1 FROM %2 WHERE page_id = ? "
                                                 "ORDER BY position_on_page, link_id")
                                      .arg(has_ranges ? QStringLiteral(", ") + RANGE_COLUMNS : QString(), t.links),
                                  {page_id})
                         .fetchall()) {
                    // A null n_var counts as 0.
                    OldLink link{row[0],
                                 row[1].isNull() ? 0 : row[1].toInt(),
                                 {row[2].toInt(), row[3].toInt(), row[4].toInt(), row[5].toInt()}};
                    if (has_ranges) link.range = {row[6], row[7], row[8], row[9], row[10]};
                    pool.push_back(link);
                }
                // Only the links are removed. The diagram rows stay, so a link written further
                // down can point at its old diagram again.
                deleted = cursor.execute(QStringLiteral("DELETE FROM %1 WHERE page_id = ?").arg(t.links), {page_id})
                              .rowcount();
            } else {
                deleted = cursor
                              .execute(QStringLiteral("DELETE FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ?"),
                                       {book_id, page})
                              .rowcount();
            }
            // The same number of boxes as before is read as boxes moved or resized, not added or
            // removed; this permits the looser match by centre below.
            const bool counts_equal = pool.size() == diagrams.size();
            log().debug(QStringLiteral("Page %1: Deleted %2 existing records").arg(page).arg(deleted));
            int position = 0;
            for (const QRectF &box : diagrams) {
                // Positions start at 1 and follow the order of the list passed in.
                ++position;
                log().debug(QStringLiteral("[SAVE_DIAGRAM] Before conversion: x=%1, y=%2, w=%3, h=%4, scale=%5")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(scale));
                const StoredBox sb = stored_box(box, scale);
                log().debug(QStringLiteral("[SAVE_DIAGRAM] After conversion: x0=%1, y0=%2, x1=%3, y1=%4")
                                .arg(sb.x0)
                                .arg(sb.y0)
                                .arg(sb.x1)
                                .arg(sb.y1));
                int n_var = 0;
                if (new_layout) {
                    OldLink *chosen = nullptr;
                    QString reason;
                    double best = 0;
                    // Finds the free link that overlaps this box most. Boxes choose in list order,
                    // so an earlier box may take a link that a later one would fit better. As
                    // `best` starts at 0, a link without any overlap is never chosen here.
                    for (OldLink &link : pool) {
                        if (link.taken) continue;
                        const double score = bbox_overlap_score(sb, link.box);
                        if (score > best) {
                            best = score;
                            chosen = &link;
                        }
                    }
                    // At 0.7 a box 100 wide may shift sideways by 10 (90/110 = 0.818) and keep its
                    // diagram, but not by 20 (80/120 = 0.667).
                    if (chosen && best >= 0.7) {
                        reason = QStringLiteral("IoU %1").arg(best, 0, 'f', 3);
                    } else if (counts_equal) {
                        // The weak overlap is dropped and the free link with the nearest centre is
                        // taken, however far away it is. With equal counts each box uses up
                        // exactly one link, so there is always a free one and no placeholder is
                        // made. The distances are only compared, so their squares will do.
                        chosen = nullptr;
                        double nearest = 0;
                        const double cx = (sb.x0 + sb.x1) / 2.0, cy = (sb.y0 + sb.y1) / 2.0;
                        for (OldLink &link : pool) {
                            if (link.taken) continue;
                            const double dx = (link.box.x0 + link.box.x1) / 2.0 - cx,
                                         dy = (link.box.y0 + link.box.y1) / 2.0 - cy;
                            const double d = dx * dx + dy * dy;
                            if (!chosen || d < nearest) {
                                chosen = &link;
                                nearest = d;
                            }
                        }
                        reason = QStringLiteral("closest centre after manual resize");
                    } else {
                        // With a different number of boxes a weak overlap may belong to another
                        // diagram, so the box gets a new one: with 3 old links and 4 boxes, a best
                        // score of 0.5 ends here.
                        chosen = nullptr;
                    }
                    QVariant diagram_id;
                    QVariantList kept_range;
                    if (chosen) {
                        chosen->taken = true;
                        kept_range = chosen->range;
                        diagram_id = chosen->diagram_id;
                        n_var = chosen->n_var;
                        log().debug(QStringLiteral("Page %1: preserved diagram %2 for markup position %3 (%4)")
                                        .arg(page)
                                        .arg(diagram_id.toString())
                                        .arg(position)
                                        .arg(reason));
                    } else {
                        diagram_id = create_placeholder_diagram(cursor, t, book_id, page, position, sb);
                    }
                    // Five values are present only when an old link was chosen and the link table
                    // has the range columns. In the other cases the shorter INSERT does not name
                    // those columns, which also keeps it valid for a table without them.
                    if (kept_range.size() == 5) {
                        // The kept diagram keeps the range measured for it.
                        const bool arbitrary = !kept_range[4].isNull() && kept_range[4].toBool();
                        // The four limits are written back as read, nulls included, while a null
                        // is_arbitrary becomes false.
                        cursor.execute(
                            QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var, x0, "
                                           "y0, x1, y1, %2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                .arg(t.links, RANGE_COLUMNS),
                            {page_id, diagram_id, position, n_var, sb.x0, sb.y0, sb.x1, sb.y1, kept_range[0],
                             kept_range[1], kept_range[2], kept_range[3], arbitrary});
                    } else {
                        cursor.execute(
                            QStringLiteral(
                                "INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                .arg(t.links),
                            {page_id, diagram_id, position, n_var, sb.x0, sb.y0, sb.x1, sb.y1});
                    }
                } else {
                    // No old rows are matched in this layout: each box gets a fresh row without a
                    // diagram.
                    cursor.execute(
                        QStringLiteral(
                            "INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, N_Var, X0, Y0, X1, Y1) "
                            "VALUES (?, ?, ?, NULL, 0, ?, ?, ?, ?)"),
                        {book_id, page, position, sb.x0, sb.y0, sb.x1, sb.y1});
                }
                log().debug(QStringLiteral("Page %1: Inserted diagram %2 at (%3,%4)-(%5,%6)")
                                .arg(page)
                                .arg(n_var)
                                .arg(sb.x0)
                                .arg(sb.y0)
                                .arg(sb.x1)
                                .arg(sb.y1));
            }
            if (!new_layout) {
                // This layout keeps the number of diagrams with the page, so it must change in the
                // same transaction as the rows. An UPDATE adds no page row; where there is none,
                // the logged row count is 0.
                const qint64 rows = cursor
                                        .execute(
                                            QStringLiteral(
                                                "UPDATE Book_Pages SET Num_Dias = ? WHERE Book_ID = ? AND N_Page = ?"),
                                            {static_cast<int>(diagrams.size()), book_id, page})
                                        .rowcount();
                if (diagrams.empty()) log().debug(QStringLiteral("Page %1: Set Num_Dias to 0").arg(page));
                else
                    log().debug(QStringLiteral("Page %1: Updated Num_Dias to %2 (affected %3 rows)")
                                    .arg(page)
                                    .arg(diagrams.size())
                                    .arg(rows));
            } else {
                // Recorded before the commit, so that the stored count and the links cannot
                // disagree. A page without boxes is recorded too, with 0.
                record_page_scan(cursor, t.schema, book_id, page, static_cast<int>(diagrams.size()));
            }
            transaction.commit();
            log().info(QStringLiteral("Page %1: Successfully saved %2 diagrams").arg(page).arg(diagrams.size()));
            close_quietly(books);
            return true;
        } catch (const std::exception &e) {
            // A lock may already meet the opening (its pragmas): only PostgreSQL is never retried.
            const bool pg = books.connection && books.connection->is_postgresql();
            // When the opening itself failed there is no connection and both flags are false. This
            // one only helps to choose the wording of the log entry below.
            const bool sqlite = books.connection && !pg;
            close_quietly(books);
            const QString error = QString::fromUtf8(e.what());
            // The last attempt does not wait again but falls through to the error log.
            if (!pg && is_locked(e) && attempt < attempts) {
                wait(delay);
                log().warning(QStringLiteral("Page %1: Database locked, retry %2/%3 after %4s")
                                  .arg(page)
                                  .arg(attempt)
                                  .arg(attempts)
                                  .arg(delay, 0, 'f', 1));
                delay *= 2;
                continue;
            }
            if ((sqlite && dynamic_cast<const core::DatabaseError *>(&e)) || (!pg && is_locked(e)))
                log().error(QStringLiteral("Page %1: Error replacing page diagrams after %2 attempts: %3")
                                .arg(page)
                                .arg(attempt)
                                .arg(error));
            else log().error(QStringLiteral("Page %1: Error replacing page diagrams: %2").arg(page).arg(error));
            return std::nullopt;
        }
    }
    // Not reached in practice, since the last attempt either returns true or returns from its
    // handler; it gives the function a value on every path.
    return std::nullopt;
}

// An empty list does nothing here, whereas _save_page_diagrams_replace would clear the page. The
// result is dropped, so a failure shows only in the log.
void PageMarkupStore::_save_page_diagrams(int page_number, const Boxes &diagrams) {
    if (!book_id_ || diagrams.empty()) return;
    _save_page_diagrams_replace(page_number, diagrams);
}

// Deletes the boxes of all pages from start to end, both included and given in either order, and
// returns the number of links and of placeholder diagrams removed. Unlike the saving methods it
// throws once a lock outlasts the attempts or another error occurs, so callers need a handler.
std::pair<int, int> PageMarkupStore::_delete_diagram_markup_range(int start_page, int end_page) {
    if (!book_id_) return {0, 0};
    const qint64 book_id = *book_id_;
    if (start_page > end_page) std::swap(start_page, end_page);
    constexpr int attempts = 3;
    double delay = 0.15;
    // The loop has no bound of its own: each pass returns, throws or, while attempts remain,
    // continues. The waits are 0.15 and then 0.225 seconds.
    for (int attempt = 1;; ++attempt) {
        BooksConnection books;
        try {
            books = open_connection(15.0, options_.sqlite_busy_timeout_ms);
            const ConnectionPtr &connection = books.connection;
            const Tables t = tables_for(connection, books.config);
            // Declared outside the block so that the counts outlive the transaction, which has
            // ended by the time the connection is closed.
            int links = 0, placeholders = 0;
            {
                Transaction transaction(*connection, TransactionLock::Immediate);
                Cursor cursor = connection->cursor();
                if (has_new_schema(cursor, books.config)) {
                    // The placeholder ids are collected first, because the query reaches them
                    // through the very links that the next statement deletes.
                    QList<QVariant> ids;
                    for (const Row &row :
                         cursor
                             .execute(QStringLiteral("SELECT DISTINCT pdl.diagram_id FROM %1 pdl "
                                                     "JOIN %2 bp ON bp.page_id = pdl.page_id "
                                                     "JOIN %3 bd ON bd.diagram_id = pdl.diagram_id "
                                                     "WHERE bp.book_id = ? AND bp.page_number BETWEEN ? AND ? "
                                                     "AND bd.diagram_type = ?")
                                          .arg(t.links, t.pages, t.diagrams),
                                      {book_id, start_page, end_page, QLatin1String(MARKUP_PLACEHOLDER_TYPE)})
                             .fetchall())
                        ids.append(row[0]);
                    // A negative row count is taken as 0, so the total returned cannot fall below
                    // zero.
                    links = static_cast<int>(std::max<qint64>(
                        0, cursor
                               .execute(QStringLiteral("DELETE FROM %1 WHERE page_id IN (SELECT page_id FROM %2 "
                                                       "WHERE book_id = ? AND page_number BETWEEN ? AND ?)")
                                            .arg(t.links, t.pages),
                                        {book_id, start_page, end_page})
                               .rowcount()));
                    // A placeholder goes only when no link is left to it: one linked from pages 5
                    // and 9 survives the deletion of pages 1 to 5. Diagrams of any other type lose
                    // their links but keep their rows.
                    for (const QVariant &id : ids) {
                        const qint64 removed = cursor
                                                   .execute(
                                                       QStringLiteral(
                                                           "DELETE FROM %1 WHERE diagram_id = ? AND diagram_type = ? "
                                                           "AND NOT EXISTS (SELECT 1 FROM %2 WHERE diagram_id = ?)")
                                                           .arg(t.diagrams, t.links),
                                                       {id, QLatin1String(MARKUP_PLACEHOLDER_TYPE), id})
                                                   .rowcount();
                        placeholders += static_cast<int>(std::max<qint64>(0, removed));
                    }
                } else {
                    links = static_cast<int>(std::max<qint64>(
                        0, cursor
                               .execute(QStringLiteral(
                                            "DELETE FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page BETWEEN ? AND ?"),
                                        {book_id, start_page, end_page})
                               .rowcount()));
                    cursor.execute(
                        QStringLiteral(
                            "UPDATE Book_Pages SET Num_Dias = 0 WHERE Book_ID = ? AND N_Page BETWEEN ? AND ?"),
                        {book_id, start_page, end_page});
                }
                // The scan records of the range go as well, in either layout, so no count stays
                // behind for boxes that are gone. The table may not exist yet, hence the test.
                if (_viewer_table_exists(cursor, QLatin1String(PAGE_SCANS_TABLE), books.config))
                    cursor.execute(
                        QStringLiteral("DELETE FROM %1 WHERE book_id = ? AND page_number BETWEEN ? AND ?").arg(t.scans),
                        {book_id, start_page, end_page});
                transaction.commit();
            }
            log().info(QStringLiteral("Deleted diagram markup for book %1 pages %2-%3: links=%4, placeholders=%5")
                           .arg(book_id)
                           .arg(start_page)
                           .arg(end_page)
                           .arg(links)
                           .arg(placeholders));
            close_quietly(books);
            return {links, placeholders};
        } catch (const std::exception &e) {
            const bool pg = books.connection && books.connection->is_postgresql();
            close_quietly(books);
            if (!pg && is_locked(e) && attempt < attempts) {
                wait(delay);
                delay *= 1.5;
                continue;
            }
            // Rethrows the same exception with its type intact.
            throw;
        }
    }
}

// Removes the boxes of one page and records it as scanned with 0 diagrams. The order matters,
// because the range deletion also removes the page's scan record and would wipe out a 0 written
// before it. The two steps are separate transactions, so false can also mean that the boxes are
// gone but the 0 was not recorded.
bool PageMarkupStore::_clear_page_diagrams(int page_number) {
    if (!book_id_) return false;
    try {
        _delete_diagram_markup_range(page_number, page_number);
        BooksConnection books = open_connection(10.0, options_.sqlite_busy_timeout_ms);
        // Closes the connection on return and on an exception alike. It is declared before the
        // transaction and the cursor and so destroyed after them, which keeps the connection open
        // until both have ended.
        struct Closer {
            BooksConnection &b;
            ~Closer() { close_quietly(b); }
        } closer{books};
        const Tables t = tables_for(books.connection, books.config);
        Transaction transaction(*books.connection, TransactionLock::Immediate);
        Cursor cursor = books.connection->cursor();
        record_page_scan(cursor, t.schema, *book_id_, page_number, 0);
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error clearing page diagrams: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Removes the links of the whole book in one transaction; page rows, diagrams and scan records are
// not touched. Failures are logged and not thrown, so the caller is not told of them.
void PageMarkupStore::_clear_existing_diagram_data() {
    if (!book_id_) return;
    const qint64 book_id = *book_id_;
    constexpr int attempts = 3;
    // One wait for each retry: three attempts leave two gaps, and the index attempt - 1 is 0 or 1.
    // More attempts need more entries here.
    const double waits[] = {0.2, 0.3};
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        BooksConnection books;
        try {
            books = open_connection(15.0, options_.sqlite_busy_timeout_ms);
            const Tables t = tables_for(books.connection, books.config);
            Transaction transaction(*books.connection, TransactionLock::Immediate);
            Cursor cursor = books.connection->cursor();
            if (has_new_schema(cursor, books.config)) {
                cursor.execute(
                    QStringLiteral("DELETE FROM %1 WHERE page_id IN (SELECT page_id FROM %2 WHERE book_id = ?)")
                        .arg(t.links, t.pages),
                    {book_id});
            } else {
                cursor.execute(QStringLiteral("DELETE FROM Book_Pages_Dias WHERE Book_ID = ?"), {book_id});
                // The counts are reset together with the rows, or the pages would still claim
                // diagrams they no longer have.
                cursor.execute(QStringLiteral("UPDATE Book_Pages SET Num_Dias = 0 WHERE Book_ID = ?"), {book_id});
            }
            transaction.commit();
            log().info(QStringLiteral("Cleared existing diagram data for book ID %1").arg(book_id));
            close_quietly(books);
            return;
        } catch (const std::exception &e) {
            const bool pg = books.connection && books.connection->is_postgresql();
            const bool sqlite = books.connection && !pg;
            close_quietly(books);
            const QString error = QString::fromUtf8(e.what());
            if (!pg && is_locked(e) && attempt < attempts) {
                log().warning(QStringLiteral("Database locked in _clear_existing_diagram_data, retry %1/%2")
                                  .arg(attempt)
                                  .arg(attempts));
                wait(waits[attempt - 1]);
                continue;
            }
            // Chooses only the wording: SQLite database errors and locks name the attempt reached,
            // anything else does not.
            if ((sqlite && dynamic_cast<const core::DatabaseError *>(&e)) || (!pg && is_locked(e)))
                log().error(
                    QStringLiteral("Error clearing diagram data after %1 attempts: %2").arg(attempt).arg(error));
            else log().error(QStringLiteral("Error clearing diagram data: %1").arg(error));
            return;
        }
    }
}

} // namespace eklo::book
