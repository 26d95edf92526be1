/*
 * Writes the SQLite bookshelves that the reader's tests open. Both public functions go through
 * `run`, which creates the tables, inserts the sample rows if asked, and closes the connection
 * before it returns. The caller is left with a finished file and no open handle, and the tests
 * then read it through connections of their own.
 */
#include "test_bookshelf.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/bookshelf_path.h"

namespace eklo::reader::test_support {

namespace {

// Each array element is one statement: neighbouring literals join into one string, so a lost comma
// between elements would merge two statements. The gaps are part of the data. Book 1 has no page
// 4, page 2 has an English text of spaces only, and page 3 has an empty "ru" text beside its "de"
// one. Content 3 has no name in any language. Book 2 has "uk" as its primary language and a title
// without an author. The tests expect exact ids, counts and orders, so a row added here can change
// their results.
const char *const ROWS[] = {
    ("INSERT INTO books (book_id, book_name, publisher, year, isbn, primary_language, diagrams_language, pdf_path, "
     "pdf) VALUES (1, 'basic_go', 'Eklo', 2026, '000-1', 'en', 'en', 'basic.pdf', X'255044462D')"),
    "INSERT INTO books (book_id, book_name, primary_language) VALUES (2, 'atari', 'uk')",
    "INSERT INTO book_translations (translation_id, book_id, language, title, author) VALUES (1, 1, 'en', 'Basic Go', "
    "'Eklo Team')",
    "INSERT INTO book_translations (translation_id, book_id, language, title, author) VALUES (2, 1, 'uk', 'Основи го', "
    "'Команда Екло')",
    "INSERT INTO book_translations (translation_id, book_id, language, title, author) VALUES (3, 2, 'uk', 'Атарі', "
    "NULL)",
    "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 1, 1)",
    "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (11, 1, 2)",
    "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (12, 1, 3)",
    "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (13, 1, 5)",
    "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (20, 2, 1)",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (1, 10, 'en', 'Page one "
    "@DIAGRAM1:A@')",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (2, 10, 'uk', 'Сторінка "
    "один')",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (3, 11, 'uk', 'Лише "
    "українською')",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (4, 12, 'de', 'Nur "
    "deutsch')",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (5, 12, 'ru', '')",
    "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (6, 11, 'en', '   ')",
    "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf, base_language, board_part, symmetry, w, h, "
    "diagram_type) VALUES (100, 1, 'Ladder', '(;SZ[19]AB[dd])', 'en', 'corner', 0, 10, 10, 'problem')",
    "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf, base_language, board_part, symmetry, w, h, "
    "diagram_type) VALUES (101, 1, NULL, '(;SZ[9])', NULL, NULL, NULL, NULL, NULL, NULL)",
    // page 1: two links, the second a later view of diagram 101 without a box
    "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, col_from, "
    "col_to, row_from, row_to, is_arbitrary) VALUES (1, 10, 100, 1, NULL, 10, 20, 110, 120, 1, 10, 1, 10, 0)",
    "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, col_from, "
    "col_to, row_from, row_to, is_arbitrary) VALUES (2, 10, 101, 2, 1, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0)",
    // page 2: diagram 100 without a box; page 3: view 1 of 100 with a box; page 5: view 0
    "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, col_from, "
    "col_to, row_from, row_to, is_arbitrary) VALUES (3, 11, 100, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "0)",
    "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, col_from, "
    "col_to, row_from, row_to, is_arbitrary) VALUES (4, 12, 100, 1, 1, 5, 5, 50, 50, NULL, NULL, NULL, NULL, 0)",
    "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, col_from, "
    "col_to, row_from, row_to, is_arbitrary) VALUES (5, 13, 100, 1, NULL, 5, 5, 50, 50, NULL, NULL, NULL, NULL, 0)",
    "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 1, 3, 2)",
    "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (2, 1, 1, 1)",
    "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (3, 1, 3, 1)",
    "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'en', 'Ladders')",
    "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'uk', 'Драбини')",
    "INSERT INTO content_translations (content_id, language, name) VALUES (2, 'ru', 'Введение')",
};

// Shared body of the two public functions; `with_rows` decides between an empty set of tables and
// the filled bookshelf.
void run(const QString &path, bool with_rows) {
    auto connection = book::connect_bookshelf_db(path, false, 5.0, true);
    // The `book::` prefix is needed to reach the function that takes a connection. The function of
    // the same name in this namespace takes a path and itself calls `run`.
    book::create_bookshelf_schema(connection);
    if (with_rows) {
        // Statements run in array order, so a book exists before its pages, and a page before its
        // texts and links.
        for (const char *sql : ROWS) connection->run(sql);
        // One commit covers all the rows. Without it a connection opened later on the same file
        // would not see them.
        connection->commit();
    }
    connection->close();
}

} // namespace

// For tests that want the tables but supply their own rows.
void create_bookshelf_schema(const QString &path) { run(path, false); }
void make_test_bookshelf(const QString &path) { run(path, true); }

} // namespace eklo::reader::test_support
