/*
 * Runs the book list functions against a real PostgreSQL schema instead of SQLite. The test fills
 * the schema over its own connection, then writes a profile file into a temporary data home. The
 * functions under test take no connection; they find the database through that active profile.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_list.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(BookListPg, ReadsBooksAndTheStoredPdfFromTheProfilesSchema) {
    fx::PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    fx::TemporaryDataHome home;
    ConnectionPtr c = pg.connect();
    BookshelfSchemaOptions options;
    options.schema = pg.schema();
    create_bookshelf_schema(c, options);
    const QString books = qualified_table(pg.schema(), "books");
    // The PDF is bound as a parameter so that its bytes arrive as binary data and need no quoting
    // in the SQL text.
    c->execute(QStringLiteral(
                   "INSERT INTO %1 (book_id, primary_language, pdf_path, password, pdf) VALUES (4, 'ru', '', 'pw', ?)")
                   .arg(books),
               {QByteArray("%PDF-pg")});
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, language, title, author) VALUES (4, 'ru', 'Тесудзи', 'Автор')")
                   .arg(qualified_table(pg.schema(), "book_translations")));
    // Without the commit, PostgreSQL would not show the rows to another connection.
    c->commit();
    c->close();
    QJsonObject profiles{{"pg", QJsonObject::fromVariantMap(pg.config().to_dict())}};
    home.write_config_file("db_profiles.json",
                           QJsonDocument(QJsonObject{{"active_profile", "pg"}, {"profiles", profiles}}).toJson());

    const QList<BookEntry> list = get_books_from_db();
    ASSERT_EQ(list.size(), 1);
    // The Cyrillic title also checks that text survives the round trip through the server.
    EXPECT_EQ(list[0].name, QStringLiteral("Тесудзи"));
    EXPECT_EQ(get_book_password(4), QStringLiteral("pw"));
    const std::optional<StoredPdf> stored = read_stored_pdf(4);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, QByteArray("%PDF-pg"));
    EXPECT_EQ(stored->password, QStringLiteral("pw"));
}
