/*
 * Fills a small bookshelf and checks the frame counts and the linked and empty frame numbers that
 * the statistics queries read back. The filling is committed and its connection closed before the
 * queries open their own through a callback. The callback keeps hold of each connection, so the
 * check can end by confirming that the queries closed them. Callers choose the database by the
 * shelf and schema they pass.
 */
#include "eklo_book/editor/viewer/tests/book_statistics_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/viewer/book_statistics_table.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace st = book_statistics_table;

// Expects a shelf without these tables' rows, as the ids are fixed. Pages of book 3 get the id 30
// plus their number, so page 2 is 32.
void fill_statistics_shelf(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    // Only the table name is put into the SQL text; values go through placeholders.
    const auto run = [&](const char *sql, const char *table, const QVariantList &params) {
        c->execute(QString::fromLatin1(sql).arg(qualified_table(schema, QString::fromLatin1(table))), params);
    };
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {3, "Stats", "s.pdf"});
    run("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)", "books", {4, "Other", "o.pdf"});
    for (int page = 1; page <= 4; ++page)
        run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {30 + page, 3, page});
    // The same page number as the busy page of book 3: a query that ignored the book would count 5
    // frames there instead of 4.
    run("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)", "book_pages", {42, 4, 2});
    const char *diagrams = "INSERT INTO %1 (diagram_id, book_id, dia_name, sgf) VALUES (?, 3, ?, ?)";
    run(diagrams, "book_diagrams", {301, "bare", "(;GM[1]FF[4]SZ[19])"});
    run(diagrams, "book_diagrams", {302, "spaced", " ( ; GM[1]\n CA[UTF-8] SZ[19] ) "});
    run(diagrams, "book_diagrams", {303, "stone", "(;GM[1]SZ[19]AB[dd])"});
    run(diagrams, "book_diagrams", {304, "nothing", QVariant()});
    const char *link = "INSERT INTO %1 (link_id, page_id, position_on_page, diagram_id) VALUES (?, ?, ?, ?)";
    // Positions go in as 3, 1, 2, 4, so the order of link ids differs from the order on the page,
    // and the expected empty list 1, 3, 4 has to come from the positions.
    run(link, "page_diagram_links", {1, 32, 3, 301});
    run(link, "page_diagram_links", {2, 32, 1, 302});
    run(link, "page_diagram_links", {3, 32, 2, 303});
    run(link, "page_diagram_links", {4, 32, 4, QVariant()});
    run(link, "page_diagram_links", {5, 34, 1, 304});
    run(link, "page_diagram_links", {6, 42, 1, 303});
    c->commit();
}

void check_statistics_queries(const ShelfAccess &shelf, const QString &schema) {
    {
        ConnectionPtr c = shelf.connect();
        fill_statistics_shelf(c, schema);
        c->close();
    }
    QList<ConnectionPtr> opened;
    const auto open = [&] {
        opened << shelf.connect();
        return BooksConnection{opened.last(), nullptr, shelf.config};
    };
    // Counts list frameless pages 1 and 3 with zero, whereas the details leave them out.
    EXPECT_EQ(st::page_counts(3, open), (QMap<int, int>{{1, 0}, {2, 4}, {3, 0}, {4, 1}}));
    const st::Details details = st::load_details(3, open);
    EXPECT_EQ(details.keys(), QList<int>({2, 4})) << "pages without frames are absent";
    EXPECT_EQ(details.value(2), (st::PageDetails{{2}, {1, 3, 4}}))
        << "a bare root in any spacing and a frame without a diagram are empty; one stone is linked";
    EXPECT_EQ(details.value(4), (st::PageDetails{{}, {1}})) << "a diagram without SGF is empty";
    EXPECT_TRUE(st::load_details(9, open).isEmpty());
    for (const ConnectionPtr &c : opened) EXPECT_TRUE(c->closed());
}

} // namespace eklo::book::testing
