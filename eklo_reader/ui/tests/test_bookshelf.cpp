#include "eklo_reader/ui/tests/test_bookshelf.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <stdexcept>

namespace eklo::reader::testing {

QString write_test_bookshelf(const QString &path)
{
    QFile::remove(path);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        const QStringList statements = {
            "CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT, author TEXT, publisher TEXT, "
            "year INTEGER, isbn TEXT, primary_language TEXT, pdf_path TEXT, password TEXT)",
            "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)",
            "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY, page_id INTEGER, "
            "language TEXT, content TEXT, UNIQUE(page_id, language))",
            "CREATE TABLE book_diagrams (diagram_id INTEGER PRIMARY KEY, book_id INTEGER, dia_name TEXT, sgf TEXT, "
            "board_part TEXT, symmetry TEXT, w INTEGER, h INTEGER)",
            "CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, diagram_id INTEGER, "
            "position_on_page INTEGER, n_var INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER, "
            "col_from INTEGER, col_to INTEGER, row_from INTEGER, row_to INTEGER, is_arbitrary BOOLEAN NOT NULL DEFAULT 0)",
            "INSERT INTO books VALUES (1, 'Tesuji Lessons', 'A. Teacher', 'Go Press', 1995, '', 'en', '', NULL)",
            "INSERT INTO books VALUES (2, 'Opening Ideas', 'B. Writer', 'Board House', 2004, '', 'en', '', NULL)",
            "INSERT INTO book_pages VALUES (1, 1, 1)",
            "INSERT INTO book_pages VALUES (2, 1, 2)",
            "INSERT INTO book_pages VALUES (3, 1, 3)",
            "INSERT INTO book_pages VALUES (4, 2, 1)",
            "INSERT INTO page_translations VALUES (1, 1, 'en', '# The cut\nBlack cuts at **the key point** "
            "@DIAGRAM1: Dia. 1 @ and White answers \u2460.\nSee pg3 for the answer; @GOMARK:BLACK_TRIANGLE@ marks "
            "the cut.\n@DIAGRAM2:@')",
            "INSERT INTO page_translations VALUES (2, 2, 'en', 'Page two has no tokens.')",
            "INSERT INTO page_translations VALUES (3, 3, 'en', '[H2] Answer\nThe *answer* is in @DIAGRAM1:Dia. 3@; "
            "back to pg1.')",
            "INSERT INTO page_translations VALUES (4, 4, 'en', 'Opening text.')",
            "INSERT INTO book_diagrams VALUES (11, 1, 'Cut', '(;SZ[19];B[dd])', 'corner', '', 0, 0)",
            "INSERT INTO book_diagrams VALUES (12, 1, 'Answer', '(;SZ[19];W[ee])', 'corner', '', 0, 0)",
            "INSERT INTO book_diagrams VALUES (13, 1, 'Later', '(;SZ[19];B[ff])', 'corner', '', 0, 0)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (1, 1, 11, 1, 0, 10, 10, 100, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (2, 1, 12, 2, 1, 110, 10, 200, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (3, 2, 13, 1, 0, 10, 10, 100, 100)",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (4, 3, 12, 1, 1, 10, 10, 100, 100)",
        };
        QSqlQuery q(db);
        for (const QString &sql : statements)
            if (!q.exec(sql))
                throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return path;
}

} // namespace eklo::reader::testing
