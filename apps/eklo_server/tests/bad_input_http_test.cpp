/*
 * Sends malformed, unauthorised, misdirected and oversized requests to a real test server and
 * checks that each gets the right status. A fresh fixture per test builds a bookshelf, starts the
 * server on it and signs one user in, so requests can carry a valid token and fail for the one
 * reason under test. Most go through the fixture's client, while the socket test writes raw bytes
 * past it. Several tests end with a health request, because a refusal counts for little if the
 * server died giving it.
 */
#include "apps/eklo_server/tests/server_fixture.h"

#include <QJsonArray>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Reply;

namespace {

// The order of the members matters: each initialiser uses the ones above it. The folder must exist
// before the server opens the shelf in it, and the server must run before the client signs in.
// Destruction goes the other way, so the folder outlives the server.
struct BadInputTest : ::testing::Test {
    QTemporaryDir shelf_dir;
    et::TestServer server{[this] {
        test::make_bookshelf(shelf_dir.filePath("shelf.sqlite"), shelf_dir.filePath("pdfs"));
        et::TestServerOptions o;
        o.bookshelf_path = shelf_dir.filePath("shelf.sqlite");
        return o;
    }()};
    Client client{server};
    // Signs in with the account it has just added. The account is given book 1, which the page
    // requests of ManyClientsAtOnce need for their 200.
    QString token = [this] {
        server.add_user("anna", "secret1", {1});
        return client.login("anna", "secret1");
    }();

    // Needs no token, so it fails only if the server itself has stopped answering.
    void expect_alive() { EXPECT_EQ(client.get("/api/health").status, 200); }
};

// Paths that parse a JSON body. A new one gets the malformed bodies only once it is listed here.
const char *const POST_PATHS[] = {
    "/api/auth/login",          "/api/auth/register", "/api/auth/password/setup",    "/api/auth/password/reset-request",
    "/api/auth/password/reset", "/api/library/loans", "/api/reader/problem-progress"};

// Paths that must ask for a token on GET. The check has to come before any lookup, so the answer
// is 401 whether or not the book or diagram exists.
const char *const AUTH_PATHS[] = {"/api/auth/verify",
                                  "/api/library",
                                  "/api/library/catalog",
                                  "/api/library/loans",
                                  "/api/reader/books",
                                  "/api/reader/books/1",
                                  "/api/reader/books/1/contents",
                                  "/api/reader/books/1/pages/1",
                                  "/api/reader/books/1/pages/1/diagrams",
                                  "/api/reader/books/1/diagrams/10",
                                  "/api/reader/books/1/pdf",
                                  "/api/reader/books/1/package",
                                  "/api/reader/problem-progress"};

} // namespace

// The two-byte body is given its length because it starts with a zero byte, which would otherwise
// end the string and leave it empty.
TEST_F(BadInputTest, MalformedJsonIs400WithAJsonError) {
    for (const char *path : POST_PATHS)
        for (const QByteArray &body : {QByteArray("{\"username\": "), QByteArray("[]"), QByteArray("\x00\x01", 2),
                                       QByteArray(""), QByteArray("{\"items\": [{]}")}) {
            // The valid token keeps paths that need a sign-in from answering 401 before they look
            // at the body.
            const Reply r = client.post(QLatin1String(path), body, token);
            EXPECT_EQ(r.status, 400) << path << " " << body.toStdString();
            EXPECT_FALSE(r.json.value("error").toString().isEmpty()) << path;
        }
    // 100,000 open brackets stay under the body size limit, hence 400 and not 413: it is the
    // parser that has to turn down the nesting.
    const Reply deep = client.post("/api/reader/problem-progress", QByteArray(100000, '['), token);
    EXPECT_EQ(deep.status, 400);
    expect_alive();
}

TEST_F(BadInputTest, WrongOrMissingTokenIs401Everywhere) {
    for (const char *path : AUTH_PATHS)
        for (const QString &t : {QString(), QStringLiteral("nonsense"), QString(600, 'a')}) {
            const Reply r = client.get(QLatin1String(path), t);
            EXPECT_EQ(r.status, 401) << path;
            EXPECT_EQ(r.header("WWW-Authenticate"), "Bearer") << path;
        }
    // A scheme other than Bearer does not pass either.
    httplib::Client raw(server.base_url().toStdString());
    // This client is not given the test server's CA certificate, so with verification on the
    // request would fail before any status came back.
    raw.enable_server_certificate_verification(false);
    // The token itself is valid, so the 401 can only come from the scheme.
    const auto basic = raw.Get("/api/library", {{"Authorization", "Basic " + token.toStdString()}});
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->status, 401);
}

// The path is looked up before the method: OPTIONS gives 405 on a known path and 404 on an unknown
// one. The encoded ".." is a malformed book id, so it gets 400, unlike book 99, which is well
// formed but not found.
TEST_F(BadInputTest, UnknownThingsAre404AndWrongMethods405) {
    const struct {
        std::string method;
        const char *path;
        int status;
    } cases[] = {
        {"GET", "/api/nothing", 404},
        {"GET", "/", 404},
        {"GET", "/api/reader/books/99", 404},
        {"GET", "/api/reader/books/99/pages/1", 404},
        {"GET", "/api/auth/login", 405},
        {"PUT", "/api/library/loans", 405},
        {"DELETE", "/api/health", 405},
        {"GET", "/api/reader/books/1/pages/1/x/y", 404},
        {"GET", "/api/reader/books/%2e%2e/pdf", 400},
        {"OPTIONS", "/api/health", 405},
        {"OPTIONS", "/api/nothing", 404},
    };
    for (const auto &c : cases) {
        const Reply r = client.send(c.method, QLatin1String(c.path), QByteArray("{}"), token);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        EXPECT_FALSE(r.json.value("error").toString().isEmpty()) << c.path;
    }
    // A wrong method is told which methods the path takes.
    EXPECT_EQ(client.send("OPTIONS", "/api/health", {}, token).header("Allow"), "GET, HEAD");
    // Allow is specific to the path: loans also takes POST, while health does not.
    EXPECT_EQ(client.send("PUT", "/api/library/loans", "{}", token).header("Allow"), "GET, HEAD, POST");
    EXPECT_EQ(client.send("OPTIONS", "/api/auth/verify", {}, token).header("Allow"), "GET, HEAD, POST");
    expect_alive();
}

TEST_F(BadInputTest, OversizedRequestsAreRefused) {
    const Reply big = client.post("/api/reader/problem-progress", QByteArray(2 * 1024 * 1024, ' '), token);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.json.value("error").toString(), "Request body too large");
    // 5 + 4000 = 4005 characters of path. The 414 is about the request line, so no route is needed
    // for it.
    const Reply long_path = client.get(QStringLiteral("/api/") + QString(4000, 'a'), token);
    EXPECT_EQ(long_path.status, 414);

    // In compact form an item takes about 63 bytes, so 10,001 of them make some 630 KB. That
    // passes the size limit, and the request is refused for its contents with 400 instead of 413.
    QJsonArray many;
    for (int i = 0; i < 10001; ++i)
        many.append(QJsonObject{{"book_id", 1}, {"key", "1"}, {"status", "shown"}, {"attempts", 0}, {"at", "x"}});
    EXPECT_EQ(client.post("/api/reader/problem-progress", QJsonObject{{"items", many}}, token).status, 400);
    expect_alive();
}

TEST_F(BadInputTest, GarbageOnTheSocketDoesNotStopTheServer) {
    // Each piece of junk gets its own connection. The last has an explicit length, 5 + 5 = 10
    // bytes, because of the zero byte inside it.
    for (const QByteArray &junk : {QByteArray("GARBAGE\r\n\r\n"), QByteArray(70000, 'x'),
                                   QByteArray("GET /api/health HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n"),
                                   QByteArray("\x16\x03\x01\x00\x05hello", 10)}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        (void)::send(fd, junk.constData(), static_cast<size_t>(junk.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Waits at most one second for an answer, so a server that stays silent cannot hang the
        // test. What comes back is ignored, since only the health request at the end decides.
        char buffer[256];
        timeval timeout{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        (void)::recv(fd, buffer, sizeof buffer, 0);
        ::close(fd);
    }
    expect_alive();
}

// 8 threads with 10 requests each make 80. Every thread has its own client and shares only the
// token, which is read, and the atomic counter, which is loaded after all threads have joined.
TEST_F(BadInputTest, ManyClientsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            Client c(server);
            for (int i = 0; i < 10; ++i)
                if (c.get("/api/reader/books/1/pages/1", token).status == 200) ++ok;
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(ok.load(), 80);
}
