// The Go Ratings updater: a 1 MB current-list page parsed, and — with a games base on the server
// named by EKLO_TEST_PG_* — 500 due players checked against a local fixture site with no pause.
#include "eklo_core/testing/http_test_server.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/services/goratings_peak_updater.h"

#include <QElapsedTimer>
#include <QUuid>

#include <cstdio>

using namespace eklo::games;

namespace {

// The row number fills the rank, the link and the name at once, since arg replaces all places
// marked %1. The heading row names the columns.
QString list_page(int rows) {
    QString html = "<html><body><table><tr><th>Rank</th><th>Name</th><th>Flag</th><th>Elo</th></tr>";
    for (int i = 1; i <= rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"players/%1.html\">Player number %1</a></td>"
                               "<td><img src=\"flags/kr.svg\"></td><td>%2</td></tr>\n")
                    .arg(i)
                    .arg(2000 + i % 2000);
    return html + "</table></body></html>";
}

// Forty monthly ratings from 2010-01 to 2013-04. The values depend on the id, so players differ:
// id 1 starts at 2507, id 2 at 2514.
std::string player_page(int id) {
    QString html = "<html><table><tr><th>Date</th><th>Rating</th><th>Opponent</th></tr>";
    for (int d = 0; d < 40; ++d)
        html += QStringLiteral("<tr><td>20%1-%2-01</td><td>%3</td><td>x</td></tr>")
                    .arg(10 + d / 12)
                    .arg(1 + d % 12, 2, 10, QChar(u'0'))
                    .arg(2500 + (id * 7 + d * 13) % 900);
    return (html + "</table></html>").toStdString();
}

} // namespace

int main() {
    const QString page = list_page(9000);
    // The fastest of five runs is reported, which leaves out most disturbance from other work on
    // the machine.
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const auto listed = parse_current_rating_list(page);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        // A parser that loses rows would look faster, so a wrong count is printed beside the time.
        if (listed.size() != 9000) std::printf("unexpected list size %lld\n", static_cast<long long>(listed.size()));
    }
    std::printf("%-44s %10.2f ms (%.2f MB)\n", "list page parsed", best, page.toUtf8().size() / 1048576.0);

    // Ends with success, so the parsing figure can be had without a database.
    if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: the yearly check is not measured)\n");
        return 0;
    }
    // The random part keeps runs that share a server out of each other's tables.
    const QString schema = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    ConnParams params{{"host", qEnvironmentVariable("EKLO_TEST_PG_HOST")},
                      {"port", qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT")},
                      {"database", qEnvironmentVariable("EKLO_TEST_PG_DATABASE")},
                      {"user", qEnvironmentVariable("EKLO_TEST_PG_USER")},
                      {"password", qEnvironmentVariable("EKLO_TEST_PG_PASSWORD")}};
    {
        // The schema must be committed before a connection that names it is opened below.
        auto admin = open_games_connection(params);
        admin->run("CREATE SCHEMA " + schema);
        admin->commit();
    }
    // Must come before the updater is built, as it receives these parameters and has to work in
    // the new schema.
    params.insert("schema", schema);
    {
        auto c = open_games_connection(params);
        create_games_base(*c);
        // The references 1 to 500 are the ids the updater asks the fixture site for.
        c->run("INSERT INTO players (player_name, ref_goratings) SELECT 'p' || i, i FROM generate_series(1, 500) i");
        c->commit();
    }
    eklo::testing::HttpTestServer site;
    // Any numeric id gets a page, built during the request, so that work is part of the measured
    // time.
    site.server().Get(R"(/en/players/(\d+)\.html)", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(player_page(std::stoi(request.matches[1])), "text/html; charset=utf-8");
    });
    // The trailing slash is cut off to give the site's base address.
    GoRatingsPeakUpdater updater(params, 0.5, site.url("/").chopped(1));
    // The wait returns at once, so the time holds work and not pauses; it has to be set before the
    // update starts.
    updater.set_wait_for_tests([](double) {});
    QElapsedTimer t;
    t.start();
    const auto counts = updater.update_due();
    std::printf("%-44s %10.2f s (%d updated, %d failed)\n", "500 due players, no pause", t.nsecsElapsed() / 1e9,
                counts.value("updated"), counts.value("failed"));
    auto c = open_games_connection(params);
    // Without this the cascading drop prints notices about the objects it removes.
    c->run("SET client_min_messages = warning");
    c->run("DROP SCHEMA " + schema + " CASCADE");
    c->commit();
    return 0;
}
