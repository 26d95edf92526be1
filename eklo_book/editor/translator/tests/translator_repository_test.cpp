/*
 * Checks how the translation repository finds a book's texts in SQLite, and how it recognises that
 * the database behind it has changed. Each test builds a file in a temporary data home, closes the
 * connection that made it and activates a profile for that path. The repository takes its database
 * from the active profile, so this order matters.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

TEST(TranslationRepository, LoadsAndSavesOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // Creates the file up front, because the connections handed to the checks below are opened
    // without the create option.
    Connection::open_sqlite(path, {.create = true})->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    fx::check_translation_repository([&] { return Connection::open_sqlite(path); }, QString());
    fx::check_overlapping_batches([&] { return Connection::open_sqlite(path); }, QString());
}

// The link table here has no page_id and mixed-case names, and the text column is called
// page_text. The repository has to discover all this from the schema and join links to pages by
// book and page number.
TEST(TranslationRepository, OlderLinkTablesJoinByBookAndPageNumber) {
    fx::TemporaryDataHome home;
    const QString path = home.path("old.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    for (const char *sql :
         {"CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)",
          "CREATE TABLE page_translations (page_id INTEGER, language TEXT, page_text TEXT)",
          "CREATE TABLE book_contents (content_id INTEGER PRIMARY KEY, book_id INTEGER, num_page INTEGER, level "
          "INTEGER)",
          "CREATE TABLE content_translations (content_id INTEGER, language TEXT, name TEXT)",
          "CREATE TABLE Page_Diagram_Links (Diagram_ID INTEGER, Book_ID INTEGER, Page_Number INTEGER)",
          "CREATE TABLE diagram_translations (dia_id INTEGER, language TEXT, comment TEXT)",
          "INSERT INTO book_pages VALUES (1, 4, 9), (2, 4, 5)",
          "INSERT INTO page_translations VALUES (1, 'ru', 'Текст')",
          "INSERT INTO Page_Diagram_Links VALUES (30, 4, 9), (30, 4, 5)",
          "INSERT INTO diagram_translations VALUES (30, 'uk', 'Коментар')"})
        c->execute(sql);
    // The repository opens its own connection, so the rows must be committed before this one is
    // closed.
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    TranslationRepository repo({4});
    EXPECT_EQ(repo.content_column(), QStringLiteral("page_text"));
    const QList<TranslationUnit> units = repo.load();
    // Diagram 30 is linked to pages 9 and 5 but gives one unit, placed on the lower page 5. It
    // therefore comes before page:1, whose page number is 9. The page with ID 2 has no translation
    // and gives no unit.
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].key, QStringLiteral("comment:30"));
    EXPECT_EQ(units[0].page, 5);
    EXPECT_EQ(units[0].source_language, QStringLiteral("uk"));
    EXPECT_EQ(units[1].key, QStringLiteral("page:1"));
}

TEST(TranslationRepository, IdentityNamesOneBookInOneDatabase) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    TranslationRepository repo({7});
    EXPECT_EQ(repo.identity(), active_book_identity(7));
    EXPECT_EQ(repo.identity().size(), 64);
    EXPECT_NE(repo.identity(), book_identity(DatabaseConfig::create_sqlite(path), 8));

    // User and password do not count towards the identity, so two people working on one book share
    // it. The schema does count, since it can hold a different shelf.
    DatabaseConfig pg = DatabaseConfig::create_postgresql("db.example", "books", "alice", "secret-1");
    DatabaseConfig other_user = DatabaseConfig::create_postgresql("db.example", "books", "bob", "secret-2");
    EXPECT_EQ(book_identity(pg, 7), book_identity(other_user, 7));
    other_user.pg_schema = "shelf2";
    EXPECT_NE(book_identity(pg, 7), book_identity(other_user, 7));

    // another profile made active while the translator is open
    const QString second = home.path("second.sqlite");
    // The copy has the same contents, so the refusal can only come from the changed path.
    QFile::copy(path, second);
    fx::activate_profile(home, DatabaseConfig::create_sqlite(second));
    try {
        repo.load();
        FAIL();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The active database changed. Reopen Translator."));
    }

    // The text column is named "body", which is not among the accepted names. The constructor
    // itself throws, so no repository exists without a known content column.
    ConnectionPtr bare = Connection::open_sqlite(home.path("bare.sqlite"), {.create = true});
    bare->execute("CREATE TABLE page_translations (page_id INTEGER, language TEXT, body TEXT)");
    bare->commit();
    bare->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(home.path("bare.sqlite")));
    try {
        TranslationRepository none({7});
        FAIL();
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot find content column in page_translations"));
    }
}
