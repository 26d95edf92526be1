// The reader's own server clients against this server: where the two sides of the API meet.
#include "apps/eklo_server/tests/server_fixture.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/data/library_sync.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo;
namespace et = eklo::server::testing;

// Follows one reader session in order: sign in, list the library, download a package, read pages
// and a PDF, sign out. The later steps need the token from the login.
TEST(ReaderClients, SignInLibraryPackageAndBookSource) {
    QTemporaryDir state;
    // Set before any client is built, so that the reader's state goes to the temporary folder and
    // not to the one of the user running the tests.
    qputenv("EKLO_READER_STATE_DIR", state.path().toUtf8());
    QTemporaryDir shelf;
    server::test::make_bookshelf(shelf.filePath("shelf.sqlite"), shelf.filePath("pdfs"));
    et::TestServerOptions options;
    options.bookshelf_path = shelf.filePath("shelf.sqlite");
    options.pdf_dir = shelf.filePath("pdfs");
    et::TestServer srv(options);
    // Book 1 alone gets a package file, hence has_package is true for the first book and false for
    // the second.
    const QByteArray package = server::test::make_package(srv.package_dir(), 1, 200000);
    srv.add_user("anna", "secret1", {1, 2});

    reader::ServerAuthClient client(srv.base_url(), state.filePath("cache.json"));
    // The client has to be given the test server's CA, or it could not verify the certificate; the
    // second client below needs the same.
    client.api.ca_file = srv.ca_cert_path();
    const QVariantMap user = client.login("anna", "secret1");
    EXPECT_EQ(user.value("username").toString(), "anna");
    EXPECT_EQ(user.value("access_level").toString(), "standard");
    EXPECT_TRUE(client.verify_token());

    const auto books = reader::fetch_library(client);
    ASSERT_EQ(books.size(), 2);
    EXPECT_TRUE(books[0].has_package);
    EXPECT_FALSE(books[1].has_package);
    EXPECT_EQ(core::read_file_bytes(reader::download_package(client, 1)), package);

    reader::FlaskAPIClient api(srv.base_url());
    api.ca_file = srv.ca_cert_path();
    // The token is optional and is dereferenced unchecked, which holds here because the login
    // above succeeded.
    api.token = *client.token();
    reader::FlaskDatabaseManager source(api, "ru");
    const auto list = source.get_books();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].value("Book_ID").toInt(), 1);
    // make_bookshelf gives book 1 three rows in book_pages.
    EXPECT_EQ(list[0].value("Num_pages").toInt(), 3);
    source.set_current_book(1);
    const auto [text, diagrams] = source.get_page_content(1, 1);
    EXPECT_EQ(text, QString::fromUtf8("Дамэ"));
    EXPECT_EQ(diagrams.size(), 1); // the link without a box is left out by the client
    EXPECT_TRUE(source.get_diagram(10));
    EXPECT_EQ(source.get_book_parts(1).size(), 3);
    // The client caches PDFs in the temporary folder: a fresh one, so no earlier copy is reused.
    QTemporaryDir temp;
    const QByteArray old_tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    const auto pdf = source.get_book_pdf_path(1);
    // Put back before the ASSERT, which leaves the test at once when it fails and would keep
    // TMPDIR pointing at a deleted folder.
    qputenv("TMPDIR", old_tmp);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(core::read_file_bytes(*pdf), server::test::BOOK1_PDF);

    client.logout();
    EXPECT_FALSE(client.verify_token());
}
