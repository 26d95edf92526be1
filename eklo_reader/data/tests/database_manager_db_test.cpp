// The bookshelf source over the PostgreSQL test server.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_reader/data/database_manager.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

// Builds a small shelf in a schema of its own and reads it back through `DatabaseManager`. The
// tables are created with lower-case spelling, so the result maps are read with keys such as
// "book_name" where the SQLite tests use "Book_Name".
TEST(DatabaseManagerPostgres, BooksPagesAndLinksWithLowerCaseKeys) {
    eklo::book::testing::PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    {
        auto c = pg.connect();
        eklo::book::create_bookshelf_schema(c, {pg.schema(), eklo::book::TableSpelling::LowerCase, true});
        // Page ids 10, 11 and 12 stand for page numbers 1, 2 and 4, so the missing page 3 tells a
        // highest number from a row count. The book row comes before the rows that carry its id.
        const char *const rows[] = {
            "INSERT INTO books (book_id, book_name, primary_language) VALUES (1, 'basic', 'en')",
            "INSERT INTO book_translations (book_id, language, title, author) VALUES (1, 'en', 'Basic Go', 'Team')",
            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 1, 1), (11, 1, 2), (12, 1, 4)",
            "INSERT INTO page_translations (page_id, language, content) VALUES (10, 'en', 'One'), (10, 'uk', 'Один'), "
            "(11, 'uk', 'Два')",
            "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (100, 1, 'Ko', '(;SZ[9])')",
            "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
            "VALUES (1, 10, 100, 1, NULL, 1, 2, 3, 4), (2, 11, 100, 1, 1, NULL, NULL, NULL, NULL), "
            "(3, 12, 100, 1, 1, 5, 6, 7, 8)",
            "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 1, 2, 1)",
            "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'en', 'Ko')",
        };
        for (const char *sql : rows) c->run(sql);
        // The manager reads over another connection, which would not see these rows before the
        // commit.
        c->commit();
        c->close();
    }
    const auto config = pg.config();
    DatabaseManager db(QVariantMap{{"host", config.pg_host},
                                   {"port", config.pg_port},
                                   {"database", config.pg_database},
                                   {"user", config.pg_user},
                                   {"password", config.pg_password},
                                   {"schema", pg.schema()}},
                       std::nullopt, "uk");
    EXPECT_EQ(db.db_type, DatabaseType::POSTGRESQL);
    EXPECT_FALSE(db.db_path);
    const auto books = db.get_books();
    ASSERT_EQ(books.size(), 1);
    // The manager asks for "uk", but the only title is the "en" one, which is also the book's
    // primary language.
    EXPECT_EQ(books[0].value("book_name").toString(), "Basic Go");
    EXPECT_EQ(books[0].value("author").toString(), "Team");
    // Three page rows exist, yet 4 is expected: the highest page number.
    EXPECT_EQ(db.get_book(1)->value("num_pages").toInt(), 4);
    EXPECT_EQ(db.get_page_content(1, 2).first, "Два");
    const auto [text, diagrams] = db.get_page_content(1, 1);
    EXPECT_EQ(text, "Один");
    EXPECT_EQ(diagrams, (QList<PageDiagram>{{100, 0, QString("Ko")}}));
    // an empty view number comes back as 0 on PostgreSQL
    EXPECT_EQ(db.get_page_diagrams(1, 1), (QList<PageDiagramBox>{{100, 0, 1, 2, 3, 4}}));
    // Page 2 holds view 1 of the diagram too, but its box is NULL, so the search goes on to page
    // 4.
    EXPECT_EQ(db.find_later_page_for_diagram(1, 100, 1, 1), 4);
    EXPECT_EQ(db.get_book_parts(1).front().value("part_name").toString(), "Ko");
    EXPECT_EQ(db.get_diagram(100)->sgf, "(;SZ[9])");
    // Two pages have a "uk" text and one has an "en" text.
    EXPECT_EQ(db.get_book_text_languages(1), (QStringList{"uk", "en"}));
    EXPECT_FALSE(db.has_book_pdf_blob(1));
}
