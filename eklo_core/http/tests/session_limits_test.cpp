/*
 * Checks the limits a caller can put on a request: body size, peer check, proxy use and stall
 * time. The tests run a Session against local servers, some with canned bytes and some that stay
 * silent, and look at the text or the exception that comes back. They build on single_try(), so an
 * outcome belongs to one attempt.
 */
#include "eklo_core/http/http_error.h"
#include "eklo_core/http/session.h"
#include "eklo_core/testing/http_test_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace eklo::core::http {
namespace {

using eklo::testing::HttpTestServer;
using eklo::testing::RawHttpServer;
using eklo::testing::SilentTcpServer;

SessionOptions single_try() {
    SessionOptions options;
    options.connect_timeout = 2;
    options.timeout = 5;
    options.retries = 0;
    return options;
}

// Each line in `headers` must bring its own "\r\n", because Content-Length follows directly. That
// length counts the body as sent, so for a deflated body it is the compressed size.
QByteArray answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A zlib stream ("deflate" content coding) of `size` letters, a few hundred bytes on the wire.
QByteArray deflated(int size) { return qCompress(QByteArray(size, 'a'), 9).mid(4); }

// The limit is inclusive: 5 bytes pass a limit of 5, and a declared 6 is refused. The chunked
// answer declares nothing, so it fails only when its second chunk takes the count from 4 to 7. The
// deflated 100000 letters declare a small length and fail on the decoded count.
TEST(HttpBodyLimit, CountsDecodedBytesAndRefusesDeclaredLengthsBeforeReading) {
    const struct {
        const char *what;
        QByteArray answer;
        qint64 limit;
        QString outcome; // the body, or the error kind
    } cases[] = {
        {"at the limit", answer("200 OK", "", "12345"), 5, "12345"},
        {"declared one byte over", answer("200 OK", "", "123456"), 5, "ResponseTooLargeError"},
        {"chunked, no length",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\n1234\r\n3\r\n567\r\n0\r\n\r\n",
         5, "ResponseTooLargeError"},
        {"small on the wire, large decoded", answer("200 OK", "Content-Encoding: deflate\r\n", deflated(100'000)),
         50'000, "ResponseTooLargeError"},
        {"decoded within the limit", answer("200 OK", "Content-Encoding: deflate\r\n", deflated(1'000)), 1'000,
         QString(1'000, 'a')},
        {"an error answer is cut, not refused", answer("404 Not Found", "", "not found here"), 3, "not"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpServer server(c.answer);
        Session session(single_try());
        RequestOptions options;
        options.max_body_bytes = c.limit;
        // Holds either the text or the error's kind, so one comparison serves both sorts of case.
        QString outcome;
        try {
            outcome = session.get(server.url("/page"), options).text();
        } catch (const Error &e) {
            outcome = e.kind();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(HttpConnectCheck, SeesThePeerOfEachRequestAndItsRefusalEndsTheRequest) {
    HttpTestServer server;
    server.server().Get("/", [](const httplib::Request &, httplib::Response &r) { r.set_content("ok", "text/plain"); });
    Session session(single_try());
    QList<std::pair<QString, int>> seen;
    RequestOptions options;
    options.connect_check = [&](const QString &address, int port) { seen.append({address, port}); };
    EXPECT_EQ(session.get(server.url("/"), options).text(), "ok");
    EXPECT_EQ(session.get(server.url("/"), options).text(), "ok"); // a reused connection is checked again
    EXPECT_EQ(seen, (QList<std::pair<QString, int>>{{"127.0.0.1", server.port()}, {"127.0.0.1", server.port()}}));

    options.connect_check = [](const QString &address, int) { throw ValueError("refused " + address); };
    try {
        session.get(server.url("/"), options);
        // ADD_FAILURE does not leave the test, so the request count below is still checked. It
        // stays at 2 because the refusal comes before the third request is sent.
        ADD_FAILURE() << "no error";
    } catch (const ValueError &e) {
        EXPECT_EQ(e.message(), "refused 127.0.0.1");
    }
    EXPECT_EQ(server.request_count(), 2u);
}

TEST(HttpProxies, OffIgnoresTheEnvironment) {
    HttpTestServer server;
    server.server().Get("/",
                        [](const httplib::Request &, httplib::Response &r) { r.set_content("direct", "text/plain"); });
    SilentTcpServer proxy;
    // The variable belongs to the whole process, so it is removed at the end, lest later tests go
    // through the silent proxy. A request that does use the proxy gets no answer and runs into the
    // 1 second time-out.
    qputenv("http_proxy", proxy.url("").toUtf8());
    SessionOptions options = single_try();
    options.timeout = 1;
    options.use_proxies = false;
    Session direct(options);
    EXPECT_EQ(direct.get(server.url("/")).text(), "direct");
    options.use_proxies = true;
    Session proxied(options);
    EXPECT_THROW(proxied.get(server.url("/")), TimeoutError);
    qunsetenv("http_proxy");
}

TEST(HttpStallTimeout, AnAnswerThatStopsArrivingTimesOut) {
    SilentTcpServer server;
    SessionOptions options = single_try();
    // With no limit on the whole request, only the stall time-out can end the wait once the
    // connection stands.
    options.timeout = 0;
    Session session(options);
    RequestOptions request;
    request.stall_timeout = 1;
    EXPECT_THROW(session.get(server.url("/"), request), TimeoutError);
}

} // namespace
} // namespace eklo::core::http
