#pragma once
// The bookshelf the book text window's proofreading tests read, on SQLite or PostgreSQL.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"

#include <QString>

namespace eklo::book::testing {

// Creates the schema and fills it: book 3 with four pages: page 1 in English and Russian, page 2 in English, pages 3 and 4 empty;
// diagram 12 (a two-move game) linked twice from page 1, the second time with a variation it
// lacks.
// `schema` names the PostgreSQL schema (first on the connection's search path).
inline void fill_proofread_shelf(const ConnectionPtr &c, const QString &schema = {}) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2), "
               "(30, 3, 3), (40, 3, 4)");
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES "
               "(10, 'en', 'White 3 takes.\nteh end'), (10, 'ru', 'Текст @DIAGRAM1:Задача@ @DIAGRAM2:Ответ@'), "
               "(20, 'en', 'teh second page')");
    c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf) VALUES (12, 3, '(;SZ[9];B[aa];W[bb])')");
    c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var) VALUES "
               "(1, 10, 12, 1, 1), (2, 10, 12, 2, 5)");
}

} // namespace eklo::book::testing
