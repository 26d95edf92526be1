/*
 * Follows a web article from a local HTTP server through the fetcher and importer into database
 * rows and snapshot files. The fixture's server answers from fields that a test changes between
 * fetches, so one source can be seen new, unchanged, changed or blocked. A test first registers a
 * URL, which yields a source id, then fetches by that id and reads back the recorded state. The
 * server runs on a loopback address, which the address guard refuses, so the fixture's fetcher
 * admits exactly that server's port.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"
#include "eklo_knowledge/web_sources.h"

#include "eklo_core/testing/http_test_server.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace eklo::knowledge {
namespace {

using eklo::testing::HttpTestServer;
using testing::error_text;
using testing::KnowledgeDb;

// Gives two blocks, the heading and the paragraph; the menu in the navigation part is left out.
// The canonical link is relative, so it has to be resolved against the page's address.
const std::string PAGE = R"(<html><head><title>Ko</title><link rel="canonical" href="/ko?lang=en"></head>
<body><nav><p>Menu</p></nav><article><h1>Ko</h1><p>A ko is a repeated capture.</p></article></body></html>)";

// The handlers read the fields below at each request, so a change counts from the next request on.
// Change them only between fetches, as the server answers on another thread.
class WebSources : public KnowledgeDb {
protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in. This wrapper also ends this
        // SetUp when the base one fails, before anything uses a missing database.
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        server.server().Get("/robots.txt", [this](const httplib::Request &, httplib::Response &r) {
            r.status = robots_status;
            r.set_content(robots, "text/plain");
        });
        server.server().Get("/ko", [this](const httplib::Request &request, httplib::Response &r) {
            // With an empty tag the server ignores conditional headers and sends the full page,
            // even if the importer still holds a tag from an earlier fetch.
            if (!etag.empty() && request.get_header_value("If-None-Match") == etag) {
                r.status = 304;
                return;
            }
            if (!etag.empty()) r.set_header("ETag", etag);
            r.set_header("Last-Modified", "Wed, 01 Jan 2025 00:00:00 GMT");
            r.set_content(page, content_type);
        });
    }
    // Two seconds is the time limit for a fetch. The admitted pair includes this server's port, so
    // another server on the same loopback address is still refused.
    WebArticleFetcher fetcher(qint64 max_bytes = MAX_RESPONSE_BYTES) {
        return WebArticleFetcher(
            2.0, max_bytes,
            AddressGuard(resolve_stream_host, AdmittedEndpoint{QHostAddress::LocalHost, server.port()}));
    }
    QString fetch_outcome(qint64 source, WebArticleFetcher &f) {
        // Errors are caught within the scope of this transaction, so a failed fetch also leaves by
        // a plain return, and the tests can read the recorded failure afterwards.
        book::Transaction t(*conn);
        WebArticleImporter importer(*repo, snapshots.path());
        std::optional<WebArticle> article;
        const QString error = error_text([&] { article = importer.fetch_and_extract(source, &f); });
        if (error != "no error") return error;
        // An empty result without an error means that the server answered 304.
        return article ? "fetched " + QString::number(article->blocks.size()) : "not modified";
    }
    qint64 register_url(const QString &url) {
        book::Transaction t(*conn);
        return WebArticleImporter(*repo, snapshots.path()).register_source(url);
    }
    // Tests compare these columns by position, often only the first two or three, so new columns
    // belong at the end. Without a row the result is an empty list.
    QVariantList resource(qint64 source) {
        return conn
            ->run("SELECT fetch_status, robots_allowed, error_message, http_status, etag, canonical_url, final_url, "
                  "host_name, content_checksum FROM knowledge_sources.web_resources WHERE source_id = ?",
                  {source})
            .rows.value(0);
    }
    // Ordered by id, so fragments of earlier fetches come before those of later ones.
    QList<QVariantList> fragment_states() {
        return conn
            ->run("SELECT fragment_kind, original_text, extraction_status FROM knowledge_sources.fragments "
                  "ORDER BY fragment_id")
            .rows;
    }

    HttpTestServer server;
    std::string robots = "User-agent: *\nDisallow: /private\n";
    int robots_status = 200;
    std::string page = PAGE;
    std::string content_type = "text/html; charset=utf-8";
    std::string etag;
    QTemporaryDir snapshots;
};

TEST_F(WebSources, FetchStoresSnapshotBlocksAndValidatorsThenSupersedesOnChange) {
    const qint64 source = register_url(server.url("/KO").replace("/KO", "/ko#top"));
    // The fragment is not part of a source's identity, so both spellings give the same id.
    EXPECT_EQ(register_url(server.url("/ko")), source);
    etag = "\"v1\"";
    auto f = fetcher();
    EXPECT_EQ(fetch_outcome(source, f), "fetched 2");

    // Taken over the body exactly as sent, not over the extracted text. It is stored with the
    // source and also names the snapshot file.
    const QString checksum = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(PAGE), QCryptographicHash::Sha256).toHex());
    const QString canonical = server.url("/ko?lang=en");
    // The canonical address carries the query from the page's link, while the final address is the
    // one fetched.
    EXPECT_EQ(resource(source),
              (QVariantList{"fetched", true, "", 200, "\"v1\"", canonical, server.url("/ko"), "127.0.0.1", checksum}));
    const QString snapshot = snapshots.filePath(QString::number(source) + "/" + checksum + ".html");
    QFile file(snapshot);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), PAGE);
    // Hidden files are counted too, so a temporary file left behind by the writing would show up.
    EXPECT_EQ(QDir(snapshots.filePath(QString::number(source))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(conn->run("SELECT workflow_status, title, trust_level FROM knowledge_sources.sources").rows.value(0),
              (QVariantList{"structured", "Ko", "unreviewed"}));

    // The stored entity tag makes the next fetch conditional: nothing but the status changes.
    EXPECT_EQ(fetch_outcome(source, f), "not modified");
    EXPECT_EQ(resource(source).mid(0, 3), (QVariantList{"not_modified", true, ""}));
    // The last request is the page itself, as robots.txt is asked for before it.
    EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(server.requests().back().header("If-Modified-Since"), "Wed, 01 Jan 2025 00:00:00 GMT");

    // The same body again reuses node and snapshot; a changed body supersedes the earlier fragments.
    etag.clear();
    EXPECT_EQ(fetch_outcome(source, f), "fetched 2");
    // The body has the same checksum as before, so no second node appears although the page was
    // sent in full.
    EXPECT_EQ(count("knowledge_sources.document_nodes"), 1);
    page = "<p>Changed.</p>";
    EXPECT_EQ(fetch_outcome(source, f), "fetched 1");
    EXPECT_EQ(count("knowledge_sources.document_nodes"), 2);
    // Superseded fragments keep their text and remain as rows; only their status tells them from
    // the current one.
    EXPECT_EQ(fragment_states(), (QList<QVariantList>{{"heading", "Ko", "superseded"},
                                                      {"paragraph", "A ko is a repeated capture.", "superseded"},
                                                      {"paragraph", "Changed.", "extracted"}}));
    EXPECT_EQ(committed_count("knowledge_sources.fragments"), 3);
    // Covers the requests for robots.txt as well as those for pages.
    for (const auto &r : server.requests()) EXPECT_EQ(r.header("User-Agent"), USER_AGENT);
}

TEST_F(WebSources, RobotsAnswersDecideTheFetch) {
    // A missing file allows, but a server error refuses. The oversized body is one byte over 512
    // KiB and consists only of comment signs, so its size and not a rule must be what refuses. In
    // the last case "/ko" is longer than "/" and wins although it comes second.
    const struct {
        const char *what;
        int status;
        std::string body;
        QString outcome;
        QVariantList state;
    } cases[] = {
        {"missing robots.txt allows", 404, "", "fetched 2", {"fetched", true}},
        {"server error refuses",
         503,
         "",
         "PermissionError: Access is disallowed by robots.txt or robots.txt is unreachable",
         {"blocked", false}},
        {"oversized robots.txt refuses",
         200,
         std::string(512 * 1024 + 1, '#'),
         "PermissionError: Access is disallowed by robots.txt or robots.txt is unreachable",
         {"blocked", false}},
        {"the agent's own record wins over *",
         200,
         "User-agent: *\nDisallow: /\n\nUser-agent: EkloKnowledge\nAllow: /\n",
         "fetched 2",
         {"fetched", true}},
        {"a disallowing record",
         200,
         "User-agent: EkloKnowledge\nDisallow: /ko\n",
         "PermissionError: Access is disallowed by robots.txt or robots.txt is unreachable",
         {"blocked", false}},
        {"the longest rule wins, not the first",
         200,
         "User-agent: *\nAllow: /\nDisallow: /ko\n",
         "PermissionError: Access is disallowed by robots.txt or robots.txt is unreachable",
         {"blocked", false}},
    };
    // One fetcher serves all the cases and must follow each new robots.txt, so an answer kept from
    // an earlier fetch would break the later ones.
    auto f = fetcher();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        robots_status = c.status;
        robots = c.body;
        // The server routes by path alone, so an address such as /ko?case=m404 still reaches the
        // page handler, yet registers as a source distinct from plain /ko.
        const qint64 source = register_url(server.url("/ko?case=") + c.what[0] + QString::number(c.status));
        EXPECT_EQ(fetch_outcome(source, f), c.outcome);
        // A refusal by robots.txt is recorded as "blocked" with false, unlike other failures,
        // which are "failed" with no value for robots.
        EXPECT_EQ(resource(source).mid(0, 2), c.state);
    }
}

// The fetcher's time-out bounds the whole answer: 60 bytes dripped one per half second do not
// hold a 2-second fetch for 30 seconds.
TEST_F(WebSources, ADrippingAnswerIsCutAtTheTimeOut) {
    // A byte arrives every half second, so a limit on the wait for each read would not trigger at
    // two seconds. Only a limit on the whole answer ends this one early.
    server.server().Get("/drip", [](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider(60, "text/html", [](size_t offset, size_t, httplib::DataSink &sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return offset < 60 && sink.write("x", 1);
        });
    });
    const qint64 source = register_url(server.url("/drip"));
    auto f = fetcher();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(fetch_outcome(source, f).startsWith("TimeoutError:"));
    // Leaves ample room above the two seconds for a slow machine, yet stays well below the 30
    // seconds of the full answer.
    EXPECT_LT(clock.elapsed(), 10'000);
    EXPECT_EQ(resource(source).mid(0, 2), (QVariantList{"failed", QVariant()}));
}

TEST_F(WebSources, GuardsRefuseAndRecordTheFailure) {
    HttpTestServer other; // on 127.0.0.1 too, but not the admitted port
    other.server().Get("/x", [](const httplib::Request &, httplib::Response &r) { r.set_content("x", "text/html"); });
    // The redirect leaves the admitted port, so the guard has to judge the new target and not only
    // the registered address.
    server.server().Get("/to-other", [&](const httplib::Request &, httplib::Response &r) {
        r.set_redirect(other.url("/x").toStdString());
    });
    server.server().Get("/to-ftp",
                        [](const httplib::Request &, httplib::Response &r) { r.set_redirect("ftp://go.example/x"); });
    server.server().Get("/loop", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/loop"); });
    server.server().Get("/hop", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/ko", 307); });
    server.server().Get(
        "/json", [](const httplib::Request &, httplib::Response &r) { r.set_content("{}", "application/json"); });
    // The body has 2049 bytes and is fetched with limits of 2048 and 2049: the first refuses it,
    // the second shows that a body of exactly the limit is accepted.
    server.server().Get("/big", [](const httplib::Request &, httplib::Response &r) {
        r.set_content(std::string(2049, 'a'), "text/html");
    });
    server.server().Get("/gone", [](const httplib::Request &, httplib::Response &r) { r.status = 410; });
    const struct {
        const char *path;
        qint64 limit;
        QString outcome;
    } cases[] = {
        {"/to-other", MAX_RESPONSE_BYTES, "ValueError: Non-public web source address is not allowed: 127.0.0.1"},
        {"/to-ftp", MAX_RESPONSE_BYTES, "ValueError: A public http(s) URL is required"},
        {"/loop", MAX_RESPONSE_BYTES,
         "HTTPError: HTTP Error 302: The HTTP server returned a redirect error that would lead to an infinite loop"},
        {"/json", MAX_RESPONSE_BYTES, "ValueError: Unsupported web source content type: application/json"},
        {"/big", 2048, "ValueError: Web source exceeds the configured size limit"},
        {"/big", 2049, "fetched 1"},
        {"/gone", MAX_RESPONSE_BYTES, "HTTPError: HTTP Error 410"},
        {"/hop", MAX_RESPONSE_BYTES, "fetched 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The size limit is fixed when a fetcher is built, so each case needs its own.
        auto f = fetcher(c.limit);
        // The limit in the query gives the two "/big" cases separate sources, so neither sees the
        // state left by the other.
        const qint64 source = register_url(server.url(c.path) + "?limit=" + QString::number(c.limit));
        const QString outcome = fetch_outcome(source, f);
        EXPECT_EQ(outcome, c.outcome);
        if (!outcome.startsWith("fetched")) {
            EXPECT_EQ(resource(source).mid(0, 2), (QVariantList{"failed", QVariant()}));
            // The stored message lacks the error type. The cut is made at the first colon and
            // space only, so "HTTPError: HTTP Error 302: The ..." keeps everything from "HTTP
            // Error 302" on.
            EXPECT_EQ(resource(source)[2].toString(), outcome.section(": ", 1));
        }
    }
    // The redirect was refused before any request went out to its target.
    EXPECT_EQ(other.request_count(), 0u);
    // The system resolver with nothing admitted refuses the local server before connecting.
    const std::size_t before = server.request_count();
    WebArticleFetcher plain;
    EXPECT_EQ(error_text([&] { plain.fetch(server.url("/ko")); }),
              "ValueError: Non-public web source address is not allowed: 127.0.0.1");
    // Not even robots.txt was asked for, so the address check comes before the first request.
    EXPECT_EQ(server.request_count(), before);
    // No fetcher is passed: an id that was not registered is refused with an error of its own.
    EXPECT_EQ(error_text([&] { WebArticleImporter(*repo, snapshots.path()).fetch_and_extract(99999); }),
              "ValueError: Source 99999 is not a registered web article");
}

} // namespace
} // namespace eklo::knowledge
