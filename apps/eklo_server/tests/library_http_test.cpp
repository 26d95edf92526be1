/*
 * Runs a real test server over HTTP and checks the library from the outside: listings, package
 * links, loans and the catalog. The fixture's tests share one server with a bookshelf, packages
 * for books 1 and 4, and a clock that moves only when a test moves it. A download takes two steps:
 * a signed-in request returns a link with a ticket, and the ticket alone then fetches the file.
 * Reaching into the store is kept for setting up accounts and subscriptions, revoking rights and
 * holding the writer.
 */
#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/download_links.h"
#include "apps/eklo_server/tests/server_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QUrl>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Reply;

namespace {

const QByteArray LINK_KEY(32, 'k');

// Member order matters, since members are built from top to bottom. The server's initialiser uses
// shelf_dir and captures the clock, so both come before it; the client and the packages need a
// server that already exists. Destruction runs in reverse, so the server is gone before the clock
// and directory it uses.
struct LibraryTest : ::testing::Test {
    QTemporaryDir shelf_dir;
    // Starts at the real time and then stands still, so expected due dates can be computed
    // exactly. It is atomic because the server may read it while the test adds to it.
    std::atomic<qint64> clock{QDateTime::currentSecsSinceEpoch()};
    et::TestServer server{[this] {
        test::make_bookshelf(shelf_dir.filePath("shelf.sqlite"), shelf_dir.filePath("pdfs"));
        et::TestServerOptions o;
        o.bookshelf_path = shelf_dir.filePath("shelf.sqlite");
        o.pdf_dir = shelf_dir.filePath("pdfs");
        o.clock = [this] { return clock.load(); };
        o.link_key = LINK_KEY;
        return o;
    }()};
    Client client{server};
    // 307217 bytes, large enough to arrive in several pieces and not a round number, so a lost or
    // padded tail would show in the size and the hash. Books 2 and 3 get no package, which the
    // listing and link tests rely on.
    QByteArray package1 = test::make_package(server.package_dir(), 1, 300 * 1024 + 17);
    QByteArray package4 = test::make_package(server.package_dir(), 4, 1000);

    // Gives the account a subscription of 100 days from the test clock, longer than the 25 days
    // that the loan test moves forward. Loans last 14 days; the two limits are left to the caller.
    void subscribe(qint64 user_id, int max_loans = 2, int max_renewals = 1) {
        Subscription s;
        s.expires_at = clock + 100LL * 24 * 3600;
        s.max_loans = max_loans;
        s.loan_days = 14;
        s.max_renewals = max_renewals;
        server.store().set_subscription(user_id, s);
    }

    // Keeps the order of the reply, so comparing the result also fixes how the books are sorted.
    std::vector<qint64> ids_of(const QJsonArray &books) {
        std::vector<qint64> ids;
        for (const QJsonValue &b : books) ids.push_back(b.toObject().value("book_id").toInteger());
        return ids;
    }
};

} // namespace

TEST_F(LibraryTest, ListingShowsReadableBooksWithPackages) {
    server.add_user("anna", "secret1", {1, 2});
    const QString token = client.login("anna", "secret1");
    const Reply r = client.get("/api/library", token);
    ASSERT_EQ(r.status, 200);
    const QJsonArray books = r.json.value("books").toArray();
    EXPECT_EQ(ids_of(books), (std::vector<qint64>{1, 2}));
    EXPECT_TRUE(books[0].toObject().value("has_package").toBool());
    EXPECT_EQ(books[0].toObject().value("title").toString(), "Basic Go");
    EXPECT_EQ(books[0].toObject().value("access").toString(), "granted");
    // Book 2 is listed although it has no package: the flag tells the reader, the entry is not
    // dropped.
    EXPECT_FALSE(books[1].toObject().value("has_package").toBool());

    // The account has no books of its own; the last argument alone opens all four to it.
    server.add_user("boss", "secret2", {}, true);
    EXPECT_EQ(ids_of(client.get("/api/library", client.login("boss", "secret2")).json.value("books").toArray()),
              (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(client.get("/api/library").status, 401);
}

TEST_F(LibraryTest, PackageDownloadOverTlsMatchesTheFile) {
    server.add_user("anna", "secret1", {1, 4});
    const QString token = client.login("anna", "secret1");
    const Reply link = client.get("/api/reader/books/1/package", token);
    // Fatal, because the checks below take the link, its size and its hash from this reply.
    ASSERT_EQ(link.status, 200) << link.body.toStdString();
    const QUrl url(link.json.value("url").toString());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.port(), server.port());
    EXPECT_EQ(link.json.value("size").toInteger(), package1.size());
    EXPECT_EQ(link.json.value("sha256").toString(), sha256_hex(package1));
    EXPECT_EQ(link.json.value("filename").toString(), "Eklo_Book_1.eklo-book");

    // Streamed in chunks, as the reader downloads it; no bearer token needed at the link.
    httplib::Client raw(server.base_url().toStdString());
    // The client must be given the test server's CA, or verification would refuse the connection.
    raw.set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
    raw.enable_server_certificate_verification(true);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    // The receiver gets the body piece by piece, so hash and count are built up without holding
    // the file. Returning true asks for more; false would abort the transfer.
    const auto result = raw.Get(url.path().toStdString(), [&](const char *data, size_t n) {
        hash.addData(QByteArrayView(data, static_cast<qsizetype>(n)));
        received += static_cast<qint64>(n);
        return true;
    });
    // False here means that the transfer itself failed, and there would be no response to read
    // below.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(received, package1.size());
    EXPECT_EQ(QString::fromLatin1(hash.result().toHex()), sha256_hex(package1));
    EXPECT_NE(result->get_header_value("Content-Disposition").find("Eklo_Book_1.eklo-book"), std::string::npos);

    // A package-only book (not in the bookshelf) is served too.
    EXPECT_EQ(client.get("/api/reader/books/4/package", token).status, 200);

    // The ticket ends, and so does the right.
    clock += 15 * 60;
    // The clock has moved exactly 15 minutes since the link was issued, so a ticket is already
    // over at the 900th second, not one second later.
    EXPECT_EQ(client.get(url.path()).status, 404);
    const Reply again = client.get("/api/reader/books/1/package", token);
    // The new ticket is still within its time, yet taking the book away ends it: the right is
    // looked at again when the link is used. An unknown ticket gets the same 404, so the status
    // does not tell the cases apart.
    server.store().revoke_books(server.store().find_user_by_name("anna")->user_id, {1});
    EXPECT_EQ(client.get(QUrl(again.json.value("url").toString()).path()).status, 404);
    EXPECT_EQ(client.get("/api/reader/packages/not-a-ticket-at-all-0000").status, 404);
}

TEST_F(LibraryTest, LinksWaitForNoCommitAndHoldForARestart) {
    server.add_user("anna", "secret1", {1});
    const QString token = client.login("anna", "secret1");
    // Something else holds the account database's one writer for a while.
    std::promise<void> holding;
    std::promise<void> release;
    // The transaction stays open on a thread of its own until release is set, while this thread
    // goes on making requests.
    std::thread writer([&] {
        server.store().transaction([&] {
            holding.set_value();
            release.get_future().wait();
        });
    });
    // Waits until the transaction is really open; without this the requests might be over before
    // the writer is taken.
    holding.get_future().wait();
    const Reply link = client.get("/api/reader/books/1/package", token);
    // Must not be an ASSERT: leaving the test while the writer thread is still joinable would
    // terminate the whole program.
    EXPECT_EQ(link.status, 200) << link.body.toStdString();
    const QString path = QUrl(link.json.value("url").toString()).path();
    const Reply download = client.get(path);
    // Comes after both requests, so they were answered while the writer was held, and before join,
    // which would otherwise wait for ever.
    release.set_value();
    writer.join();
    EXPECT_EQ(download.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not 300 KB of bytes.
    EXPECT_TRUE(download.body == package1) << download.body.size();
    // A restarted server (the same store and link key) honours it.
    const QString ticket = path.mid(path.lastIndexOf('/') + 1);
    // A second DownloadLinks stands in for the restarted server: it shares nothing with the first
    // but the store and the key, so the ticket cannot depend on memory of the running process. The
    // ticket is the last segment of the path.
    const auto granted = DownloadLinks(server.store(), LINK_KEY).find(ticket, clock);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->book_id, 1);
}

TEST_F(LibraryTest, PackageLinksRespectRightsAndExistence) {
    server.add_user("anna", "secret1", {2});
    const QString token = client.login("anna", "secret1");
    const struct {
        const char *path;
        int status;
        const char *error;
    } cases[] = {
        {"/api/reader/books/1/package", 403, "No access to this book"},
        {"/api/reader/books/2/package", 404, "No package for this book"},
        {"/api/reader/books/99/package", 404, "Book not found"},
        {"/api/reader/books/abc/package", 400, "Invalid book id"},
        {"/api/reader/books/0/package", 400, "Invalid book id"},
    };
    // The rows tell apart what could be confused: book 1 has a package but no right for this
    // account, book 2 the right but no package, and book 99 does not exist. Text that is no
    // positive number is refused with 400 as an invalid id.
    for (const auto &c : cases) {
        const Reply r = client.get(QLatin1String(c.path), token);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.json.value("error").toString(), QLatin1String(c.error)) << c.path;
    }
    // Without a token the answer is 401, not the 403 that the same path gives a signed-in account.
    EXPECT_EQ(client.get("/api/reader/books/1/package").status, 401);
}

TEST_F(LibraryTest, PlainHttpServerGivesLinksTheReaderRefuses) {
    et::TestServerOptions o;
    o.tls = false;
    // A second server beside the fixture's own, with its own package directory and accounts, hence
    // the new package and user.
    et::TestServer plain(o);
    test::make_package(plain.package_dir(), 1, 10);
    plain.add_user("anna", "secret1", {1});
    Client c(plain);
    const Reply link = c.get("/api/reader/books/1/package", c.login("anna", "secret1"));
    ASSERT_EQ(link.status, 200);
    // The server still issues the link and states the scheme truthfully; only the form of the URL
    // is checked here.
    EXPECT_TRUE(link.json.value("url").toString().startsWith("http://127.0.0.1:"));
}

TEST_F(LibraryTest, LoansBorrowRenewReturn) {
    const qint64 id = server.add_user("anna", "secret1", {1});
    const QString token = client.login("anna", "secret1");
    const auto borrow = [&](qint64 book) {
        return client.post("/api/library/loans", QJsonObject{{"book_id", book}}, token);
    };

    EXPECT_EQ(borrow(2).json.value("error").toString(), "No active library subscription");
    const Reply none = client.get("/api/library/loans", token);
    EXPECT_TRUE(none.json.value("subscription").isNull());
    EXPECT_TRUE(none.json.value("loans").toArray().isEmpty());

    subscribe(id, 2, 1);
    // A subscription by itself opens nothing; book 2 becomes readable only once it is borrowed.
    EXPECT_EQ(client.get("/api/reader/books/2/package", token).status, 403);
    const Reply loan = borrow(2);
    ASSERT_EQ(loan.status, 201) << loan.body.toStdString();
    EXPECT_EQ(loan.json.value("loan").toObject().value("title").toString(), QString::fromUtf8("Лестницы"));
    // One renewal is allowed and none has been used yet.
    EXPECT_TRUE(loan.json.value("loan").toObject().value("can_renew").toBool());
    // A borrowed book is readable and listed as a loan.
    EXPECT_EQ(client.get("/api/reader/books/2", token).status, 200);
    const QJsonArray listing = client.get("/api/library", token).json.value("books").toArray();
    EXPECT_EQ(listing[1].toObject().value("access").toString(), "loan");
    // Index 1 is book 2, after the granted book 1; being a loan, it carries the date on which it
    // ends.
    EXPECT_FALSE(listing[1].toObject().value("due_at").isNull());

    const struct {
        qint64 book;
        int status;
        const char *error;
    } refused[] = {{2, 409, "Book already borrowed"}, {1, 409, "Book already borrowed"}, {99, 404, "Book not found"}};
    // Book 1 was granted, not borrowed, yet it is refused in the same words as a loan. Refusals
    // take no place from the limit of two: book 3 can still be borrowed below as the second loan,
    // and only book 4 meets the limit.
    for (const auto &r : refused) {
        const Reply reply = borrow(r.book);
        EXPECT_EQ(reply.status, r.status) << r.book;
        EXPECT_EQ(reply.json.value("error").toString(), QLatin1String(r.error));
    }
    EXPECT_EQ(borrow(3).status, 201);
    EXPECT_EQ(borrow(4).json.value("error").toString(), "Loan limit reached");

    const Reply loans = client.get("/api/library/loans", token);
    EXPECT_EQ(loans.json.value("active_loans").toInt(), 2);
    EXPECT_EQ(loans.json.value("subscription").toObject().value("max_loans").toInt(), 2);
    EXPECT_TRUE(loans.json.value("subscription").toObject().value("active").toBool());

    clock += 10LL * 24 * 3600;
    const Reply renewed = client.post("/api/library/loans/2/renew", QByteArray(), token);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    // A renewal counts from the day it is made: renewed on day 10, the loan is due on day 24, not
    // on day 28 as it would be if 14 days were added to the old date. This uses up the single
    // renewal.
    EXPECT_EQ(renewed.json.value("loan").toObject().value("due_at").toString(), iso_time(clock + 14LL * 24 * 3600));
    EXPECT_FALSE(renewed.json.value("loan").toObject().value("can_renew").toBool());
    EXPECT_EQ(client.post("/api/library/loans/2/renew", QByteArray(), token).json.value("error").toString(),
              "Renewal limit reached");

    EXPECT_EQ(client.post("/api/library/loans/2/return", QByteArray(), token).status, 200);
    // A returned loan is gone, so a second return finds nothing and does not pass as a repeat.
    EXPECT_EQ(client.post("/api/library/loans/2/return", QByteArray(), token).json.value("error").toString(),
              "Loan not found");
    EXPECT_EQ(client.get("/api/reader/books/2", token).status, 403);
    // Returning book 2 freed a place, so the book refused earlier for the limit now goes through.
    EXPECT_EQ(borrow(4).status, 201);

    // Loans run out by themselves.
    clock += 15LL * 24 * 3600;
    // Now on day 25: book 3 was due on day 14 and book 4, borrowed on day 10, on day 24. Nobody
    // returned them, so the count has to come from the clock. An expired loan cannot be renewed
    // either.
    EXPECT_EQ(client.get("/api/library/loans", token).json.value("active_loans").toInt(), 0);
    EXPECT_EQ(client.post("/api/library/loans/4/renew", QByteArray(), token).status, 404);
}

TEST_F(LibraryTest, CatalogShowsEveryBookWithTheAccountsView) {
    server.add_user("anna", "secret1", {1});
    const Reply r = client.get("/api/library/catalog", client.login("anna", "secret1"));
    ASSERT_EQ(r.status, 200);
    const QJsonArray books = r.json.value("books").toArray();
    // The account may read book 1 alone, yet it sees all four: unlike the library listing, the
    // catalog marks the access and leaves nothing out.
    EXPECT_EQ(ids_of(books), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_TRUE(books[0].toObject().value("readable").toBool());
    EXPECT_FALSE(books[1].toObject().value("readable").toBool());
    EXPECT_TRUE(books[3].toObject().value("has_package").toBool());
}

TEST(PackageDownload, StoppingTheServerCutsADownloadShort) {
    et::TestServerOptions o;
    // Slows the sending so that the stop falls in the middle of the download instead of after it.
    o.download_chunk_delay_ms = 20;
    et::TestServer server(o);
    const QByteArray package = test::make_package(server.package_dir(), 1, 64 * 1024 * 40);
    server.add_user("anna", "secret1", {1});
    Client client(server);
    const QString url =
        client.get("/api/reader/books/1/package", client.login("anna", "secret1")).json.value("url").toString();

    httplib::Client raw(server.base_url().toStdString());
    raw.set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
    raw.enable_server_certificate_verification(true);
    std::atomic<qint64> received{0};
    std::atomic<bool> finished{false};
    // Stops the server from another thread, because Get below blocks until the transfer ends. It
    // waits for 196608 of the 2621440 bytes, so the download has clearly begun. The finished flag
    // lets the loop end if the transfer fails sooner; without it join would never return.
    std::thread stopper([&] {
        while (received.load() < 64 * 1024 * 3 && !finished.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.stop();
    });
    const auto result = raw.Get(QUrl(url).path().toStdString(), [&](const char *, size_t n) {
        received += static_cast<qint64>(n);
        return true;
    });
    finished = true;
    stopper.join();
    // How the cut shows up is left open: a transport error or a response with too few bytes both
    // pass. What must not happen is a 200 with the full size.
    EXPECT_FALSE(result && result->status == 200 && received.load() == package.size());
    EXPECT_LT(received.load(), package.size());
}
