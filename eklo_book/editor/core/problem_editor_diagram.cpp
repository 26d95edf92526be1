/*
 * Finds one diagram together with the page link that supplies its position and box. With both a
 * save position and a book id, a single joined query leads from the slot to its diagram. Otherwise
 * the diagram is read by id first and its link second, and a missing link still leaves a usable
 * result. The queries share one connection, and its profile is returned with the data.
 */
#include "eklo_book/editor/core/problem_editor_diagram.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"

namespace eklo::book {

namespace {
// A table name cannot be a bound parameter, so on PostgreSQL the schema passes through
// check_schema_name before it enters the SQL text.
QString table(const ConnectionPtr &c, const QString &schema, const char *name) {
    return c->is_postgresql() ? qualified_table(check_schema_name(schema), QString::fromLatin1(name))
                              : QString::fromLatin1(name);
}
// Expects x0, y0, x1, y1 in four adjacent columns starting at `from`: 4 in the slot query, 1 in
// the link query. One NULL corner means no box, not a box with a side at 0.
std::optional<QRectF> box_of(const Row &row, int from) {
    for (int i = from; i < from + 4; ++i) {
        if (row[i].isNull()) return std::nullopt;
    }
    return QRectF(QPointF(row[from].toDouble(), row[from + 1].toDouble()),
                  QPointF(row[from + 2].toDouble(), row[from + 3].toDouble()));
}
} // namespace

std::optional<DiagramForEditor> read_diagram_for_editor(std::optional<qint64> book_id, int page_number, qint64 dia_id,
                                                        int save_variant, std::optional<int> save_position) {
    return on_books_connection([&](BooksConnection &books) -> std::optional<DiagramForEditor> {
        const ConnectionPtr &c = books.connection;
        // One schema rule for every book tool: the profile's, else "books_schema".
        const QString schema = _viewer_pg_schema(books.config);
        const QString pages = table(c, schema, "book_pages"), links = table(c, schema, "page_diagram_links"),
                      diagrams = table(c, schema, "book_diagrams");
        DiagramForEditor out;
        out.config = books.config;
        // A save position without a book id cannot name a slot, so that case goes by dia_id. On
        // the slot route dia_id and save_variant are not consulted; of several links at the
        // position, the lowest link_id wins.
        if (save_position && book_id) {
            const auto row = c->execute("SELECT d.sgf, d.dia_name, d.symmetry, d.diagram_id, l.x0, l.y0, l.x1, l.y1 "
                                        "FROM " +
                                            pages + " p JOIN " + links + " l ON l.page_id = p.page_id JOIN " +
                                            diagrams +
                                            " d ON d.diagram_id = l.diagram_id WHERE p.book_id = ? AND "
                                            "p.page_number = ? AND l.position_on_page = ? ORDER BY l.link_id LIMIT 1",
                                        {*book_id, page_number, *save_position})
                                 .fetchone();
            // An empty slot ends the read; there is no fallback to dia_id.
            if (!row) return std::nullopt;
            out.sgf = (*row)[0].toString();
            out.name = (*row)[1].toString();
            out.symmetry = (*row)[2].toInt();
            out.diagram_id = (*row)[3].toLongLong();
            out.link_position = save_position;
            out.box = box_of(*row, 4);
            return out;
        }
        const auto row = c->execute("SELECT sgf, dia_name, symmetry FROM " + diagrams + " WHERE diagram_id = ?",
                                    {dia_id})
                             .fetchone();
        if (!row) return std::nullopt;
        out.diagram_id = dia_id;
        out.sgf = (*row)[0].toString();
        out.name = (*row)[1].toString();
        out.symmetry = (*row)[2].toInt();
        // Without a book there is no page to search, so position and box stay unset.
        if (!book_id) return out;
        // The %1 takes an optional variant filter. The filter brings its own marker, hence four
        // bound values with it and three without.
        const QString first_link = "SELECT l.position_on_page, l.x0, l.y0, l.x1, l.y1 FROM " + pages + " p JOIN " +
                                   links +
                                   " l ON l.page_id = p.page_id WHERE p.book_id = ? AND p.page_number = ? "
                                   "AND l.diagram_id = ? %1 ORDER BY l.position_on_page, l.link_id LIMIT 1";
        auto link = c->execute(first_link.arg("AND COALESCE(l.n_var, 0) = ?"),
                               {*book_id, page_number, dia_id, save_variant})
                        .fetchone();
        // If the page links the diagram only in variant 0 and variant 2 was asked for, the first
        // query finds nothing and this one returns the variant 0 link.
        if (!link) link = c->execute(first_link.arg(QString()), {*book_id, page_number, dia_id}).fetchone();
        if (link) {
            // A link with a NULL position can still supply its box.
            if (!(*link)[0].isNull()) out.link_position = (*link)[0].toInt();
            out.box = box_of(*link, 1);
        }
        return out;
    });
}

} // namespace eklo::book
