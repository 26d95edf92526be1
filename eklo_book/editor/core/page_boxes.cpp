/*
 * Runs the SQL behind the viewer's diagram boxes. The page queries share one join of book_pages to
 * page_diagram_links, so a page without links yields no rows, while the diagram record is read by
 * its id alone. Values go in as bound parameters; only table names and fixed conditions are
 * spliced into the text. The later-page and markup look-ups turn an exception into a logged empty
 * answer, whereas the box and link reads pass it on to the caller.
 */
#include "eklo_book/editor/core/page_boxes.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

// SQLite gets the bare name and ignores the schema; PostgreSQL gets the name qualified with it.
QString table(const ConnectionPtr &connection, const QString &schema, const char *name) {
    return connection->is_postgresql() ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
}

// Reads the id by way of text, so a value stored as " 42 " still gives 42. NULL, 0 and text that
// is not a whole number, such as "4a", all mean that no diagram is linked.
std::optional<qint64> diagram_id_of(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    if (!ok || id == 0) return std::nullopt;
    return id;
}

// Callers rely on the aliases bp and pdl, and on the trailing space, because they append their
// WHERE directly.
QString pages_join(const ConnectionPtr &connection, const QString &schema) {
    return QStringLiteral("FROM %1 bp JOIN %2 pdl ON pdl.page_id = bp.page_id ")
        .arg(table(connection, schema, "book_pages"), table(connection, schema, "page_diagram_links"));
}

// Needs the alias pdl of the join above. Without this test a NULL corner would be read as 0.0 and
// look like a real coordinate.
const char *HAS_BOX = "pdl.x0 IS NOT NULL AND pdl.y0 IS NOT NULL AND pdl.x1 IS NOT NULL AND pdl.y1 IS NOT NULL";

} // namespace

// Sorting uses the stored n_var, so a NULL, which is returned as 0, comes first on SQLite but last
// on PostgreSQL. With Silent, links equal in position and variation come in whatever order the
// database gives.
QList<PageBoxRow> read_page_boxes(qint64 book_id, int page_number, BoxOrder order) {
    return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) {
        // The select list fixes the indexes used below: 0 is the diagram, 1 the variation, 2 to 5
        // the corners.
        const QString sql =
            QStringLiteral("SELECT pdl.diagram_id, pdl.n_var, pdl.x0, pdl.y0, pdl.x1, pdl.y1 ") +
            pages_join(connection, schema) +
            QStringLiteral(
                "WHERE bp.book_id = ? AND bp.page_number = ? AND %1 ORDER BY pdl.position_on_page, pdl.n_var")
                .arg(QLatin1String(HAS_BOX)) +
            (order == BoxOrder::WithLinkId ? QStringLiteral(", pdl.link_id") : QString());
        QList<PageBoxRow> rows;
        for (const Row &row : connection->execute(sql, {book_id, page_number}).fetchall()) {
            rows.append(PageBoxRow{diagram_id_of(row[0]), row[1].isNull() ? 0 : row[1].toInt(), row[2].toDouble(),
                                   row[3].toDouble(), row[4].toDouble(), row[5].toDouble()});
        }
        return rows;
    });
}

// The comparison is strict: a stored x0 of 10.004 matches a left edge of 10.0, one of 10.02 does
// not. A link with a NULL corner drops out by itself, since the comparison then yields NULL.
std::optional<LiveLink> read_link_for_box(qint64 book_id, int page_number, const QRectF &box) {
    return with_books_connection([&](const ConnectionPtr &connection,
                                     const QString &schema) -> std::optional<LiveLink> {
        const QString sql = QStringLiteral("SELECT pdl.diagram_id, COALESCE(pdl.n_var, 0), pdl.position_on_page ") +
                            pages_join(connection, schema) +
                            // PostgreSQL would take an untyped parameter for an integer beside an integer column.
                            QStringLiteral("WHERE bp.book_id = ? AND bp.page_number = ? "
                                           "AND ABS(pdl.x0 - CAST(? AS DOUBLE PRECISION)) < 0.01 "
                                           "AND ABS(pdl.y0 - CAST(? AS DOUBLE PRECISION)) < 0.01 "
                                           "AND ABS(pdl.x1 - CAST(? AS DOUBLE PRECISION)) < 0.01 "
                                           "AND ABS(pdl.y1 - CAST(? AS DOUBLE PRECISION)) < 0.01");
        const QList<Row> rows = connection
                                    ->execute(sql,
                                              {book_id, page_number, box.left(), box.top(), box.right(), box.bottom()})
                                    .fetchall();
        // All rows are fetched so that two links on the same box can be told from one; picking
        // either would be arbitrary.
        if (rows.size() != 1) return std::nullopt;
        const std::optional<qint64> id = diagram_id_of(rows[0][0]);
        if (!id) return std::nullopt;
        LiveLink link{*id, rows[0][1].toInt(), std::nullopt};
        // A NULL position stays unset, which keeps it distinct from a stored position 0.
        if (!rows[0][2].isNull()) link.position_on_page = rows[0][2].toInt();
        return link;
    });
}

// From page 10, with links on 4, 9, 12 and 15, the answer is 12; with only 4 and 9 left it is 9.
// The source page itself is excluded.
std::optional<int> find_later_page_for_diagram(qint64 book_id, qint64 dia_id, int source_page) {
    try {
        return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) -> std::optional<int> {
            // The second pass runs only when the first finds no row, so a page with a box wins
            // even over a nearer one without: a box on page 3 beats a bare link on page 11.
            for (const bool with_box : {true, false}) {
                const QString sql =
                    QStringLiteral("SELECT bp.page_number ") + pages_join(connection, schema) +
                    QStringLiteral("WHERE bp.book_id = ? AND pdl.diagram_id = ? AND bp.page_number <> ? ") +
                    (with_box ? QStringLiteral("AND ") + QLatin1String(HAS_BOX) + QLatin1Char(' ') : QString()) +
                    QStringLiteral("ORDER BY CASE WHEN bp.page_number > ? THEN 0 ELSE 1 END, ABS(bp.page_number - ?), "
                                   "bp.page_number LIMIT 1");
                // The source page is bound three times, in the order of the markers: the
                // exclusion, the test for a later page, and the distance.
                const std::optional<Row> row =
                    connection->execute(sql, {book_id, dia_id, source_page, source_page, source_page}).fetchone();
                if (row && !(*row)[0].isNull()) {
                    // Page 0 counts as no page and ends the search.
                    const int page = (*row)[0].toInt();
                    return page == 0 ? std::nullopt : std::optional<int>(page);
                }
            }
            return std::nullopt;
        });
    } catch (const std::exception &e) {
        // The error text is inserted last, because a further arg() would also replace any place
        // marker inside it.
        log().warning(QStringLiteral("[BookViewer] Later page of diagram %1 not found: %2")
                          .arg(dia_id)
                          .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Links without coordinates count too, unlike in the box query. A false can also mean that the
// read failed; the log tells the two apart.
bool page_has_diagram_markup(qint64 book_id, int page_number) {
    try {
        return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) {
            const QString sql = QStringLiteral("SELECT 1 ") + pages_join(connection, schema) +
                                QStringLiteral("WHERE bp.book_id = ? AND bp.page_number = ? LIMIT 1");
            return connection->execute(sql, {book_id, page_number}).fetchone().has_value();
        });
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Markup of page %1 not read: %2")
                          .arg(page_number)
                          .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

std::optional<QVariantMap> read_diagram_for_viewer(qint64 dia_id) {
    // The order must match the columns of both SELECTs below, since the values are paired with
    // these keys by index.
    static const char *KEYS[] = {"Dia_ID", "Book_ID", "Dia_Name", "SGF", "Board_Part", "Symmetry", "Width", "Height"};
    const auto record = [](const Row &row) {
        QVariantMap map;
        for (int k = 0; k < 8; ++k) map.insert(QLatin1String(KEYS[k]), row[k]);
        return map;
    };
    return with_books_connection([&](const ConnectionPtr &connection,
                                     const QString &schema) -> std::optional<QVariantMap> {
        const QString sql = QStringLiteral(
                                "SELECT diagram_id, book_id, dia_name, sgf, board_part, symmetry, w, h FROM %1 "
                                "WHERE diagram_id = ?")
                                .arg(table(connection, schema, "book_diagrams"));
        // PostgreSQL has no fallback: a missing row gives nothing and an error reaches the caller.
        if (connection->is_postgresql()) {
            const std::optional<Row> row = connection->execute(sql, {dia_id}).fetchone();
            return row ? std::optional<QVariantMap>(record(*row)) : std::nullopt;
        }
        // On SQLite a missing row and a DatabaseError both lead on to the older table; other
        // exceptions still leave the function.
        try {
            if (const std::optional<Row> row = connection->execute(sql, {dia_id}).fetchone()) return record(*row);
        } catch (const core::DatabaseError &) {
            // An older file without book_diagrams keeps its diagrams in Book_Dias.
        }
        Cursor cursor = connection->cursor();
        // Checking first lets a file that lacks both tables answer with nothing instead of an
        // error.
        if (!_viewer_table_exists(cursor, QStringLiteral("Book_Dias"), std::nullopt)) return std::nullopt;
        // The literal 'full' stands in the board_part column, so the row keeps the eight places
        // the keys expect.
        const std::optional<Row> legacy =
            connection
                ->execute(QStringLiteral("SELECT Dia_ID, Book_ID, Dia_Name, SGF, 'full', Symmetry, W, H FROM Book_Dias "
                                         "WHERE Dia_ID = ?"),
                          {dia_id})
                .fetchone();
        return legacy ? std::optional<QVariantMap>(record(*legacy)) : std::nullopt;
    });
}

} // namespace eklo::book
