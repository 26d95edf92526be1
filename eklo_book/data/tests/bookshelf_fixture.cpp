/*
 * Fills a test database with a small, fixed set of books, pages, diagrams and links and returns
 * the ids the database gave them. Both builders create their tables first, insert parents before
 * children, because later rows carry the ids returned for earlier ones, and commit at the end so
 * that other connections see the data. The current layout is written for SQLite and PostgreSQL
 * through one set of statements, with the table names adapted on the way; the older layout uses
 * fixed capitalised names.
 */
#include "eklo_book/data/tests/bookshelf_fixture.h"

#include "eklo_book/db/identifiers.h"

namespace eklo::book::testing {

namespace {

// Runs one insert and returns the id of the new row. PostgreSQL reports it through a RETURNING
// clause appended to the text, so sql must end where that clause can follow; otherwise the id
// comes from last_insert_id. The id name is spliced into the statement, so it has to be a column
// name written in the code, not data.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &params, const char *id) {
    if (c->is_postgresql()) return c->run(sql + " RETURNING " + id, params).rows.at(0).at(0).toLongLong();
    return c->run(sql, params).last_insert_id.toLongLong();
}

} // namespace

FixtureIds make_current_bookshelf(const ConnectionPtr &c, const BookshelfSchemaOptions &options) {
    create_bookshelf_schema(c, options);
    const bool cap = options.spelling == TableSpelling::Capitalised && !c->is_postgresql();
    // Turns a base name into the one the tables have. With capitalised spelling page_diagram_links
    // becomes Page_Diagram_Links; on PostgreSQL the name is qualified with the schema instead, and
    // the spelling option has no effect here.
    const auto t = [&](const char *name) {
        QString n = QString::fromLatin1(name);
        if (c->is_postgresql()) return qualified_table(options.schema, n);
        if (cap) {
            QStringList parts = n.split(u'_');
            // Taking p[0] needs a non-empty part, so a name must not start or end with an
            // underscore or contain two in a row.
            for (QString &p : parts) p[0] = p[0].toUpper();
            return parts.join(u'_');
        }
        return n;
    };
    FixtureIds ids;
    ids.book_en = insert(c,
                         "INSERT INTO " + t("books") +
                             " (book_name, primary_language, publisher, year, isbn, pdf_path) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                         {"life-and-death", "en", "Go Press", 1999, "978-0", "/books/ld.pdf"}, "book_id");
    ids.book_bare = insert(c, "INSERT INTO " + t("books") + " (primary_language) VALUES (?)", {QVariant()}, "book_id");
    c->run("INSERT INTO " + t("book_translations") + " (book_id, language, title, author) VALUES (?, ?, ?, ?)",
           {ids.book_en, "en", "Life and Death", "Go Seigen"});
    c->run("INSERT INTO " + t("book_translations") + " (book_id, language, title, author) VALUES (?, ?, ?, ?)",
           {ids.book_en, "ru", "Жизнь и смерть", QVariant()});
    // The pages go in as 1, 3, 2, so their ids do not follow the page numbers, and a reader that
    // sorts by id instead of page_number gives a visibly wrong order.
    ids.page1 = insert(c, "INSERT INTO " + t("book_pages") + " (book_id, page_number) VALUES (?, ?)", {ids.book_en, 1},
                       "page_id");
    ids.page3 = insert(c, "INSERT INTO " + t("book_pages") + " (book_id, page_number) VALUES (?, ?)", {ids.book_en, 3},
                       "page_id");
    ids.page2 = insert(c, "INSERT INTO " + t("book_pages") + " (book_id, page_number) VALUES (?, ?)", {ids.book_en, 2},
                       "page_id");
    // Page 3 gets no text, so the shelf also has a page without a translation row.
    for (const auto &[page, text] :
         {std::pair{ids.page1, "@DIAGRAM1:Problem 1@\n@DIAGRAM2:Problem 2@"}, std::pair{ids.page2, "[H1] Chapter"}})
        c->run("INSERT INTO " + t("page_translations") + " (page_id, language, content) VALUES (?, ?, ?)",
               {page, "en", text});
    const QString dia =
        "INSERT INTO " + t("book_diagrams") +
        " (book_id, dia_name, sgf, board_part, symmetry, w, h, diagram_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    ids.diagram19 = insert(c, dia, {ids.book_en, "Problem 1", SGF_19, "full", 0, 19, 19, "problem"}, "diagram_id");
    ids.diagram9 = insert(c, dia, {ids.book_en, "Problem 2", SGF_9, "Bottom Left", 0, 9, 9, "problem"}, "diagram_id");
    ids.diagram_no_sgf = insert(
        c, dia,
        {ids.book_en, "Placeholder", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), "markup_placeholder"},
        "diagram_id");
    const QString link =
        "INSERT INTO " + t("page_diagram_links") +
        " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    // link_a is stored first but sits at position 2, with link_b at position 1, so order by id and
    // order by position differ. Its null n_var and the null corners of link_c cover columns
    // without a value.
    ids.link_a = insert(c, link, {ids.page1, ids.diagram9, 2, QVariant(), 10, 300, 200, 480}, "link_id");
    ids.link_b = insert(c, link, {ids.page1, ids.diagram19, 1, 1, 10, 20, 200, 210}, "link_id");
    ids.link_c = insert(c, link, {ids.page2, ids.diagram_no_sgf, 1, 0, QVariant(), QVariant(), QVariant(), QVariant()},
                        "link_id");
    c->commit();
    return ids;
}

// Builds the older layout, where a slot names its page by book and page number instead of by page
// id. Ids without a counterpart here, such as page3 and diagram9, stay 0.
FixtureIds make_legacy_bookshelf(const ConnectionPtr &c, bool with_positions) {
    create_legacy_bookshelf_schema(c, with_positions);
    FixtureIds ids;
    ids.book_en = insert(c, "INSERT INTO Books (Book_Name, author, publisher) VALUES (?, ?, ?)",
                         {"Old Classic", "Honinbo Shusaku", "Old Press"}, "Book_ID");
    c->run("INSERT INTO Book_Translations (Book_ID, Language, Title) VALUES (?, ?, ?)",
           {ids.book_en, "ru", "Старая классика"});
    ids.page1 = insert(c, "INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias, Text) VALUES (?, 1, 2, ?)",
                       {ids.book_en, "page one"}, "Page_ID");
    ids.page2 = insert(c, "INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias, Text) VALUES (?, 2, 1, ?)",
                       {ids.book_en, "page two"}, "Page_ID");
    ids.diagram19 = insert(
        c, "INSERT INTO Book_Dias (Book_ID, Dia_Name, SGF, Symmetry, W, H, Board_Part) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {ids.book_en, "Dia 1", SGF_19, 0, 19, 19, "Top Right"}, "Dia_ID");
    const QString slot =
        with_positions ? "INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, N_Var, X0, Y0, X1, Y1) "
                         "VALUES (?, ?, ?, ?, ?, 1, 2, 3, 4)"
                       : "INSERT INTO Book_Pages_Dias (Book_ID, N_Page, Dia_ID, N_Var, X0, Y0, X1, Y1) "
                         "VALUES (?, ?, ?, ?, 1, 2, 3, 4)";
    // Lists the values in the order of the placeholders in slot, so the two must change together.
    // params(1, 2, 0, 0) gives book, 1, 2, 0, 0 with positions and book, 1, 0, 0 without.
    const auto params = [&](int page, int position, qint64 dia, int var) {
        QVariantList p = {ids.book_en, page};
        if (with_positions) p << position;
        p << dia << var;
        return p;
    };
    // Diagram id 0 marks the empty slot. It is stored before the filled slot at position 1, so
    // insertion order and position differ here too.
    ids.link_a = insert(c, slot, params(1, 2, 0, 0), "Page_Dia_ID");
    ids.link_b = insert(c, slot, params(1, 1, ids.diagram19, 1), "Page_Dia_ID");
    ids.link_c = insert(c, slot, params(2, 1, ids.diagram19, 0), "Page_Dia_ID");
    c->commit();
    return ids;
}

} // namespace eklo::book::testing
