/*
 * Checks what the page text tools read from a shelf: a page's text with its diagrams, its
 * translations and the PDF language of a generated book, and also when a scoped connection commits
 * or rolls back. check_reads and check_scoped_uses run against the rows of fill() on both SQLite
 * and PostgreSQL, so the two must behave alike. activate() has to come before the first read,
 * because the functions find their database through the active profile and a shared manager; tests
 * that use it reset that manager again at the end.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Page 4 of book 3 links diagram 31 twice (an answer frame first on the page) and a new frame.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')").arg(t("books")));
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (40, 3, 4)").arg(t("book_pages")));
    // Page 40 has no usable text in two ways, an empty string and NULL, and both must be treated
    // as no translation.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (40, 'ru', 'Текст @DIAGRAM1:@'), "
                              "(40, 'en', ''), (40, 'cn', NULL), (40, 'ja', '図')")
                   .arg(t("page_translations")));
    c->execute(QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name) VALUES (31, 3, 'Задача 1')")
                   .arg(t("book_diagrams")));
    // Link 1 stands at position 2 and link 2 at position 1, so reading by link_id would give the
    // wrong order. The third link has no diagram yet.
    c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var) VALUES "
                              "(1, 40, 31, 2, 0), (2, 40, 31, 1, 2), (3, 40, NULL, 3, 0)")
                   .arg(t("page_diagram_links")));
    c->commit();
}

void check_reads() {
    const auto [text, diagrams] = fetch_page_text_and_diagrams(3, 4, "ru");
    EXPECT_EQ(text, "Текст @DIAGRAM1:@");
    // Variant 2 comes first by its position on the page. The link with a NULL diagram is kept,
    // with id 0 and no name.
    const QList<PageDiagram> expected{{31, 2, QString("Задача 1")}, {31, 0, QString("Задача 1")}, {0, 0, std::nullopt}};
    EXPECT_EQ(diagrams, expected);
    // A language without a row, like a page that does not exist, gives an empty text and no error.
    EXPECT_EQ(fetch_page_text_and_diagrams(3, 4, "uk").first, "");
    const auto missing = fetch_page_text_and_diagrams(3, 99, "ru");
    EXPECT_EQ(missing.first, "");
    EXPECT_TRUE(missing.second.isEmpty());
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction()) << "nothing stays open between reads";

    // Empty and null texts are left out; keys come in code order.
    const QMap<QString, QString> all = fetch_all_page_translations(3, 4);
    EXPECT_EQ(all.keys(), (QStringList{"ja", "ru"}));
    EXPECT_EQ(all.value("ru"), "Текст @DIAGRAM1:@");
    EXPECT_TRUE(fetch_all_page_translations(3, 99).isEmpty());
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction());
}

// A writing use commits at its end and undoes its work when an error leaves it; a read-only use
// that failed leaves the connection usable for the next statement.
void check_scoped_uses() {
    {
        // The use commits when it is destroyed, so the inner block has to end before the checks
        // below can see the result.
        ScopedTextConnection use = db_connection();
        // This moves page 4 to page 5 for good, so check_reads must run before this function. The
        // table name carries no schema, so on PostgreSQL the connection has to find it through its
        // search path.
        use->execute(QStringLiteral("UPDATE book_pages SET page_number = 5 WHERE page_id = 40"));
    }
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction()) << "committed";
    EXPECT_EQ(fetch_all_page_translations(3, 5).size(), 2);
    EXPECT_THROW(
        {
            ScopedTextConnection use = db_connection();
            use->execute(QStringLiteral("UPDATE book_pages SET page_number = 6 WHERE page_id = 40"));
            throw eklo::core::RuntimeError("stop");
        },
        eklo::core::RuntimeError);
    // The page is still found as 5, with its two texts, "ja" and "ru"; had the update to 6 stayed,
    // nothing would be found here.
    EXPECT_EQ(fetch_all_page_translations(3, 5).size(), 2) << "the failed write was rolled back";
    // After a failed statement PostgreSQL refuses all others in the same transaction until it is
    // rolled back. A read-only use must therefore end its transaction on failure too, or the read
    // below would fail as well.
    EXPECT_ANY_THROW({
        ScopedTextConnection use = db_connection(true);
        use->execute(QStringLiteral("SELECT no_such_column FROM book_pages"));
    });
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction());
    EXPECT_EQ(fetch_page_text_and_diagrams(3, 5, "ru").first, "Текст @DIAGRAM1:@") << "the next read runs";
}

void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    const QJsonObject file{{"active_profile", "t"},
                           {"profiles", QJsonObject{{"t", QJsonObject::fromVariantMap(config.to_dict())}}}};
    home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
    // The reset follows the write, so that the next use of the manager starts from the new
    // profile.
    _reset_db_manager();
}

} // namespace

TEST(PageTextData, ReadsAPagesTextAndItsDiagramsInLinkOrderOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fill(c, QString());
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    check_reads();
    EXPECT_EQ(fetch_problem_book_pdf_language(3), std::nullopt) << "generated books are PostgreSQL's";
    check_scoped_uses();
    _reset_db_manager();
}

// A file from before per-language texts: only the page's single text.
TEST(PageTextData, SqliteFileWithoutTranslationsGivesThePageTextAsEnglish) {
    fx::TemporaryDataHome home;
    const QString path = home.path("old.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    // There is no page_translations table at all here, so the reader has to cope with a missing
    // table, not just with missing rows.
    c->execute("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER, "
               "page_text TEXT)");
    c->execute("INSERT INTO book_pages VALUES (1, 3, 1, 'Old text'), (2, 3, 2, '')");
    c->commit();
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    EXPECT_EQ(fetch_all_page_translations(3, 1), (QMap<QString, QString>{{"en", "Old text"}}));
    // An empty single text counts as no text, so page 2 gives no "en" entry.
    EXPECT_TRUE(fetch_all_page_translations(3, 2).isEmpty());
    EXPECT_ANY_THROW(fetch_page_text_and_diagrams(3, 1, "en")) << "the window reports it; nothing is made up here";
    EXPECT_FALSE(get_db_manager().get_connection()->in_transaction());
    _reset_db_manager();
}

// An older file whose links name their book and page themselves: the order is the order added,
// whatever the diagrams' ids, and the older column names are read.
TEST(PageTextData, SqliteLinksByPageNumberComeInTheOrderAdded) {
    fx::TemporaryDataHome home;
    const QString path = home.path("older_links.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    c->execute("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER, "
               "page_text TEXT)");
    c->execute("CREATE TABLE page_translations (page_id INTEGER, language TEXT, page_text TEXT)");
    c->execute("CREATE TABLE book_diagrams (diagram_id INTEGER PRIMARY KEY, diagram_name TEXT, sgf TEXT)");
    c->execute("CREATE TABLE page_diagram_links (page_diagram_id INTEGER PRIMARY KEY, book_id INTEGER, "
               "page_number INTEGER, diagram_id INTEGER, diagram_variant INTEGER)");
    c->execute("INSERT INTO book_pages VALUES (1, 3, 2, 'Single text')");
    c->execute("INSERT INTO page_translations VALUES (1, 'ru', 'Страница')");
    // Diagram 8 is linked before diagram 5, so sorting by diagram id would swap them.
    c->execute("INSERT INTO book_diagrams VALUES (8, 'Задача 8', ''), (5, NULL, '')");
    // Links 10 to 12 belong to book 3, page 2. Link 13 is on another page and link 14 in another
    // book, so both columns have to be part of the filter. The NULL variant of link 11 is read as
    // 0.
    c->execute("INSERT INTO page_diagram_links VALUES (10, 3, 2, 8, 1), (11, 3, 2, 5, NULL), (12, 3, 2, NULL, 0), "
               "(13, 3, 3, 8, 0), (14, 4, 2, 8, 0)");
    c->commit();
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    const auto [text, diagrams] = fetch_page_text_and_diagrams(3, 2, "ru");
    EXPECT_EQ(text, "Страница");
    const QList<PageDiagram> expected{{8, 1, QString("Задача 8")}, {5, 0, std::nullopt}, {0, 0, std::nullopt}};
    EXPECT_EQ(diagrams, expected);
    EXPECT_EQ(fetch_page_text_and_diagrams(3, 2, "en").first, "Single text") << "the page's single text stands in";
    EXPECT_TRUE(fetch_page_text_and_diagrams(3, 9, "ru").second.isEmpty());
    _reset_db_manager();
}

TEST(PageTextData, ReadsAPagesTextAndItsDiagramsInLinkOrderOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    c->close();
    activate(home, schema.config());
    check_reads();
    check_scoped_uses();
    _reset_db_manager();
}

TEST(PageTextData, GeneratedBookPdfLanguageOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    const QString links = qualified_table(schema.schema(), "book_problem_links");
    c->execute(QStringLiteral("CREATE TABLE %1 (book_id bigint, sequence_number int, layout_options text)").arg(links));
    // Book 3 has two rows, and sequence number 1 decides although it was inserted second; its " RU
    // " is trimmed and lowercased to "ru". Text that is not JSON, a blank language, a missing key
    // and a book without a row (7) all give no language instead of an error.
    c->execute(QStringLiteral("INSERT INTO %1 VALUES (3, 2, '{\"language\": \"en\"}'), "
                              "(3, 1, '{\"language\": \" RU \", \"output_dir\": \"out\"}'), (4, 1, 'not json'), "
                              "(5, 1, '{\"language\": \"  \"}'), (6, 1, '{}')")
                   .arg(links));
    // The commit makes the rows visible to the manager's own connection; c stays open for the DROP
    // below.
    c->commit();
    activate(home, schema.config());
    const struct {
        qint64 book;
        std::optional<QString> language;
    } cases[] = {{3, "ru"}, {4, std::nullopt}, {5, std::nullopt}, {6, std::nullopt}, {7, std::nullopt}};
    for (const auto &k : cases) EXPECT_EQ(fetch_problem_book_pdf_language(k.book), k.language) << k.book;

    // A book shelf without generated books has no such table; the failed read blocks nothing.
    c->execute(QStringLiteral("DROP TABLE %1").arg(links));
    c->commit();
    c->close();
    EXPECT_EQ(fetch_problem_book_pdf_language(3), std::nullopt);
    EXPECT_EQ(fetch_page_text_and_diagrams(3, 4, "ru").first, "Текст @DIAGRAM1:@");
    _reset_db_manager();
}

TEST(PageTextData, DiagramLabels) {
    // Variant 0 is left out of the label, and id 0 marks a diagram that is not stored yet, whose
    // empty name adds nothing.
    const struct {
        PageDiagram diagram;
        const char *label;
    } cases[] = {{{12, 0, std::nullopt}, "Dia 12"},
                 {{12, 2, QString("Answer 1")}, "Dia 12 | var 2 – Answer 1"},
                 {{0, 0, QString()}, "New diagram"}};
    for (const auto &c : cases) EXPECT_EQ(c.diagram.display_label(), c.label);
}

// A program that ends while the text tools still hold their connection ends cleanly, even when
// that connection was its first use of the database.
TEST(PageTextData, AProgramEndsCleanlyWithTheConnectionStillHeld) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c, {});
        c->commit();
        c->close();
    }
    // The probe is a separate process that gets only the home folder, so the shelf and the profile
    // have to be in place before it starts.
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    QProcess probe;
    probe.start(QStringLiteral(EKLO_PAGE_TEXT_EXIT_PROBE), {home.path()});
    // A program that hangs while ending fails here after a minute.
    ASSERT_TRUE(probe.waitForFinished(60000));
    // A crash during shutdown shows in the exit status and not reliably in the exit code, so both
    // are checked.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0);
}
