/*
 * Runs the book database reader and the package folder reader against real files in temporary
 * folders and compares what they answer with what was put there. The shelf tests use a filled
 * database made by the fixture and a hand-made one with fewer tables, and look at fallbacks and
 * missing entries. The package test rewrites a file between two lookups on one store, so a digest
 * kept from the first lookup would be noticed. Each test builds its own folder, so they share no
 * files and can run in any order.
 */
#include "apps/eklo_server/core/bookshelf.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/package_store.h"
#include "apps/eklo_server/tests/server_fixture.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::server;

TEST(Bookshelf, ReadsBooksWithFallbacksAndNeverLeavesThePdfFolder) {
    QTemporaryDir dir;
    test::make_bookshelf(dir.filePath("shelf.sqlite"), dir.filePath("pdfs"));
    Bookshelf shelf(dir.filePath("shelf.sqlite"), dir.filePath("pdfs"));
    EXPECT_EQ(shelf.book_ids(), (std::set<qint64>{1, 2, 3}));
    const auto b1 = shelf.book(1);
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->value("title").toString(), "Basic Go");
    EXPECT_EQ(b1->value("author").toString(), "A. Author");
    EXPECT_EQ(b1->value("num_pages").toInt(), 3);
    EXPECT_TRUE(b1->value("has_pdf").toBool());
    const auto b2 = shelf.book(2);
    EXPECT_EQ(b2->value("title").toString(), QString::fromUtf8("Лестницы"));
    EXPECT_EQ(b2->value("pdf_path").toString(), "ladders.pdf");
    EXPECT_EQ(shelf.book(3)->value("language").toString(), "en");
    // An unknown id gives an empty result, not a record filled with defaults.
    EXPECT_FALSE(shelf.book(99));

    // The two asserts end the test before an empty result is dereferenced below. Book 1's PDF is
    // read from a stored stream, book 2's is answered as a file path.
    ASSERT_TRUE(shelf.pdf(1));
    ASSERT_TRUE(shelf.pdf(1)->stored);
    EXPECT_EQ(test::read_stream(*shelf.pdf(1)->stored, 5), test::BOOK1_PDF);
    EXPECT_TRUE(shelf.pdf(2)->file_path.endsWith("pdfs/ladders.pdf"));
    EXPECT_FALSE(shelf.pdf(3)); // "../../etc/passwd" is looked up as "passwd" in the PDF folder only

    // Page text: the language asked, else English, else any; blank texts do not count.
    EXPECT_EQ(shelf.page(1, 1, "ru")->text, QString::fromUtf8("Дамэ"));
    EXPECT_EQ(shelf.page(1, 1, "uk")->language, "en");
    EXPECT_EQ(shelf.page(1, 2, "en")->language, "ru");
    // Page 3 is known but has no usable text, so it answers with an empty one; page 4 gives no
    // result at all.
    EXPECT_EQ(shelf.page(1, 3, "en")->text, "");
    EXPECT_FALSE(shelf.page(1, 4, "en"));
    const QJsonArray links = shelf.page(1, 1, "en")->links;
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].toObject().value("link_id").toInt(), 1);
    EXPECT_EQ(links[0].toObject().value("n_var").toInt(), 0);
    EXPECT_FALSE(links[0].toObject().value("is_arbitrary").toBool());
    EXPECT_EQ(links[0].toObject().value("dia_name").toString(), "Dia 1");
    // A coordinate without a value stays null in the JSON, so a caller can tell it from column 0.
    EXPECT_TRUE(links[0].toObject().value("col_from").isNull());
    EXPECT_EQ(links[1].toObject().value("row_to").toInt(), 10);
    EXPECT_TRUE(links[1].toObject().value("is_arbitrary").toBool());

    // The fallback works per entry: asked for Ukrainian, the first name comes in English and the
    // second in Ukrainian, and the nameless third is still listed with its level.
    const QJsonArray contents = shelf.contents(1, "uk");
    ASSERT_EQ(contents.size(), 3);
    EXPECT_EQ(contents[0].toObject().value("part_name").toString(), "Liberties");
    EXPECT_EQ(contents[1].toObject().value("part_name").toString(), QString::fromUtf8("Драбина"));
    EXPECT_EQ(contents[2].toObject().value("part_name").toString(), "");
    EXPECT_EQ(contents[2].toObject().value("level").toInt(), 1);

    // A diagram is found only together with its own book: 10 belongs to book 1, so asking for it
    // under book 2 gives nothing.
    EXPECT_TRUE(shelf.diagram(1, 10));
    EXPECT_FALSE(shelf.diagram(2, 10));
}

TEST(Bookshelf, OlderFilesWithoutTranslationTables) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite");
    {
        // The inner block ends the lives of db and q before removeDatabase, since Qt warns and
        // leaves queries broken if a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old_shelf");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT)"));
        ASSERT_TRUE(q.exec("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INT, page_number INT,"
                           " page_text TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO books VALUES (5, 'Old')"));
        ASSERT_TRUE(q.exec("INSERT INTO book_pages VALUES (1, 5, 1, 'old text')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old_shelf");
    Bookshelf shelf(path, {});
    EXPECT_EQ(shelf.book(5)->value("title").toString(), "Old");
    EXPECT_EQ(shelf.page(5, 1, "en")->text, "old text");
    // Tables that are not there read as empty links, contents and diagrams, not as errors.
    EXPECT_TRUE(shelf.page(5, 1, "en")->links.isEmpty());
    EXPECT_TRUE(shelf.contents(5, "en").isEmpty());
    EXPECT_FALSE(shelf.diagram(5, 1));
    // A missing file throws; SQLite's default way of opening would create an empty database there
    // instead.
    EXPECT_THROW(Bookshelf(dir.filePath("missing.sqlite"), {}), eklo::core::FileNotFoundError);
}

TEST(PackageStore, FindsPackagesAndRefreshesDigestsWhenFilesChange) {
    QTemporaryDir dir;
    PackageStore store(dir.path());
    EXPECT_FALSE(store.info(1));
    const QByteArray bytes = test::make_package(dir.path(), 1, 1000);
    QFile other(dir.filePath("7.eklo-book"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("x");
    other.close();
    // This name carries no number, so book_ids below leaves it out, while "7.eklo-book" counts as
    // book 7.
    QFile ignored(dir.filePath("Eklo_Book_x.eklo-book"));
    ASSERT_TRUE(ignored.open(QIODevice::WriteOnly));
    ignored.close();
    EXPECT_EQ(store.book_ids(), (std::set<qint64>{1, 7}));
    EXPECT_EQ(store.info(1)->sha256, sha256_hex(bytes));
    EXPECT_EQ(store.info(1)->size, 1000);
    // The same store is asked again after the package went from 1000 to 2000 bytes, so both size
    // and content differ from what it saw before.
    const QByteArray changed = test::make_package(dir.path(), 1, 2000);
    EXPECT_EQ(store.info(1)->sha256, sha256_hex(changed));
    // An empty folder path means no packages; QDir by itself would take it as the current
    // directory.
    EXPECT_FALSE(PackageStore({}).has_package(1));
}
