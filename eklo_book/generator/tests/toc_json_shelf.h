/*
 * Prepares the database that the import checks run on and offers small helpers for building
 * entries and counting rows. fill_shelf creates the schema, seeds the rows and installs the
 * refusing triggers over one connection, then commits so that connections opened later see all of
 * it. shelf_table gives the table name to put into SQL on either backend, and both fill_shelf and
 * the checks take their names from it.
 */
#pragma once
// A small bookshelf for the contents import checks, the same on SQLite and PostgreSQL: book 5 with
// a contents entry "Глава первая" on page 4 (Russian), page 6 with a stored text, and a trigger that
// refuses the name or text "boom", so that a failure part-way through a write can be forced.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/toc_json_import.h"

#include <QString>
#include <QVariant>

namespace eklo::book::generator::toc_json::testing {

// On PostgreSQL the name is qualified with the schema of this shelf; a shelf without a
// configuration is treated like SQLite and gets the bare name.
inline QString shelf_table(const eklo::book::testing::ShelfAccess &shelf, const char *name) {
    const QString table = QString::fromLatin1(name);
    return shelf.config && shelf.config->db_type == DatabaseType::POSTGRESQL
               ? qualified_table(shelf.config->pg_schema, table)
               : table;
}

// Call this once per shelf, before the code under test. The triggers are created without IF NOT
// EXISTS, so a second call on the same shelf fails.
inline void fill_shelf(const eklo::book::testing::ShelfAccess &shelf) {
    ConnectionPtr c = shelf.connect();
    const bool pg = c->is_postgresql();
    BookshelfSchemaOptions options;
    if (pg) options.schema = shelf.config->pg_schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) { return shelf_table(shelf, name); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')").arg(t("books")));
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (900, 5, 4, 1)")
                   .arg(t("book_contents")));
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (900, 'ru', 'Глава первая')")
                   .arg(t("content_translations")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (60, 5, 6)").arg(t("book_pages")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (60, 'ru', 'старый текст')")
                   .arg(t("page_translations")));
    if (pg) {
        const QString fn = qualified_table(shelf.config->pg_schema, QStringLiteral("refuse_boom"));
        // The column to look at is passed as a trigger argument and read from the row as JSON, so
        // one function serves both tables. A doubled percent sign means the same as a single one
        // in LIKE, so the pattern finds "boom" anywhere in the value.
        c->execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $f$ BEGIN IF to_jsonb(NEW) ->> "
                                  "TG_ARGV[0] LIKE '%%boom%%' THEN RAISE EXCEPTION 'boom refused'; END IF; RETURN NEW; "
                                  "END $f$ LANGUAGE plpgsql")
                       .arg(fn));
        c->execute(QStringLiteral("CREATE TRIGGER no_boom BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE "
                                  "FUNCTION %2('name')")
                       .arg(t("content_translations"), fn));
        c->execute(QStringLiteral("CREATE TRIGGER no_boom BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE "
                                  "FUNCTION %2('content')")
                       .arg(t("page_translations"), fn));
    } else {
        // RAISE(ABORT) undoes the failing statement but leaves the transaction and its earlier
        // rows in place, so undoing those is up to the code under test. These triggers watch
        // inserts; a plain UPDATE to "boom" passes on SQLite, unlike on PostgreSQL.
        c->execute("CREATE TRIGGER no_boom_name BEFORE INSERT ON content_translations WHEN NEW.name = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
        c->execute("CREATE TRIGGER no_boom_text BEFORE INSERT ON page_translations WHEN NEW.content LIKE '%boom%' "
                   "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
    }
    c->commit();
    c->close();
}

// The default source_pdf_page is JSON null, which means no PDF page: such an entry can go into the
// contents but produces no text page.
inline TocJsonEntry entry(int page, int level, const QString &name, const QString &language = QStringLiteral("ru"),
                          QJsonValue source_pdf_page = QJsonValue::Null) {
    TocJsonEntry e;
    e.num_page = page;
    e.level = level;
    e.name = name;
    e.language = language;
    e.source_pdf_page = source_pdf_page;
    return e;
}

// Expects a query that returns a row, as count(*) does even on an empty table; value() throws
// otherwise. The rollback ends the read and also discards uncommitted work on this connection, so
// do not pass one with writes pending.
inline int count_rows(const ConnectionPtr &c, const QString &sql) {
    const int n = c->execute(sql).fetchone().value()[0].toInt();
    c->rollback();
    return n;
}

} // namespace eklo::book::generator::toc_json::testing
