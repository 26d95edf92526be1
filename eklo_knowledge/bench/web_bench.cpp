// Web articles: a 2 MB page parsed; a robots.txt of 512 KiB of one-line groups (each agent once)
// read, in MB/s; 1,000 fetches from a local fixture server, each asking for robots.txt, the page,
// and storing the article on a real database.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/html_article.h"
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/robots_rules.h"
#include "eklo_knowledge/web_sources.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/testing/http_test_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

// The size is tested before each append, so the page ends up to one section over two million
// characters. The text is plain ASCII, so characters and UTF-8 bytes agree. A menu stands before
// the article, and entities, inline tags and lists are repeated throughout.
QString big_page() {
    QString html = "<html><head><title>Big</title></head><body><nav><p>menu</p></nav><article>";
    while (html.size() < 2'000'000)
        html += "<h2>Section &amp; more</h2><p>Black plays <b>atari</b> and the white group dies in gote.</p>"
                "<ul><li>One</li><li>Two <i>moves</i></li></ul>";
    return html + "</article></body></html>";
}

void BM_ParseArticle(benchmark::State &state) {
    const QString html = big_page();
    for (auto _ : state) benchmark::DoNotOptimize(parse_article_html(html));
}
BENCHMARK(BM_ParseArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseRobotsRules(benchmark::State &state) {
    QString text;
    // Each pass adds a two-line group with its own agent and path: group 7 is "User-agent: bot7"
    // and "Disallow: /p7", 31 characters with the line ends.
    for (int i = 0; text.size() < 512 * 1024; ++i) text += QStringLiteral("User-agent: bot%1\nDisallow: /p%1\n").arg(i);
    const QString url = QStringLiteral("http://go.example/p7");
    for (auto _ : state) {
        // The rules are parsed anew in each iteration, so the time covers a full parse and one
        // lookup, here for an agent whose own group disallows the path asked for.
        const RobotsRules rules = RobotsRules::parse(text);
        benchmark::DoNotOptimize(rules.can_fetch(QStringLiteral("bot7"), url));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(BM_ParseRobotsRules)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FixtureFetches(benchmark::State &state) {
    eklo::testing::HttpTestServer server;
    // Only /private is closed to agents, so the /a/ pages requested below stay open under these
    // rules.
    server.server().Get("/robots.txt", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("User-agent: *\nDisallow: /private\n", "text/plain");
    });
    // The captured digits go into the heading, so /a/12 answers with "Page 12" and the stored
    // articles differ from one another.
    server.server().Get(R"(/a/(\d+))", [](const httplib::Request &request, httplib::Response &r) {
        r.set_content("<article><h1>Page " + request.matches[1].str() + "</h1><p>Text of the page.</p></article>",
                      "text/html");
    });
    QTemporaryDir snapshots;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto c = eklo::book::open_postgresql(db);
        GoKnowledgeRepository repo(c);
        {
            eklo::book::Transaction t(*c);
            repo.ensure_schema();
        }
        WebArticleImporter importer(repo, snapshots.path());
        // The guard is given the loopback address with the fixture server's port as its admitted
        // endpoint, so the server must exist before the fetcher is built.
        WebArticleFetcher fetcher(
            5.0, MAX_RESPONSE_BYTES,
            AddressGuard(resolve_stream_host, AdmittedEndpoint{QHostAddress::LocalHost, server.port()}));
        state.ResumeTiming();
        // Each article is registered and fetched in a transaction of its own, so the measured time
        // includes a thousand transactions. One importer and one fetcher, built while the clock is
        // paused, serve the whole run.
        for (int i = 0; i < 1'000; ++i) {
            eklo::book::Transaction t(*c);
            const qint64 source = importer.register_source(server.url("/a/" + QString::number(i)));
            importer.fetch_and_extract(source, &fetcher);
        }
        state.PauseTiming();
        c->close();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FixtureFetches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
