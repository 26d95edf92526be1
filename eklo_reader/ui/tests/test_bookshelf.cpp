/*
 * Builds a small SQLite bookshelf from scratch: the old file goes, the schema helper makes the
 * tables, and a private connection fills them with fixed rows. The rows refer to each other by
 * literal ids, from books to pages to texts and diagram links, so a changed id must be changed
 * wherever it is used. A failed open or insert throws std::runtime_error, so a test does not go on
 * with half a shelf.
 */
#include "eklo_reader/ui/tests/test_bookshelf.h"

#include "eklo_reader/data/tests/test_bookshelf.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

namespace eklo::reader::test_support {

QString write_test_bookshelf(const QString &path) {
    // The result is ignored because there may be no file yet. Rows left from an earlier run would
    // otherwise mix with the fixed ids below.
    QFile::remove(path);
    test_support::create_bookshelf_schema(path);
    // Qt replaces a connection when its name is added again, so a fresh UUID keeps this one apart
    // from those the application has open.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        // Ids and page numbers differ: page_id 4 is page 1 of book 2. Positions count within a
        // page: page 1 links diagrams 11 and 12 at positions 1 and 2, while page 3 links 12 again
        // at position 1. Page 2 links diagram 13 though its text has no token.
        const QStringList statements = {
            "INSERT INTO books (book_id, book_name, publisher, year, primary_language) "
            "VALUES (1, 'tesuji', 'Go Press', 1995, 'en')",
            "INSERT INTO books (book_id, book_name, publisher, year, primary_language) "
            "VALUES (2, 'opening', 'Board House', 2004, 'en')",
            "INSERT INTO book_translations (book_id, language, title, author) "
            "VALUES (1, 'en', 'Tesuji Lessons', 'A. Teacher')",
            "INSERT INTO book_translations (book_id, language, title, author) "
            "VALUES (2, 'en', 'Opening Ideas', 'B. Writer')",
            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (1, 1, 1)",
            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (2, 1, 2)",
            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (3, 1, 3)",
            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (4, 2, 1)",
            "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (1, 1, 'en', '# "
            "The cut\nBlack cuts at **the key point** "
            "@DIAGRAM1: Dia. 1 @ and White answers \u2460.\nSee pg3 for the answer; @GOMARK:BLACK_TRIANGLE@ marks "
            "the cut.\n@DIAGRAM2:@')",
            "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (2, 2, 'en', 'Page "
            "two has no tokens.')",
            "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (3, 3, 'en', '[H2] "
            "Answer\nThe *answer* is in @DIAGRAM1:Dia. 3@; "
            "back to pg1.')",
            "INSERT INTO page_translations (page_translation_id, page_id, language, content) VALUES (4, 4, 'en', "
            "'Opening text.')",
            "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (11, 1, 'Cut', '(;SZ[19];B[dd])')",
            "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (12, 1, 'Answer', "
            "'(;SZ[19];W[ee])')",
            "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (13, 1, 'Later', '(;SZ[19];B[ff])')",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (1, 1, 11, 1, 0, 10, 10, 100, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (2, 1, 12, 2, 1, 110, 10, 200, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (3, 2, 13, 1, 0, 10, 10, 100, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (4, 3, 12, 1, 1, 10, 10, 100, 100)",
        };
        // SQLite's Qt driver runs one statement per exec, hence a list and not one script.
        QSqlQuery q(db);
        for (const QString &sql : statements)
            if (!q.exec(sql))
                throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery still using a connection when it is removed; the block
    // above ends the life of both first.
    QSqlDatabase::removeDatabase(name);
    return path;
}

} // namespace eklo::reader::test_support
