/*
 * Moves the boxes marked on one book page between the database and MarkupBox records, with SQL
 * assembled for PostgreSQL or SQLite and for the link tables or Book_Pages_Dias. Loading turns
 * stored corners into a position plus a size, and saving turns them back. The two functions that
 * write boxes commit whatever the connection had open, start a transaction, change a copy of the
 * records and hand that copy to the caller after the commit. That order keeps row and diagram ids
 * from a rolled-back attempt out of the caller's list. The answer-link functions at the end work
 * on the link tables alone.
 */
#include "eklo_book/editor/detection/markup_editor_store.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <cfenv>
#include <cmath>

namespace eklo::book {

namespace {

// The logger is built on the first call and shared by later ones.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.markup_editor"));
    return logger;
}

// A missing config counts as SQLite, so table names then stay unqualified and parameters are
// written as "?".
bool postgres(const std::optional<DatabaseConfig> &config) {
    return config && config->db_type == DatabaseType::POSTGRESQL;
}

// PostgreSQL names are qualified with the profile's schema ("public" when it names none).
QString table(const std::optional<DatabaseConfig> &config, const QString &name) {
    if (!postgres(config)) return name;
    const QString schema = config->pg_schema.trimmed().isEmpty() ? QStringLiteral("public")
                                                                 : config->pg_schema.trimmed();
    return qualified_table(schema, name);
}

// The marker is pasted into the SQL text through arg(), where one %2 may occur many times. Each
// occurrence becomes a separate bind slot, so the value list must repeat values and follow the
// order of the slots, not of the arg() numbers.
QString mark(const std::optional<DatabaseConfig> &config) {
    return postgres(config) ? QStringLiteral("%s") : QStringLiteral("?");
}

// to_regclass yields NULL for an unknown relation instead of raising an error, so the probe does
// not abort a PostgreSQL transaction that is already open. The SQLite branch ignores letter case
// and counts real tables, not views.
bool table_exists(Connection &c, const std::optional<DatabaseConfig> &config, const QString &name) {
    if (postgres(config)) {
        const auto row = c.execute(QStringLiteral("SELECT to_regclass(%s)"), {table(config, name)}).fetchone();
        return row && !(*row)[0].isNull() && !(*row)[0].toString().isEmpty();
    }
    return c
        .execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name) = lower(?)"), {name})
        .fetchone()
        .has_value();
}

// Null, non-numeric and 0 all become "no id". A stored 0 is therefore treated like a missing link,
// and a box with diagram id 0 is given a placeholder when saved on the current schema.
std::optional<qint64> id_of(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    return ok && id != 0 ? std::optional(id) : std::nullopt;
}

// PostgreSQL returns the new key as a result row, which is why the key column has to be named;
// SQLite reports it through lastrowid and ignores `key`. The SQL must insert exactly one row and
// must not carry its own RETURNING clause.
qint64 inserted_id(Connection &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c.is_postgresql())
        return c.execute(sql + QStringLiteral(" RETURNING ") + key, values).fetchone().value()[0].toLongLong();
    return c.execute(sql, values).lastrowid().toLongLong();
}

// Adds a book_diagrams row for a box that has no diagram yet. The box gives only its size and the
// position only goes into the name: a box of 18.5 by 12 at position 3 on page 7 gives w 18, h 12
// and "Markup p7 #3". It runs inside the caller's transaction, so a rollback removes the row too.
qint64 create_placeholder(const MarkupPage &page, int position, const MarkupBox &box) {
    const QString p = mark(page.config);
    return inserted_id(page.connection,
                       QStringLiteral("INSERT INTO %1 (book_id, sgf, base_language, dia_name, board_part, w, h, "
                                      "diagram_type) VALUES (%2, %2, %2, %2, %2, %2, %2, %2)")
                           .arg(table(page.config, QStringLiteral("book_diagrams")), p),
                       {page.book_id, QString::fromLatin1(PLACEHOLDER_SGF), QStringLiteral("en"),
                        QStringLiteral("Markup p%1 #%2").arg(page.page_number).arg(position),
                        QStringLiteral("arbitrary"), placeholder_side(box.w), placeholder_side(box.h),
                        QStringLiteral("markup_placeholder")},
                       QStringLiteral("diagram_id"));
}

struct Schema {
    bool current = true;
};

// The page's row ids on the current schema (creating the page row when asked).
// The record's diagram id; on the current schema (ensure_exists) a box without one gets a
// placeholder diagram, stored back into the record.
std::optional<qint64> _normalize_diagram_id(const MarkupPage &page, MarkupBox &record, int position,
                                            bool ensure_exists) {
    // The new id goes straight into `record`, so callers pass an element of their working copy,
    // not of the caller's list. With ensure_exists the result always holds a value, which lets
    // callers dereference it unchecked.
    if (!record.dia_id && ensure_exists) record.dia_id = create_placeholder(page, position, record);
    return record.dia_id;
}

// With `create` the result always holds a value; without it, an unknown page gives nothing and
// writes nothing. The insert relies on the caller's transaction to vanish if a later step fails.
std::optional<qint64> page_id(const MarkupPage &page, bool create) {
    const QString p = mark(page.config);
    const QString pages = table(page.config, QStringLiteral("book_pages"));
    const auto row = page.connection
                         .execute(QStringLiteral("SELECT page_id FROM %1 WHERE book_id = %2 AND page_number = %2")
                                      .arg(pages, p),
                                  {page.book_id, page.page_number})
                         .fetchone();
    if (row) return (*row)[0].toLongLong();
    if (!create) return std::nullopt;
    return inserted_id(page.connection,
                       QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (%2, %2)").arg(pages, p),
                       {page.book_id, page.page_number}, QStringLiteral("page_id"));
}

} // namespace

int placeholder_side(double points) {
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(points);
    std::fesetround(saved);
    return std::max(1, int(r));
}

// Both tables are needed; with just one of them present, loading and saving take the
// Book_Pages_Dias path.
bool markup_has_new_schema(Connection &connection, const std::optional<DatabaseConfig> &config) {
    return table_exists(connection, config, QStringLiteral("book_pages")) &&
           table_exists(connection, config, QStringLiteral("page_diagram_links"));
}

// A page without rows gives an empty list, not an error. Both queries return the same eight
// columns in the same order, so the loop below can read them by index whichever schema is in use.
QList<MarkupBox> load_page_markup(const MarkupPage &page) {
    const QString p = mark(page.config);
    QList<Row> rows;
    if (markup_has_new_schema(page.connection, page.config)) {
        rows = page.connection
                   .execute(
                       QStringLiteral("SELECT l.link_id, l.diagram_id, COALESCE(l.position_on_page, 1), "
                                      "COALESCE(l.n_var, 1), COALESCE(l.x0, 0), COALESCE(l.y0, 0), COALESCE(l.x1, 0), "
                                      "COALESCE(l.y1, 0) FROM %1 bp JOIN %2 l ON l.page_id = bp.page_id WHERE "
                                      "bp.book_id = %3 AND bp.page_number = %3 ORDER BY COALESCE(l.position_on_page, "
                                      "1), COALESCE(l.n_var, 1), l.link_id")
                           .arg(table(page.config, QStringLiteral("book_pages")),
                                table(page.config, QStringLiteral("page_diagram_links")), p),
                       {page.book_id, page.page_number})
                   .fetchall();
    } else {
        rows = page.connection
                   .execute(
                       QStringLiteral("SELECT Page_Dia_ID, Dia_ID, COALESCE(N_Position, 1), COALESCE(N_Var, 1), "
                                      "COALESCE(X0, 0), COALESCE(Y0, 0), COALESCE(X1, 0), COALESCE(Y1, 0) FROM "
                                      "Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ? ORDER BY N_Position, N_Var"),
                       {page.book_id, page.page_number})
                   .fetchall();
    }
    QList<MarkupBox> boxes;
    for (const Row &r : rows) {
        // Column 2, the stored position, is not read here: it matters for the sorting, and the
        // number is assigned afterwards. Corners become a size, so x0 = 10 and x1 = 50 give x = 10
        // and w = 40.
        MarkupBox b;
        b.page_dia_id = id_of(r[0]);
        b.dia_id = id_of(r[1]);
        b.n_var = r[3].toInt();
        b.x = r[4].toDouble();
        b.y = r[5].toDouble();
        b.w = r[6].toDouble() - b.x;
        b.h = r[7].toDouble() - b.y;
        boxes << b;
    }
    // Closes gaps and duplicates in memory: stored positions 2, 2, 5 become 1, 2, 3. The database
    // keeps the old numbers until the boxes are written again.
    for (qsizetype i = 0; i < boxes.size(); ++i) boxes[i].n_position = int(i + 1);
    log().info(
        QStringLiteral("[MARKUP_EDITOR] Loaded %1 diagrams for page %2").arg(boxes.size()).arg(page.page_number));
    return boxes;
}

// An empty list is refused before the connection is touched, so this function cannot be used to
// clear a page.
void save_page_markup(const MarkupPage &page, QList<MarkupBox> &records) {
    if (records.isEmpty()) throw core::ValueError(QStringLiteral("Нет диаграмм для сохранения."));
    QList<MarkupBox> work = records;
    Connection &c = page.connection;
    // Work already pending on the connection becomes permanent here, before the new transaction
    // starts; a failure further down does not undo it.
    if (c.in_transaction()) c.commit();
    Transaction tx(c, TransactionLock::Immediate);
    const QString p = mark(page.config);
    const bool current = markup_has_new_schema(c, page.config);
    // Only a position of 0 is filled in from the list order; other numbers are kept as given.
    // Positions 0, 5, 0 become 1, 5, 3.
    for (qsizetype i = 0; i < work.size(); ++i) {
        MarkupBox &b = work[i];
        if (b.n_position == 0) b.n_position = int(i + 1);
    }
    if (current) {
        const qint64 pid = *page_id(page, true);
        const QString links = table(page.config, QStringLiteral("page_diagram_links"));
        // `kept` holds the row ids the records claim, `stored` those the page really has. With
        // rows 4, 5, 6 stored and records holding 5, 6 and a new box, row 4 is deleted, 5 and 6
        // are updated and one row is inserted.
        QSet<qint64> kept;
        for (const MarkupBox &b : work)
            if (b.page_dia_id) kept.insert(*b.page_dia_id);
        // Rows of this page that no record holds any more go; the others are kept and updated.
        QSet<qint64> stored;
        for (const Row &r :
             c.execute(QStringLiteral("SELECT link_id FROM %1 WHERE page_id = %2").arg(links, p), {pid}).fetchall())
            stored.insert(r[0].toLongLong());
        for (const qint64 id : stored)
            if (!kept.contains(id)) c.execute(QStringLiteral("DELETE FROM %1 WHERE link_id = %2").arg(links, p), {id});
        for (MarkupBox &b : work) {
            // The order matches the column lists of both statements below: the update appends the
            // link id, the insert puts the page id in front. Building the list also creates a
            // missing diagram, so the link never refers to an absent one.
            const QVariantList values{*_normalize_diagram_id(page, b, b.n_position, true),
                                      b.n_position,
                                      b.n_var,
                                      b.x,
                                      b.y,
                                      b.x + b.w,
                                      b.y + b.h};
            // Having an id is not enough: if its row is no longer among this page's links, an
            // update would match nothing or touch another page. Such a box is inserted and
            // receives a new id.
            if (b.page_dia_id && stored.contains(*b.page_dia_id)) {
                c.execute(QStringLiteral("UPDATE %1 SET diagram_id = %2, position_on_page = %2, n_var = %2, x0 = %2, "
                                         "y0 = %2, x1 = %2, y1 = %2 WHERE link_id = %2")
                              .arg(links, p),
                          values + QVariantList{*b.page_dia_id});
            } else {
                b.page_dia_id = inserted_id(
                    c,
                    QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var, "
                                   "x0, y0, x1, y1) VALUES (%2, %2, %2, %2, %2, %2, %2, %2)")
                        .arg(links, p),
                    QVariantList{pid} + values, QStringLiteral("link_id"));
            }
        }
    } else {
        // The older table has its page rows replaced as a whole, so row ids change with each save
        // and the records must take over the new ones. A box without a diagram is stored with a
        // null Dia_ID; no placeholder is made.
        c.execute(QStringLiteral("DELETE FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ?"),
                  {page.book_id, page.page_number});
        for (MarkupBox &b : work)
            b.page_dia_id = c.execute(
                                 QStringLiteral("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, "
                                                "N_Var, X0, Y0, X1, Y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                 {page.book_id, page.page_number, b.n_position,
                                  b.dia_id ? QVariant(*b.dia_id) : QVariant(), b.n_var, b.x, b.y, b.x + b.w, b.y + b.h})
                                .lastrowid()
                                .toLongLong();
    }
    tx.commit();
    records = work;
    log().info(QStringLiteral("[MARKUP_EDITOR] Saved %1 diagrams for page %2").arg(work.size()).arg(page.page_number));
}

void exchange_markup_neighbours(QList<MarkupBox> &records, int first) {
    // With three records `first` may be 0 or 1; 2 has no successor and is refused before anything
    // changes.
    if (first < 0 || first + 1 >= records.size()) throw core::IndexError(QStringLiteral("No neighbour to swap with."));
    MarkupBox &a = records[first];
    MarkupBox &b = records[first + 1];
    // page_dia_id is left out on purpose of the exchange: the rows stay in place and their
    // contents move. If row 10 holds diagram 7 and row 11 diagram 8, row 10 afterwards holds 8 and
    // row 11 holds 7.
    std::swap(a.dia_id, b.dia_id);
    std::swap(a.n_position, b.n_position);
    std::swap(a.n_var, b.n_var);
    std::swap(a.x, b.x);
    std::swap(a.y, b.y);
    std::swap(a.w, b.w);
    std::swap(a.h, b.h);
    // Numbering follows the list order again, so the exchanged positions are overwritten and the
    // record at index `first` ends with position first + 1.
    for (qsizetype i = 0; i < records.size(); ++i) records[i].n_position = int(i + 1);
}

// The exchange comes first and is not undone when the write fails. To retry, call
// persist_markup_swap alone, since a second call here would exchange the two boxes back.
int swap_markup_records(const MarkupPage &page, QList<MarkupBox> &records, int first) {
    exchange_markup_neighbours(records, first);
    return persist_markup_swap(page, records, first);
}

int persist_markup_swap(const MarkupPage &page, QList<MarkupBox> &records, int first) {
    if (first < 0 || first + 1 >= records.size()) throw core::IndexError(QStringLiteral("No neighbour to swap with."));
    // Holds list indexes, not row ids. If just one of the two boxes is stored, only that row is
    // written and the result is 1; the other box waits for save_page_markup to insert it.
    QList<int> stored;
    for (int i : {first, first + 1})
        if (records[i].page_dia_id) stored << i;
    // Returning here leaves the connection alone, including any transaction open on it.
    if (stored.isEmpty()) {
        log().info(QStringLiteral("[MARKUP_EDITOR] Swap affects only unsaved diagrams – skipping DB update"));
        return 0;
    }
    QList<MarkupBox> work = records;
    Connection &c = page.connection;
    if (c.in_transaction()) c.commit();
    Transaction tx(c, TransactionLock::Immediate);
    const bool current = markup_has_new_schema(c, page.config);
    const QString p = mark(page.config);
    for (const int i : stored) {
        MarkupBox &r = work[i];
        if (current) {
            // Fills dia_id in the working copy, which the dereference in the update below depends
            // on.
            _normalize_diagram_id(page, r, r.n_position, true);
            c.execute(
                QStringLiteral("UPDATE %1 SET position_on_page = %2, diagram_id = %2, n_var = %2, x0 = %2, y0 = %2, "
                               "x1 = %2, y1 = %2 WHERE link_id = %2")
                    .arg(table(page.config, QStringLiteral("page_diagram_links")), p),
                {r.n_position, *r.dia_id, r.n_var, r.x, r.y, r.x + r.w, r.y + r.h, *r.page_dia_id});
        } else {
            // Book and page are written along with the contents, so the row ends up on this page;
            // a missing diagram stays null.
            c.execute(
                QStringLiteral("UPDATE Book_Pages_Dias SET N_Position = ?, Dia_ID = ?, N_Var = ?, X0 = ?, Y0 = ?, "
                               "X1 = ?, Y1 = ?, Book_ID = ?, N_Page = ? WHERE Page_Dia_ID = ?"),
                {r.n_position, r.dia_id ? QVariant(*r.dia_id) : QVariant(), r.n_var, r.x, r.y, r.x + r.w, r.y + r.h,
                 page.book_id, page.page_number, *r.page_dia_id});
        }
        log().info(QStringLiteral("[MARKUP_EDITOR] Persisted swap: Page_Dia_ID=%1 -> pos=%2 dia=%3 var=%4")
                       .arg(*r.page_dia_id)
                       .arg(r.n_position)
                       .arg(r.dia_id ? QString::number(*r.dia_id) : QStringLiteral("None"))
                       .arg(r.n_var));
    }
    tx.commit();
    records = work;
    return int(stored.size());
}

AnswerDiagram read_answer_diagram(const MarkupPage &page, qint64 dia_id) {
    if (!markup_has_new_schema(page.connection, page.config))
        throw core::ValueError(QStringLiteral("The bookshelf has no book_pages and page_diagram_links tables."));
    const auto row = page.connection
                         .execute(QStringLiteral("SELECT sgf, board_part, w, h FROM %1 WHERE diagram_id = %2")
                                      .arg(table(page.config, QStringLiteral("book_diagrams")), mark(page.config)),
                                  {dia_id})
                         .fetchone();
    if (!row) throw core::ValueError(QStringLiteral("Diagram #%1 was not found").arg(dia_id));
    AnswerDiagram d;
    d.sgf = (*row)[0].toString();
    // An SGF of nothing but whitespace is replaced as well, while the board part below is replaced
    // only when truly empty. The substitutes go into the result, not into the database.
    if (d.sgf.trimmed().isEmpty()) d.sgf = QString::fromLatin1(PLACEHOLDER_SGF);
    d.board_part = (*row)[1].toString();
    if (d.board_part.isEmpty()) d.board_part = QStringLiteral("corner");
    // Fractions are cut off, not rounded: 9.7 gives 9, while 0.6 gives 0 and so 8. Text that is
    // not a number also ends as 8.
    const auto side = [](const QVariant &v) {
        const int n = v.isNull() ? 0 : int(v.toDouble());
        return n == 0 ? 8 : n;
    };
    d.width = side((*row)[2]);
    d.height = side((*row)[3]);
    return d;
}

// The schema is not checked here, so the link tables must exist. Without `board` the diagram row
// is left alone and dia_id goes unused; with it, the sizes are stored as given, with no default
// for 0.
void save_answer_link(const MarkupPage &page, qint64 link_id, int n_var, qint64 dia_id,
                      const std::optional<AnswerBoard> &board) {
    Connection &c = page.connection;
    if (c.in_transaction()) c.commit();
    Transaction tx(c, TransactionLock::Immediate);
    const QString p = mark(page.config);
    // An update that finds no row would otherwise end in "saved".
    const auto updated = [&](const QString &sql, const QVariantList &values) {
        return c.execute(sql, values).rowcount() > 0;
    };
    if (!updated(QStringLiteral("UPDATE %1 SET n_var = %2 WHERE link_id = %2")
                     .arg(table(page.config, QStringLiteral("page_diagram_links")), p),
                 {n_var, link_id}))
        throw core::ValueError(QStringLiteral("Link #%1 was not found").arg(link_id));
    // A missing diagram throws before the commit, so the variant already written above is dropped
    // with the transaction.
    if (board && !updated(QStringLiteral("UPDATE %1 SET board_part = %2, w = %2, h = %2 WHERE diagram_id = %2")
                              .arg(table(page.config, QStringLiteral("book_diagrams")), p),
                          {board->board_part, board->width, board->height, dia_id}))
        throw core::ValueError(QStringLiteral("Diagram #%1 was not found").arg(dia_id));
    tx.commit();
    log().info(QStringLiteral("[MARKUP_EDITOR] Answer link %1 saved as Var %2").arg(link_id).arg(n_var));
}

} // namespace eklo::book
