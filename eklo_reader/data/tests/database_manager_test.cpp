/*
 * Exercises `DatabaseManager` on SQLite files, together with the functions that build one from the
 * active profile. The fixture gives a test its own filled bookshelf in a temporary directory, and
 * the expected values come from the rows that `make_test_bookshelf` inserts. Some tests write
 * further files beside it: an older table layout, an empty file or a profiles file. A change to
 * the sample rows therefore has to be matched by the expectations here.
 */
#include "eklo_reader/data/active_profile.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/sql_session.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "test_bookshelf.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::reader;

// GoogleTest makes a new fixture object for each test, so no test sees another's files. `dir`
// deletes its directory when the object goes, which means that `path` is good only during the
// test.
class DatabaseManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath("shelf.sqlite");
        test_support::make_test_bookshelf(path);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(DatabaseManagerTest, BooksAndBookRecords) {
    DatabaseManager db(path);
    EXPECT_EQ(db.db_type, DatabaseType::SQLITE);
    EXPECT_EQ(db.db_path.value_or(""), path);
    EXPECT_FALSE(db.db_config);
    const auto books = db.get_books();
    ASSERT_EQ(books.size(), 2);
    EXPECT_EQ(books[0].value("Book_Name").toString(), "Basic Go"); // ordered by title
    EXPECT_EQ(books[1].value("Book_Name").toString(), "Атарі");    // title in the primary language
    // The translation row of book 2 has a NULL author, which is reported as "Unknown".
    EXPECT_EQ(books[1].value("Author").toString(), "Unknown");
    EXPECT_EQ(books[0].value("Publisher").toString(), "Eklo");
    EXPECT_EQ(books[0].value("PDF_Path").toString(), "basic.pdf");
    // The list leaves out the page count; `get_book` below supplies it.
    EXPECT_FALSE(books[0].contains("Num_pages"));
    const auto book = db.get_book(1);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->value("Book_ID").toInt(), 1);
    // The book has four page rows, numbered 1, 2, 3 and 5, so the expected 5 is the highest number
    // and not the count.
    EXPECT_EQ(book->value("Num_pages").toInt(), 5);
    EXPECT_EQ(book->value("Language").toString(), "en");
    EXPECT_FALSE(db.get_book(99));
}

TEST_F(DatabaseManagerTest, ContentsInTheLanguageWithFallbacks) {
    DatabaseManager db(path, std::nullopt, "uk");
    const auto parts = db.get_book_parts(1);
    ASSERT_EQ(parts.size(), 3);
    // ordered by page, level, id; names: asked language, else English, else any, else empty
    EXPECT_EQ(parts[0].value("Part_ID").toInt(), 2);
    // Content 2 has only a "ru" name, so neither the asked "uk" nor English is found and the one
    // at hand is used.
    EXPECT_EQ(parts[0].value("Part_Name").toString(), "Введение");
    EXPECT_EQ(parts[1].value("Part_ID").toInt(), 3);
    // Content 3 has no translation row at all; it still appears, with an empty name.
    EXPECT_EQ(parts[1].value("Part_Name").toString(), "");
    EXPECT_EQ(parts[2].value("Part_Name").toString(), "Драбини");
    EXPECT_EQ(parts[2].value("N_Page").toInt(), 3);
    EXPECT_EQ(parts[2].value("Level").toInt(), 2);
    // The language can be changed on a live manager and counts from the next call. Content 1 has
    // no "de" name, so the English "Ladders" is expected.
    db.language = "de";
    EXPECT_EQ(db.get_book_parts(1)[2].value("Part_Name").toString(), "Ladders");
}

TEST_F(DatabaseManagerTest, PageTextFallbacksAndDiagrams) {
    DatabaseManager db(path);
    struct Case {
        const char *lang;
        int page;
        const char *text;
    };
    // Page 3 has an empty "ru" text and a filled "de" one, so a request for "uk" passes over the
    // empty text and ends at the German. Pages 4 and 99 have no row, which gives an empty text and
    // no error.
    const Case cases[] = {
        {"en", 1, "Page one @DIAGRAM1:A@"},
        {"uk", 1, "Сторінка один"},
        {"en", 2, "Лише українською"}, // blank English text counts as none
        {"uk", 3, "Nur deutsch"},
        {"en", 4, ""},
        {"en", 99, ""},
    };
    for (const Case &c : cases) {
        db.language = c.lang;
        EXPECT_EQ(db.get_page_content(1, c.page).first, QString::fromUtf8(c.text)) << c.lang << c.page;
    }
    const auto [text, diagrams] = db.get_page_content(1, 1);
    // The first link has a NULL view number, which arrives here as 0. Diagram 101 has a NULL name,
    // which stays `nullopt` and does not become an empty string.
    EXPECT_EQ(diagrams, (QList<PageDiagram>{{100, 0, QString("Ladder")}, {101, 1, std::nullopt}}));
}

TEST_F(DatabaseManagerTest, OlderFilesKeepPageTextsInPageText) {
    // Texts in book_pages.page_text only, or in page_translations.page_text; no link table.
    const QString old_path = dir.filePath("old.sqlite");
    {
        // The inner scope ends the session, and so closes its connection, before the manager opens
        // the same file.
        SqlSession db = SqlSession::sqlite(old_path);
        for (const char *sql :
             {"CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT)",
              "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER, page_text "
              "TEXT)",
              "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY, page_id INTEGER, language "
              "TEXT, "
              "page_text TEXT)",
              "INSERT INTO books VALUES (1, 'Old')",
              "INSERT INTO book_pages VALUES (1, 1, 1, 'Own text'), (2, 1, 2, 'Own two'), (3, 1, 3, NULL)",
              "INSERT INTO page_translations VALUES (1, 2, 'uk', 'Переклад'), (2, 3, 'en', '  ')"})
            db.exec(sql);
    }
    DatabaseManager db(old_path, std::nullopt, "uk");
    struct Case {
        int page;
        const char *text;
    };
    // Page 1 has no translation and falls back to its own text. Page 2 has both, and the
    // translation wins over 'Own two'. Page 3 has a blank translation and a NULL text of its own,
    // so nothing is left.
    for (const Case &c : {Case{1, "Own text"}, Case{2, "Переклад"}, Case{3, ""}}) {
        const auto [text, diagrams] = db.get_page_content(1, c.page);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.page;
        EXPECT_TRUE(diagrams.isEmpty());
    }
    // The "en" row holds only spaces and does not count as a text; texts in `book_pages` carry no
    // language.
    EXPECT_EQ(db.get_book_text_languages(1), QStringList{"uk"});
}

TEST_F(DatabaseManagerTest, PageBoxesViewsAndLinks) {
    DatabaseManager db(path);
    // Unlike `get_page_content`, this call keeps a NULL view number as `nullopt`. A box of four
    // zeros is still a box: only NULL coordinates mean there is none.
    EXPECT_EQ(db.get_page_diagrams(1, 1),
              (QList<PageDiagramBox>{{100, std::nullopt, 10, 20, 110, 120}, {101, 1, 0, 0, 0, 0}}));
    EXPECT_TRUE(db.get_page_diagrams(std::nullopt, 1).isEmpty());
    const auto views = db.get_page_diagram_views(1, 1);
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0].diagram_id, 100);
    EXPECT_EQ(views[0].col_to, 10);
    EXPECT_EQ(views[1].variation_number, 1);
    const auto links = db.get_book_diagram_links(1);
    // All five links of the book are listed, including the one on page 2 that has no box. They sit
    // on pages 1, 1, 2, 3 and 5.
    ASSERT_EQ(links.size(), 5);
    EXPECT_EQ(links[0].value("page").toInt(), 1);
    EXPECT_EQ(links[0].value("position").toInt(), 1);
    EXPECT_EQ(links[0].value("sgf").toString(), "(;SZ[19]AB[dd])");
    EXPECT_EQ(links[4].value("page").toInt(), 5);
    EXPECT_TRUE(db.get_book_diagram_links(std::nullopt).isEmpty());
}

TEST_F(DatabaseManagerTest, LaterPageForDiagram) {
    DatabaseManager db(path);
    EXPECT_EQ(db.find_later_page_for_diagram(1, 100, 1), 3); // page 2 has no box
    EXPECT_EQ(db.find_later_page_for_diagram(1, 100, 1, 1), 3);
    // Page 2 shows view 0 but has no box, and page 3 shows view 1, so the NULL view on page 5 is
    // the first match.
    EXPECT_EQ(db.find_later_page_for_diagram(1, 100, 1, 0), 5); // an empty view counts as 0
    // Page 5 itself has a boxed link, so the search must begin strictly after the given page.
    EXPECT_EQ(db.find_later_page_for_diagram(1, 100, 5), std::nullopt);
    EXPECT_EQ(db.find_later_page_for_diagram(std::nullopt, 100, 1), std::nullopt);
    EXPECT_EQ(db.find_later_page_for_diagram(1, std::nullopt, 1), std::nullopt);
}

TEST_F(DatabaseManagerTest, DiagramsPdfAndLanguages) {
    DatabaseManager db(path);
    const auto diagram = db.get_diagram(100);
    ASSERT_TRUE(diagram);
    EXPECT_EQ(diagram->dia_id, 100);
    EXPECT_EQ(diagram->book_id, 1);
    EXPECT_EQ(diagram->diagram_name, "Ladder");
    EXPECT_EQ(diagram->sgf, "(;SZ[19]AB[dd])");
    EXPECT_EQ(diagram->board_part, "corner");
    EXPECT_EQ(diagram->width, 10);
    EXPECT_FALSE(db.get_diagram(999));
    EXPECT_TRUE(db.has_book_pdf_blob(1));
    EXPECT_FALSE(db.has_book_pdf_blob(2));
    EXPECT_EQ(db.get_book_pdf_blob(1).value_or(""), QByteArray("%PDF-"));
    EXPECT_FALSE(db.get_book_pdf_blob(2));
    // "uk" has two filled page texts, "de" and "en" one each. The blank "en" text adds nothing,
    // and "ru" is absent because its only text is empty.
    EXPECT_EQ(db.get_book_text_languages(1), (QStringList{"uk", "de", "en"}));
    EXPECT_TRUE(db.get_book_text_languages(std::nullopt).isEmpty());
}

TEST_F(DatabaseManagerTest, RefusesMissingFilesAndOtherDatabases) {
    const QString missing = dir.filePath("missing.sqlite");
    // A try block is used in place of `EXPECT_THROW` because the message is checked as well.
    // `FAIL` returns from the test and throws nothing the handler would catch.
    try {
        DatabaseManager db(missing);
        FAIL() << "no error";
    } catch (const eklo::core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "Database file not found: " + missing);
    }
    const QString other = dir.filePath("other.sqlite");
    // SQLite accepts a zero-length file as an empty database, so opening it is not what fails; the
    // bookshelf tables are what it lacks.
    eklo::core::write_file_atomic(other, "");
    // The braces matter: `DatabaseManager(other);` would be parsed as the declaration of a new
    // variable called `other`.
    EXPECT_THROW(DatabaseManager{other}, eklo::core::DatabaseError);
    // A map with a host alone lacks the database, user and password. The next case has them all,
    // so there it is the schema name that is refused.
    EXPECT_THROW(DatabaseManager(QVariantMap{{"host", "h"}}), eklo::core::ValueError);
    EXPECT_THROW(
        DatabaseManager(QVariantMap{
            {"host", "h"}, {"database", "d"}, {"user", "u"}, {"password", "p"}, {"schema", "x; DROP TABLE books"}}),
        eklo::core::ValueError);
}

TEST_F(DatabaseManagerTest, ActiveProfile) {
    // Set before the profiles path is asked for, so that the path is worked out from the temporary
    // directory.
    qputenv(eklo::core::DATA_HOME_ENV, dir.path().toUtf8());
    const QString profiles = eklo::book::profiles_file_path();
    EXPECT_FALSE(get_active_database_info());
    EXPECT_FALSE(create_database_manager_from_active_profile());
    const QJsonObject pg{{"db_type", "postgresql"}, {"pg_host", "db.local"}, {"pg_port", 5433},
                         {"pg_database", "books"},  {"pg_user", "u"},        {"pg_password", "p"}};
    const QJsonObject set{
        {"active_profile", "local"},
        {"profiles", QJsonObject{{"local", QJsonObject{{"db_type", "sqlite"}, {"sqlite_path", path}}},
                                 {"server", pg},
                                 {"gone", QJsonObject{{"db_type", "sqlite"}, {"sqlite_path", "/no/such"}}},
                                 {"odd", QJsonObject{{"db_type", "oracle"}}}}}};
    eklo::core::write_json_file(profiles, set);
    auto info = get_active_database_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("type").toString(), "sqlite");
    EXPECT_EQ(info->value("profile_name").toString(), "local");
    EXPECT_EQ(info->value("path").toString(), path);
    auto manager = create_database_manager_from_active_profile("uk");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->language, "uk");
    EXPECT_EQ(manager->get_books().size(), 2);

    // Only the top-level "active_profile" key is replaced in the copy; the four profiles stay as
    // they were.
    QJsonObject changed = set;
    // A file that does not exist and an unknown database type both give an empty result, not an
    // exception.
    for (const char *name : {"gone", "odd"}) {
        changed["active_profile"] = name;
        eklo::core::write_json_file(profiles, changed);
        EXPECT_FALSE(create_database_manager_from_active_profile()) << name;
    }
    changed["active_profile"] = "server";
    eklo::core::write_json_file(profiles, changed);
    // Only the description is asked for here, since making a manager would need a server at that
    // host. The profile names no schema, so "public" is the default.
    info = get_active_database_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("connection").toString(), "db.local:5433/books");
    EXPECT_EQ(info->value("schema").toString(), "public");
    // Malformed JSON is treated like having no active profile.
    eklo::core::write_file_atomic(profiles, "{broken");
    EXPECT_FALSE(get_active_database_info());
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run after this one.
    qunsetenv(eklo::core::DATA_HOME_ENV);
}
