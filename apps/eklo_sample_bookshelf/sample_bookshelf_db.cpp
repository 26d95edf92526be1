#include "sample_bookshelf_db.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/data/sql_session.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>

namespace eklo::sample {

namespace {

// The current bookshelf layout, as the bookshelf database layer defines it.
const char *const TABLES[] = {
    "CREATE TABLE books (book_id INTEGER PRIMARY KEY AUTOINCREMENT, book_name TEXT, primary_language TEXT NOT NULL "
    "DEFAULT 'en', diagrams_language TEXT, publisher TEXT, year INTEGER, isbn TEXT, pdf_path TEXT, password TEXT, "
    "pdf BLOB, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE book_translations (translation_id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL "
    "REFERENCES books (book_id) ON DELETE CASCADE, language TEXT NOT NULL, title TEXT, author TEXT, "
    "UNIQUE (book_id, language))",
    "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL REFERENCES books "
    "(book_id) ON DELETE CASCADE, page_number INTEGER NOT NULL, UNIQUE (book_id, page_number))",
    "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY AUTOINCREMENT, page_id INTEGER NOT NULL "
    "REFERENCES book_pages (page_id) ON DELETE CASCADE, language TEXT NOT NULL, content TEXT, UNIQUE (page_id, language))",
    "CREATE TABLE book_diagrams (diagram_id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER REFERENCES books "
    "(book_id) ON DELETE CASCADE, dia_name TEXT, sgf TEXT, base_language TEXT, board_part TEXT, symmetry INTEGER, "
    "w INTEGER, h INTEGER, diagram_type TEXT)",
    "CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY AUTOINCREMENT, page_id INTEGER NOT NULL REFERENCES "
    "book_pages (page_id) ON DELETE CASCADE, diagram_id INTEGER REFERENCES book_diagrams (diagram_id) ON DELETE SET "
    "NULL, position_on_page INTEGER, n_var INTEGER DEFAULT 0, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER, "
    "col_from INTEGER, col_to INTEGER, row_from INTEGER, row_to INTEGER, is_arbitrary BOOLEAN NOT NULL DEFAULT 0)",
    "CREATE TABLE book_contents (content_id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL REFERENCES "
    "books (book_id) ON DELETE CASCADE, num_page INTEGER, level INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE content_translations (content_id INTEGER NOT NULL REFERENCES book_contents (content_id) ON DELETE "
    "CASCADE, language TEXT NOT NULL, name TEXT, UNIQUE (content_id, language))",
    "CREATE TABLE book_text_styles (book_id INTEGER PRIMARY KEY REFERENCES books (book_id) ON DELETE CASCADE, "
    "profile TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE book_presentation (book_id INTEGER PRIMARY KEY REFERENCES books (book_id) ON DELETE CASCADE, "
    "settings TEXT)",
    "CREATE TABLE diagram_translations (diagram_translation_id INTEGER PRIMARY KEY AUTOINCREMENT, dia_id INTEGER, "
    "language TEXT NOT NULL, comment TEXT)",
};

} // namespace

void write_sample_bookshelf(const SampleBook &book, const DiagramBoxes &boxes, const QByteArray &pdf,
                            const QString &db_path) {
    const QString temp = db_path + ".tmp";
    QFile::remove(temp);
    {
        reader::SqlSession db = reader::SqlSession::sqlite(temp);
        db.exec("BEGIN");
        for (const char *sql : TABLES) db.exec(sql);
        db.exec("INSERT INTO books (book_id, book_name, primary_language, diagrams_language, publisher, year, pdf_path, "
                "pdf) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {book.book_id, book.book_name, book.primary_language, book.diagrams_language, book.publisher, book.year,
                 book.pdf_file, pdf});
        for (auto it = book.translations.begin(); it != book.translations.end(); ++it)
            db.exec("INSERT INTO book_translations (book_id, language, title, author) VALUES (?, ?, ?, ?)",
                    {book.book_id, it.key(), it.value().first, it.value().second});
        QHash<QString, qint64> diagram_ids;
        for (const SampleDiagram &d : book.diagrams) {
            QSqlQuery q = db.exec("INSERT INTO book_diagrams (book_id, dia_name, sgf, base_language, board_part, "
                                  "diagram_type) VALUES (?, ?, ?, ?, ?, ?)",
                                  {book.book_id, d.name, d.sgf, book.diagrams_language, d.board_part, d.type});
            diagram_ids.insert(d.key, q.lastInsertId().toLongLong());
        }
        for (qsizetype i = 0; i < book.pages.size(); ++i) {
            const SamplePage &page = book.pages[i];
            QSqlQuery q = db.exec("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)", {book.book_id, page.number});
            const qint64 page_id = q.lastInsertId().toLongLong();
            for (auto it = page.texts.begin(); it != page.texts.end(); ++it)
                db.exec("INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)",
                        {page_id, it.key(), it.value()});
            for (qsizetype l = 0; l < page.links.size(); ++l) {
                const SampleLink &link = page.links[l];
                const QRect box = boxes.value(i).value(l);
                QVariantList range{QVariant(), QVariant(), QVariant(), QVariant()};
                if (link.range) range = {(*link.range)[0], (*link.range)[1], (*link.range)[2], (*link.range)[3]};
                db.exec("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, "
                        "col_from, col_to, row_from, row_to, is_arbitrary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                        {page_id, diagram_ids.value(link.diagram_key), l + 1, link.n_var, box.left(), box.top(),
                         box.left() + box.width(), box.top() + box.height(), range[0], range[1], range[2], range[3]});
            }
        }
        for (const SampleContentsEntry &entry : book.contents) {
            QSqlQuery q = db.exec("INSERT INTO book_contents (book_id, num_page, level) VALUES (?, ?, ?)",
                                  {book.book_id, entry.page, entry.level});
            const qint64 content_id = q.lastInsertId().toLongLong();
            for (auto it = entry.names.begin(); it != entry.names.end(); ++it)
                db.exec("INSERT INTO content_translations (content_id, language, name) VALUES (?, ?, ?)",
                        {content_id, it.key(), it.value()});
        }
        db.exec("COMMIT");
    }
    core::replace_file(temp, db_path);
}

} // namespace eklo::sample
