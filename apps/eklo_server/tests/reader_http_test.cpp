/*
 * Reads books, pages, contents, diagrams and PDFs over the reader API and compares them with the
 * rows that make_bookshelf writes. The fixture builds the bookshelf first, starts the server on it
 * and then signs in anna, who may read books 1 and 2 but not 3. The expected values depend on
 * those rows, so a change there has to be carried over here. The last test runs a server that has
 * no bookshelf.
 */
#include "apps/eklo_server/tests/server_fixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Reply;

namespace {

struct ReaderTest : ::testing::Test {
    QTemporaryDir shelf_dir;
    // The bookshelf is written inside this initialiser so that the files exist before the server
    // starts. shelf_dir is declared first because it must be there by then, and it is removed
    // after the server is gone.
    et::TestServer server{[this] {
        test::make_bookshelf(shelf_dir.filePath("shelf.sqlite"), shelf_dir.filePath("pdfs"));
        et::TestServerOptions o;
        o.bookshelf_path = shelf_dir.filePath("shelf.sqlite");
        o.pdf_dir = shelf_dir.filePath("pdfs");
        return o;
    }()};
    Client client{server};
    QString token = [this] {
        server.add_user("anna", "secret1", {1, 2});
        return client.login("anna", "secret1");
    }();
};

} // namespace

TEST_F(ReaderTest, BooksAreThoseTheAccountMayRead) {
    const Reply r = client.get("/api/reader/books", token);
    ASSERT_EQ(r.status, 200);
    const QJsonArray books = r.json.value("books").toArray();
    ASSERT_EQ(books.size(), 2);
    // Ordered by title.
    EXPECT_EQ(books[0].toObject().value("title").toString(), "Basic Go");
    EXPECT_EQ(books[1].toObject().value("title").toString(), QString::fromUtf8("Лестницы"));
    const Reply one = client.get("/api/reader/books/2", token);
    ASSERT_EQ(one.status, 200);
    const QJsonObject book = one.json.value("book").toObject();
    EXPECT_EQ(book.value("password").toString(), "pw2");
    // The row holds "C:\books\ladders.pdf"; clients get the file name without the folders.
    EXPECT_EQ(book.value("pdf_path").toString(), "ladders.pdf");
    EXPECT_EQ(book.value("num_pages").toInt(), 1);
    // Book 3 is on the shelf but not granted to anna, so the answer is 403 and not 404.
    EXPECT_EQ(client.get("/api/reader/books/3", token).status, 403);
    EXPECT_EQ(client.get("/api/reader/books/4", token).status, 404); // a package, not a bookshelf book
}

TEST_F(ReaderTest, PagesContentsAndDiagrams) {
    const Reply page = client.get("/api/reader/books/1/pages/1?lang=ru", token);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_EQ(page.json.value("text").toString(), QString::fromUtf8("Дамэ"));
    EXPECT_EQ(page.json.value("language").toString(), "ru");
    const QJsonArray links = page.json.value("diagrams").toArray();
    // Links come by position_on_page: diagram 10 has position 1 and comes first, although its row
    // was inserted after that of diagram 11.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].toObject().value("diagram_id").toInt(), 10);
    EXPECT_EQ(links[0].toObject().value("x1").toInt(), 300);
    EXPECT_EQ(links[0].toObject().value("dia_name").toString(), "Dia 1");
    EXPECT_EQ(links[1].toObject().value("n_var").toInt(), 1);
    EXPECT_EQ(client.get("/api/reader/books/1/pages/1/diagrams", token).json.value("links").toArray(), links);
    EXPECT_EQ(client.get("/api/reader/books/1/pages/1", token).json.value("language").toString(), "en");
    // Page 2 has no Ukrainian text and its English text is only spaces, so the Russian one is
    // served and named in the reply.
    EXPECT_EQ(client.get("/api/reader/books/1/pages/2?lang=uk", token).json.value("language").toString(), "ru");
    EXPECT_EQ(client.get("/api/reader/books/1/pages/9", token).json.value("error").toString(), "Page not found");
    EXPECT_EQ(client.get("/api/reader/books/1/pages/x", token).status, 400);
    // The language decodes to a quote, a semicolon and two dashes, and is refused as a bad request
    // instead of falling back to another language.
    EXPECT_EQ(client.get("/api/reader/books/1/pages/1?lang=%27%3B--", token).status, 400);

    const QJsonArray contents =
        client.get("/api/reader/books/1/contents?lang=ru", token).json.value("contents").toArray();
    // The third entry has no name in any language and is still listed.
    ASSERT_EQ(contents.size(), 3);
    EXPECT_EQ(contents[0].toObject().value("part_name").toString(), QString::fromUtf8("Дамэ"));
    EXPECT_EQ(contents[0].toObject().value("n_page").toInt(), 1);

    const Reply diagram = client.get("/api/reader/books/1/diagrams/10", token);
    ASSERT_EQ(diagram.status, 200);
    EXPECT_EQ(diagram.json.value("diagram").toObject().value("sgf").toString(), "(;SZ[19]AB[dd])");
    EXPECT_EQ(diagram.json.value("diagram").toObject().value("w").toInt(), 19);
    // Diagram 10 exists but belongs to book 1; asking through book 2, which anna may read, must
    // not reach it.
    EXPECT_EQ(client.get("/api/reader/books/2/diagrams/10", token).json.value("error").toString(), "Diagram not found");
    EXPECT_EQ(client.get("/api/reader/books/3/diagrams/10", token).status, 403);
}

TEST_F(ReaderTest, PdfsFromTheBookshelfOrThePdfFolder) {
    // Book 1 has its PDF in the database row, while book 2 has only a path, whose file name is
    // looked up in the PDF folder.
    const Reply stored = client.get("/api/reader/books/1/pdf", token);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, test::BOOK1_PDF);
    EXPECT_EQ(stored.header("Content-Type"), "application/pdf");
    const Reply file = client.get("/api/reader/books/2/pdf", token);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, test::BOOK2_PDF);
    server.add_user("boss", "secret2", {}, true);
    // boss has no books listed but gets past the access check through the last argument of
    // add_user. The path of book 3 climbs out of the PDF folder, and the reply is the same as for
    // a missing file.
    EXPECT_EQ(client.get("/api/reader/books/3/pdf", client.login("boss", "secret2")).json.value("error").toString(),
              "PDF not found");
    EXPECT_EQ(client.get("/api/reader/books/1/pdf").status, 401);
}

TEST(ReaderWithoutBookshelf, ServesNoBooks) {
    et::TestServer server;
    server.add_user("anna", "secret1", {}, true);
    Client client(server);
    const QString token = client.login("anna", "secret1");
    EXPECT_EQ(client.get("/api/reader/books", token).json.value("books").toArray(), QJsonArray{});
    EXPECT_EQ(client.get("/api/reader/books/1/pages/1", token).status, 404);
}
