// Downloads to clients that read slowly or not at all: they hold no worker, they are capped per
// address, dropped below the minimum send rate, and a ticket serves one connection at a time. A PDF
// stored in the bookshelf is read from the file as it is sent, never copied whole.
#include "apps/eklo_server/tests/server_fixture.h"

#include "eklo_book/db/connection.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Raw;
using namespace std::chrono;

namespace {

constexpr int BIG_PACKAGE = 32 * 1024 * 1024; // far more than the socket buffers hold

// A plain server with one big package for "anna", whose download links the tests ask for.
struct SlowDownloadTest : ::testing::Test {
    std::unique_ptr<et::TestServer> server;
    QString token;

    void start(std::function<void(HttpServerOptions &)> tune) {
        et::TestServerOptions o;
        o.tls = false;
        o.tune_http = std::move(tune);
        server = std::make_unique<et::TestServer>(o);
        test::make_package(server->package_dir(), 1, BIG_PACKAGE);
        server->add_user("anna", "secret1", {1});
        token = Client(*server).login("anna", "secret1");
    }
    QByteArray ticket_path() {
        const QString url = Client(*server).get("/api/reader/books/1/package", token).json.value("url").toString();
        EXPECT_FALSE(url.isEmpty());
        return QUrl(url).path().toUtf8();
    }
    // Asks for the download and reads no more than the answer's head.
    std::unique_ptr<Raw> stalled_download(const QByteArray &path, const char *source, QByteArray *head = nullptr) {
        auto raw = std::make_unique<Raw>(server->port(), source);
        EXPECT_TRUE(raw->connected()) << source;
        raw->send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray got = raw->read(seconds(10), "\r\n\r\n");
        if (head) *head = got;
        return raw;
    }
};

} // namespace

TEST_F(SlowDownloadTest, ReadersThatDoNotReadHoldNoWorker) {
    // One worker and no more: any worker waiting on a reader would stop the server.
    start([](HttpServerOptions &o) {
        o.worker_threads = 1;
        o.max_worker_threads = 1;
    });
    std::vector<std::unique_ptr<Raw>> readers;
    for (const char *source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        QByteArray head;
        readers.push_back(stalled_download(ticket_path(), source, &head));
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << source << head.left(100).toStdString();
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Client(*server).get("/api/health").status, 200);
}

TEST_F(SlowDownloadTest, DownloadsPerAddressAreCapped) {
    start([](HttpServerOptions &o) { o.max_downloads_per_address = 2; });
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 2; ++i) {
        QByteArray head;
        held.push_back(stalled_download(ticket_path(), "127.0.0.2", &head));
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << i;
    }
    Raw third(server->port(), "127.0.0.2");
    third.send("GET " + ticket_path() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray refused = third.read(seconds(10), "}");
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.left(200).toStdString();
    EXPECT_TRUE(refused.contains("Retry-After: ")) << refused.left(300).toStdString();
    // Another address is not held back, and neither are the address's other requests.
    QByteArray other;
    held.push_back(stalled_download(ticket_path(), "127.0.0.3", &other));
    EXPECT_TRUE(other.startsWith("HTTP/1.1 200"));
    third.send("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(third.read(seconds(10), "}").startsWith("HTTP/1.1 200"));
}

TEST_F(SlowDownloadTest, AReaderBelowTheMinimumRateIsDropped) {
    start([](HttpServerOptions &o) {
        o.max_downloads_per_address = 1;
        o.min_send_window_ms = 300;
    });
    const auto stalled = stalled_download(ticket_path(), "127.0.0.2");
    // Its download slot comes free once the server drops it for taking too little.
    QByteArray answer;
    const auto give_up = steady_clock::now() + seconds(20);
    while (steady_clock::now() < give_up) {
        Raw next(server->port(), "127.0.0.2");
        next.send("GET " + ticket_path() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        answer = next.read(seconds(10), "\r\n\r\n");
        if (answer.contains("application/octet-stream")) break;
        std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(answer.contains("application/octet-stream")) << answer.left(300).toStdString();
    // The stalled reader gets what the buffers held, then the end: never the whole package.
    qint64 received = 0;
    const auto end = steady_clock::now() + seconds(20);
    while (!stalled->closed() && steady_clock::now() < end) received += stalled->read(seconds(1)).size();
    EXPECT_TRUE(stalled->closed());
    EXPECT_LT(received, BIG_PACKAGE);
}

TEST_F(SlowDownloadTest, ATicketServesOneConnectionAtATime) {
    start({});
    const QByteArray path = ticket_path();
    QByteArray head;
    auto first = stalled_download(path, "127.0.0.2", &head);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200"));
    Raw second(server->port(), "127.0.0.3");
    second.send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray refused = second.read(seconds(10), "}");
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.left(200).toStdString();
    EXPECT_TRUE(refused.contains("Download already in progress"));
    // Once the first connection is gone, the ticket serves again.
    first.reset();
    QByteArray again;
    for (int i = 0; i < 100 && !again.startsWith("HTTP/1.1 200"); ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        Raw next(server->port(), "127.0.0.3");
        next.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        again = next.read(seconds(10), "\r\n\r\n");
    }
    EXPECT_TRUE(again.startsWith("HTTP/1.1 200")) << again.left(200).toStdString();
}

namespace {

constexpr int BIG_PDF = 32 * 1024 * 1024;

// The test bookshelf with a 32 MiB PDF stored in the file for book 1, which "anna" may read.
struct StoredPdfTest : ::testing::Test {
    QTemporaryDir dir;
    QByteArray pdf;
    std::unique_ptr<et::TestServer> server;
    QString token;

    void SetUp() override {
        const QString shelf = dir.filePath("bookshelf.sqlite");
        test::make_bookshelf(shelf, dir.filePath("pdfs"));
        pdf = test::make_package(dir.path(), 1, BIG_PDF);
        const auto db = eklo::book::Connection::open_sqlite(shelf);
        db->run("UPDATE books SET pdf = ? WHERE book_id = 1", {pdf});
        db->commit();
        db->close();
        et::TestServerOptions o;
        o.tls = false;
        o.bookshelf_path = shelf;
        o.pdf_dir = dir.filePath("pdfs");
        server = std::make_unique<et::TestServer>(o);
        server->add_user("anna", "secret1", {1});
        token = Client(*server).login("anna", "secret1");
    }
    QByteArray request(const char *method = "GET") const {
        return QByteArray(method) + " /api/reader/books/1/pdf HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
               token.toUtf8() + "\r\n\r\n";
    }
};

} // namespace

TEST_F(StoredPdfTest, ReadersOfAStoredPdfHoldNoCopyOfIt) {
    // 40 readers from five addresses (the most the download cap lets through) ask and read only
    // the head: a server that copies the PDF into each answer holds 40 copies of 32 MiB.
    const qint64 before = test::resident_bytes();
    std::vector<std::unique_ptr<Raw>> readers;
    for (const char *source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"})
        for (int i = 0; i < 8; ++i) {
            readers.push_back(std::make_unique<Raw>(server->port(), source));
            ASSERT_TRUE(readers.back()->send(request()));
        }
    for (const auto &reader : readers) {
        const QByteArray head = reader->read(seconds(10), "\r\n\r\n");
        ASSERT_TRUE(head.startsWith("HTTP/1.1 200")) << head.left(200).toStdString();
        ASSERT_TRUE(head.contains("Content-Length: " + QByteArray::number(BIG_PDF)));
    }
    const qint64 held = test::resident_bytes() - before;
    EXPECT_LT(held, 64LL * 1024 * 1024) << held / 1024 / 1024 << " MiB";
    readers.clear();
    // Once they are gone, so is what they held.
    for (int i = 0; i < 100 && Client(*server).get("/api/health").status != 200; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_LT(test::resident_bytes() - before, 64LL * 1024 * 1024);
}

TEST_F(StoredPdfTest, AStoredPdfArrivesWholeAndItsHeadGivesItsLength) {
    const test::Reply whole = Client(*server).get("/api/reader/books/1/pdf", token);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Type"), "application/pdf");
    EXPECT_TRUE(whole.body == pdf) << whole.body.size();
    Raw head(server->port());
    ASSERT_TRUE(head.send(request("HEAD")));
    const QByteArray answer = head.read(seconds(10), "\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("Content-Length: " + QByteArray::number(BIG_PDF)));
}
