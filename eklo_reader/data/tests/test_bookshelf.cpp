#include "test_bookshelf.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace eklo::reader::test_support {

namespace {

const char *const SCHEMA[] = {
    "CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT, author TEXT, publisher TEXT, year INTEGER, "
    "isbn TEXT, primary_language TEXT, diagrams_language TEXT, pdf_path TEXT, password TEXT, pdf BLOB, "
    "created_at TEXT, updated_at TEXT)",
    "CREATE TABLE book_translations (translation_id INTEGER PRIMARY KEY, book_id INTEGER, language TEXT, title TEXT, "
    "author TEXT)",
    "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)",
    "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY, page_id INTEGER, language TEXT, "
    "content TEXT, UNIQUE(page_id, language))",
    "CREATE TABLE book_diagrams (diagram_id INTEGER PRIMARY KEY, book_id INTEGER, dia_name TEXT, sgf TEXT, "
    "base_language TEXT, board_part TEXT, symmetry INTEGER, w INTEGER, h INTEGER, diagram_type TEXT)",
    "CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, diagram_id INTEGER, "
    "position_on_page INTEGER, n_var INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER, col_from INTEGER, "
    "col_to INTEGER, row_from INTEGER, row_to INTEGER, is_arbitrary BOOLEAN NOT NULL DEFAULT 0)",
    "CREATE TABLE book_contents (content_id INTEGER PRIMARY KEY, book_id INTEGER, num_page INTEGER, level INTEGER)",
    "CREATE TABLE content_translations (content_id INTEGER, language TEXT, name TEXT, UNIQUE(content_id, language))",
};

const char *const ROWS[] = {
    ("INSERT INTO books VALUES (1, 'basic_go', 'Eklo Team', 'Eklo', 2026, '000-1', 'en', 'en', 'basic.pdf', NULL, "
     "X'255044462D', NULL, NULL)"),
    "INSERT INTO books VALUES (2, 'atari', NULL, NULL, NULL, NULL, 'uk', NULL, NULL, NULL, NULL, NULL, NULL)",
    "INSERT INTO book_translations VALUES (1, 1, 'en', 'Basic Go', 'Eklo Team')",
    "INSERT INTO book_translations VALUES (2, 1, 'uk', 'Основи го', 'Команда Екло')",
    "INSERT INTO book_translations VALUES (3, 2, 'uk', 'Атарі', NULL)",
    "INSERT INTO book_pages VALUES (10, 1, 1)",
    "INSERT INTO book_pages VALUES (11, 1, 2)",
    "INSERT INTO book_pages VALUES (12, 1, 3)",
    "INSERT INTO book_pages VALUES (13, 1, 5)",
    "INSERT INTO book_pages VALUES (20, 2, 1)",
    "INSERT INTO page_translations VALUES (1, 10, 'en', 'Page one @DIAGRAM1:A@')",
    "INSERT INTO page_translations VALUES (2, 10, 'uk', 'Сторінка один')",
    "INSERT INTO page_translations VALUES (3, 11, 'uk', 'Лише українською')",
    "INSERT INTO page_translations VALUES (4, 12, 'de', 'Nur deutsch')",
    "INSERT INTO page_translations VALUES (5, 12, 'ru', '')",
    "INSERT INTO page_translations VALUES (6, 11, 'en', '   ')",
    "INSERT INTO book_diagrams VALUES (100, 1, 'Ladder', '(;SZ[19]AB[dd])', 'en', 'corner', 0, 10, 10, 'problem')",
    "INSERT INTO book_diagrams VALUES (101, 1, NULL, '(;SZ[9])', NULL, NULL, NULL, NULL, NULL, NULL)",
    // page 1: two links, the second a later view of diagram 101 without a box
    "INSERT INTO page_diagram_links VALUES (1, 10, 100, 1, NULL, 10, 20, 110, 120, 1, 10, 1, 10, 0)",
    "INSERT INTO page_diagram_links VALUES (2, 10, 101, 2, 1, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0)",
    // page 2: diagram 100 without a box; page 3: view 1 of 100 with a box; page 5: view 0
    "INSERT INTO page_diagram_links VALUES (3, 11, 100, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)",
    "INSERT INTO page_diagram_links VALUES (4, 12, 100, 1, 1, 5, 5, 50, 50, NULL, NULL, NULL, NULL, 0)",
    "INSERT INTO page_diagram_links VALUES (5, 13, 100, 1, NULL, 5, 5, 50, 50, NULL, NULL, NULL, NULL, 0)",
    "INSERT INTO book_contents VALUES (1, 1, 3, 2)",
    "INSERT INTO book_contents VALUES (2, 1, 1, 1)",
    "INSERT INTO book_contents VALUES (3, 1, 3, 1)",
    "INSERT INTO content_translations VALUES (1, 'en', 'Ladders')",
    "INSERT INTO content_translations VALUES (1, 'uk', 'Драбини')",
    "INSERT INTO content_translations VALUES (2, 'ru', 'Введение')",
};

void run(const QString &path, bool with_rows) {
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const char *sql : SCHEMA) ASSERT_TRUE(q.exec(sql)) << sql << q.lastError().text().toStdString();
        if (with_rows) {
            for (const char *sql : ROWS) ASSERT_TRUE(q.exec(sql)) << sql << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void create_bookshelf_schema(const QString &path) { run(path, false); }
void make_test_bookshelf(const QString &path) { run(path, true); }

} // namespace eklo::reader::test_support
