/*
 * Exercises a Session's everyday behaviour against local servers: headers, cookies, bodies,
 * errors, time-outs, retries and TLS. Handlers echo what they receive or count their calls, and
 * the tests compare that with the Response or exception the session gives back. Several tests
 * depend on the order of their requests, since cookies, token and connection carry over from one
 * call to the next within a session.
 */
#include "eklo_core/http/http_error.h"
#include "eklo_core/http/session.h"
#include "eklo_core/testing/http_test_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace eklo::core::http {
namespace {

using eklo::testing::FullBacklogServer;
using eklo::testing::HttpTestServer;
using eklo::testing::ListeningSocket;
using eklo::testing::SilentTcpServer;

// Two retries mean at most three attempts, with pauses of 0.01 and 0.02 seconds, so the retry
// tests stay fast.
SessionOptions quick_options(int retries = 2) {
    SessionOptions options;
    options.connect_timeout = 2;
    options.timeout = 5;
    options.retries = retries;
    options.backoff_seconds = 0.01;
    return options;
}

TEST(HttpSession, SendsDefaultHeadersTokenAndCookiesAndReadsTheAnswer) {
    HttpTestServer server;
    server.server().Post("/login", [](const httplib::Request &request, httplib::Response &response) {
        // The cookie is built from the decoded form field, so "s-ann" in the jar shows that the
        // form was understood and the Set-Cookie header was stored.
        response.set_header("Set-Cookie", "sid=s-" + request.get_param_value("user") + "; Path=/");
        response.set_header("X-Answer", "yes");
        response.set_content(request.body, "text/plain");
    });
    server.server().Get(
        "/me", [](const httplib::Request &, httplib::Response &response) { response.set_content("me", "text/plain"); });

    Session session(quick_options());
    session.set_header("X-Client", "eklo-test");
    session.set_bearer_token("tok-123");
    const Response login = session.post(server.url("/login"),
                                        RequestBody::form({{"user", "ann"}, {"note", "a b&c=d"}}));
    EXPECT_EQ(login.status, 200);
    EXPECT_TRUE(login.ok());
    EXPECT_EQ(login.header("x-answer"), "yes");
    // Separators inside a value must be escaped or the server would split the field: "a b&c=d"
    // becomes a%20b%26c%3Dd, with the space as %20 and not as a plus sign.
    EXPECT_EQ(login.text(), "user=ann&note=a%20b%26c%3Dd");
    EXPECT_EQ(session.cookie_value("sid"), "s-ann");

    // The override lasts for this one request and replaces the default header of the same name;
    // the session's own list is not changed.
    session.get(server.url("/me"), RequestOptions().with_header("X-Client", "override"));
    session.clear_cookies();
    session.set_bearer_token("");
    session.get(server.url("/me"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("X-Client"), "eklo-test");
    EXPECT_EQ(requests[1].header("Cookie"), "sid=s-ann");
    EXPECT_EQ(requests[1].header("X-Client"), "override");
    EXPECT_EQ(requests[2].header("Cookie"), "");
    EXPECT_EQ(requests[2].header("Authorization"), "");
    // Equal client ports mean the same TCP connection, so clearing the cookies and the token must
    // not drop it.
    EXPECT_EQ(requests[1].remote_port, requests[2].remote_port); // the connection was kept
}

TEST(HttpSession, SetCookieIsSentToItsHost) {
    HttpTestServer server;
    server.server().Get("/", [](const httplib::Request &, httplib::Response &response) { response.status = 204; });
    Session session(quick_options());
    // The host is given without a port, and the cookie is still sent to the server's port.
    session.set_cookie("127.0.0.1", "lang", "uk");
    EXPECT_EQ(session.get(server.url("/")).status, 204);
    EXPECT_EQ(server.requests().at(0).header("Cookie"), "lang=uk");
}

TEST(HttpSession, MethodsCarryTheirBodies) {
    HttpTestServer server;
    // The three parts are joined by single spaces, so a request with neither content type nor body
    // shows as the method and two spaces. That is how the tests below see that no stray header was
    // sent.
    auto echo = [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(request.method + " " + request.get_header_value("Content-Type") + " " + request.body,
                             "text/plain");
    };
    server.server().Post("/item", echo).Put("/item", echo).Delete("/item", echo).Get("/item", echo);

    Session session(quick_options());
    // QJsonObject keeps its keys sorted, so the text compared below has a fixed order.
    const QJsonObject record{{"name", "Книга"}, {"pages", 3}};
    EXPECT_EQ(session.post(server.url("/item"), RequestBody::json(record)).text(),
              "POST application/json {\"name\":\"Книга\",\"pages\":3}");
    EXPECT_EQ(session.put(server.url("/item"), RequestBody::raw("abc", "text/plain")).text(), "PUT text/plain abc");
    EXPECT_EQ(session.del(server.url("/item")).text(), "DELETE  ");
    EXPECT_EQ(session.del(server.url("/item"), RequestBody::json(QJsonArray{1})).text(), "DELETE application/json [1]");
    EXPECT_EQ(session.get(server.url("/item")).text(), "GET  ");
}

TEST(HttpSession, StatusErrorsAndBadInput) {
    HttpTestServer server;
    server.server().Get("/missing", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("no such book", "text/plain");
    });
    server.server().Get("/json", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("{\"ok\": true, \"name\": \"Книга\"}", "application/json");
    });
    Session session(quick_options());
    const QJsonObject answer = session.get(server.url("/json")).json().toObject();
    EXPECT_EQ(answer.value("ok").toBool(), true);
    EXPECT_EQ(answer.value("name").toString(), "Книга");
    const Response missing = session.get(server.url("/missing"));
    EXPECT_EQ(missing.status, 404);
    // The body is plain text, so parsing it as JSON fails with a ValueError, whereas the 404 by
    // itself raised nothing.
    EXPECT_THROW((void)missing.json(), ValueError);
    try {
        missing.raise_for_status();
        FAIL() << "expected HTTPError";
    } catch (const HTTPError &error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.body(), "no such book");
        EXPECT_EQ(error.message(), "HTTP 404 for " + server.url("/missing"));
    }
    EXPECT_THROW(session.get("ftp://127.0.0.1/file"), ValueError);
    // A line break would end the header and start another one, so a value containing it is refused
    // when it is set, before any request. A lone "\n" is refused as well, as the token shows.
    EXPECT_THROW(session.set_header("X-Bad", "a\r\nInjected: 1"), ValueError);
    EXPECT_THROW(session.set_bearer_token("t\nX: 1"), ValueError);
}

TEST(HttpSession, TimesOutAgainstAServerThatNeverAnswers) {
    SilentTcpServer silent;
    Session session(quick_options());
    const auto start = std::chrono::steady_clock::now();
    // The request's 0.3 seconds replace the session's 5; the 2 second bound below would not hold
    // if the session's value applied.
    EXPECT_THROW(session.get(silent.url("/"), RequestOptions().with_timeout(0.3)), TimeoutError);
    // Time-outs are not retried: one wait, not three.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(HttpSession, ConnectTimeOutWhenTheConnectionNeverStands) {
    FullBacklogServer full;
    Session session(quick_options());
    // Only the connect limit is shortened here. When it passes, the error is the same TimeoutError
    // as for the whole request.
    EXPECT_THROW(session.get(full.url("/"), RequestOptions().with_connect_timeout(0.3)), TimeoutError);
}

TEST(HttpSession, RetriesServerErrorsUntilSuccess) {
    HttpTestServer server;
    // The handler runs on the server's threads while the test reads the count, hence the atomic;
    // the shared pointer keeps it alive for as long as the handler holds a copy.
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.server().Get("/flaky", [calls](const httplib::Request &, httplib::Response &response) {
        // Calls 1 and 2 get a 503 and call 3 succeeds, which uses up exactly the two retries
        // allowed.
        if (++*calls <= 2) {
            response.status = 503;
            return;
        }
        response.set_content("finally", "text/plain");
    });
    Session session(quick_options(2));
    const Response response = session.get(server.url("/flaky"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.text(), "finally");
    EXPECT_EQ(calls->load(), 3);
}

TEST(HttpSession, RetryExhaustionIsAConnectionError) {
    HttpTestServer server;
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto unavailable = [calls](const httplib::Request &, httplib::Response &response) {
        ++*calls;
        response.status = 503;
    };
    server.server().Get("/down", unavailable).Post("/down", unavailable);
    Session session(quick_options(2));

    EXPECT_THROW(session.get(server.url("/down")), ConnectionError);
    // exchange(0) reads the count and resets it for the next request. Three calls are the first
    // attempt and two retries.
    EXPECT_EQ(calls->exchange(0), 3);
    // A POST may have done its work on the server: it is not repeated, its answer is returned.
    EXPECT_EQ(session.post(server.url("/down"), RequestBody::json(QJsonObject{})).status, 503);
    EXPECT_EQ(calls->exchange(0), 1);
    // Without retries every answer is handed back as it is.
    EXPECT_EQ(session.get(server.url("/down"), RequestOptions().with_retries(0)).status, 503);
    EXPECT_EQ(calls->exchange(0), 1);
}

TEST(HttpSession, KeysInTheAddressStayOutOfMessages) {
    HttpTestServer server;
    server.server().Get("/v1/models",
                        [](const httplib::Request &, httplib::Response &response) { response.status = 403; });
    // User name, password, query and fragment are all dropped, since any of them can hold a
    // secret; scheme, host and path remain.
    EXPECT_EQ(loggable_url("https://user:pw@api.example.com/v1/x?key=SECRET#top"), "https://api.example.com/v1/x");
    Session session(quick_options());
    try {
        session.get(server.url("/v1/models?key=SECRET")).raise_for_status();
        FAIL() << "expected HTTPError";
    } catch (const HTTPError &error) {
        EXPECT_EQ(error.message(), "HTTP 403 for " + server.url("/v1/models"));
    }
    SilentTcpServer silent;
    try {
        // A time-out is raised by the session itself and not by raise_for_status(), so its message
        // needs a check of its own.
        session.get(silent.url("/?key=SECRET"), RequestOptions().with_timeout(0.2));
        FAIL() << "expected TimeoutError";
    } catch (const TimeoutError &error) {
        EXPECT_FALSE(error.message().contains("SECRET")) << error.message().toStdString();
    }
}

TEST(HttpSession, RefusedConnectionsAreRetriedThenAConnectionError) {
    int port = 0;
    {
        // The socket is closed at the end of this block, which leaves a port number that was just
        // free and where nobody listens, so connecting to it is refused.
        ListeningSocket closed(1);
        port = closed.port();
    }
    Session session(quick_options(2));
    const QString url = "http://127.0.0.1:" + QString::number(port) + "/";
    try {
        // A POST is repeated here, unlike after a 503, because without a connection it cannot have
        // reached the server. One attempt and two retries give the 3 in the message.
        session.post(url, RequestBody::raw("x"));
        FAIL() << "expected ConnectionError";
    } catch (const ConnectionError &error) {
        EXPECT_TRUE(error.message().contains("after 3 attempts")) << error.message().toStdString();
    }
}

} // namespace
} // namespace eklo::core::http

namespace eklo::core::http {
namespace {

TEST(HttpSession, TlsCertificatesAreCheckedByDefault) {
    eklo::testing::HttpTestServer server(true);
    server.server().Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("secure", "text/plain");
    });
    // Over plain http no certificate would be checked and the rest would prove nothing, so the
    // test stops here if the server does not speak TLS.
    ASSERT_TRUE(server.url("/").startsWith("https://"));

    Session strict(quick_options());
    EXPECT_THROW(strict.get(server.url("/")), ConnectionError);
    EXPECT_EQ(server.request_count(), 0u); // refused at the handshake, and not retried into it

    SessionOptions trusting = quick_options();
    // Naming the server's own CA file as the trusted roots makes the same certificate acceptable
    // with checks still on.
    trusting.ca_bundle = server.ca_file();
    Session trusted(trusting);
    EXPECT_EQ(trusted.get(server.url("/")).text(), "secure");

    SessionOptions unchecked = quick_options();
    // With checks off the request succeeds without any CA file. The setting belongs to this
    // session only, so the other two are not affected.
    unchecked.verify_tls = false;
    Session careless(unchecked);
    EXPECT_EQ(careless.get(server.url("/")).text(), "secure");
}

} // namespace
} // namespace eklo::core::http
