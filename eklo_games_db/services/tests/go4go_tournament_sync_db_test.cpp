/*
 * Runs Go4GoTournamentSync against a PostgreSQL test base and a local web server that plays the
 * site, then reads the tables back to see what each step stored. In the catalogue tests, link
 * lists go through refresh_catalogue, which stores match candidates, and apply_exact_matches turns
 * the unique exact ones into references. In the game tests, GamesFixture seeds players and games,
 * row() builds the pages, and the games read from them are previewed or linked. The remaining
 * cases use silent, failing, redirected and stopped fetches to pin what may already be in the
 * tables when a step ends early.
 */
#include "eklo_games_db/services/go4go_tournament_sync.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;
using eklo::testing::HttpTestServer;

namespace {

// The site's pages by path; a path without a page answers 404.
class FakeSite {
public:
    // The handler looks the page up anew at each request, so a test can replace or break a page
    // between two calls. It runs on the server's threads while set() runs on the test's, which is
    // why both take the mutex.
    FakeSite() {
        server_.server().Get(R"(/go/games/.*)", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex_);
            const auto it = pages_.find(request.path);
            if (it == pages_.end()) {
                response.status = 404;
                return;
            }
            response.status = it->second.first;
            response.set_content(it->second.second, "text/html; charset=utf-8");
        });
    }
    // Setting a path again replaces both its status and its body.
    void set(const std::string &path, const QString &html, int status = 200) {
        std::lock_guard lock(mutex_);
        pages_[path] = {status, html.toStdString()};
    }
    // The paths joined to the site begin with a slash, so the one that ends the server's address
    // is taken off.
    QString site() const { return server_.url("/").chopped(1); }

private:
    HttpTestServer server_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> pages_;
};

// The link to 9999 is added even to an empty list, as on the catalogue page. It must not count as
// a tournament: four entries have to give "active" 4, not 5. Names go in unescaped, so they must
// already be valid HTML text.
QString links(const QList<std::pair<int, QString>> &entries) {
    QString html = "<html><body>";
    for (const auto &[id, name] : entries)
        html += QStringLiteral("<a href=\"/go/games/tournament/%1\">%2</a>").arg(id).arg(name);
    return html + "<a href=\"/go/games/tournament/9999\">Discontinued</a></body></html>";
}

struct Base {
    TestGamesBase base;
    // The name goes into both tables. The language code has spaces around it and is in upper case,
    // so a plain comparison with 'en' would not find the row.
    void tournament(int id, const QString &name) const {
        auto c = base.connect();
        c->run("INSERT INTO tournaments (tournament_id, tournament_name_en) VALUES (?, ?)", {id, name});
        c->run(
            "INSERT INTO tournamentnames (tournament_id, language_code, name, is_primary) VALUES (?, ' EN ', ?, true)",
            {id, name});
        // The sync works through connections of its own, which see these rows only once they are
        // committed.
        c->commit();
    }
};

// "OZA" equals only "Ōza" once case and accents are dropped, so it is exact. "Sample Kiin Cup"
// equals both "Sample Ki-in Cup" and "Sample Ki in Cup" and is ambiguous. "Grand Sample Cup" is
// merely close to "Grand Samples Cup", and "Unrelated" gets no candidate.
TEST(Go4GoTournamentSync, CatalogueProposesByCanonicalNameAndAppliesOnlyUniqueExactMatches) {
    Base b;
    ASSERT_TRUE(b.base.ok());
    b.tournament(1, QStringLiteral("Ōza"));
    b.tournament(2, "Sample Ki-in Cup");
    b.tournament(3, "Sample Ki in Cup");
    b.tournament(4, "Grand Samples Cup");
    FakeSite site;
    site.set("/go/games/tournament",
             links({{10, "OZA"}, {11, "Sample Kiin Cup"}, {12, "Grand Sample Cup"}, {13, "Unrelated"}}));
    // Id 10 is in both lists. It counts once in the total (4 + 2 entries, 5 tournaments), and its
    // candidate below carries the status "active".
    site.set("/go/games/tournament/9999", links({{10, "Oza (old list)"}, {14, "Old League"}}));
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);

    const Counts counts = sync.refresh_catalogue();
    // The last three counts are of catalogue entries, not of candidate rows: entry 11 has two rows
    // but adds one to "ambiguous".
    EXPECT_EQ(
        counts,
        (Counts{{"active", 4}, {"discontinued", 2}, {"total", 5}, {"exact", 1}, {"ambiguous", 1}, {"suggested", 1}}));
    EXPECT_EQ(b.base.rows("SELECT external_id, tournament_id, match_method, status, details->>'status' FROM "
                          "tournament_match_candidates ORDER BY external_id, tournament_id"),
              (QStringList{"10|1|canonical_exact|pending|active", "11|2|canonical_ambiguous|pending|active",
                           "11|3|canonical_ambiguous|pending|active", "12|4|name_similarity|pending|active"}));
    // Each list is cached as it was read, before the two are merged, so id 10 is in both payloads.
    EXPECT_EQ(b.base.rows("SELECT external_id, jsonb_array_length(payload), length(content_hash) FROM "
                          "external_source_cache ORDER BY external_id"),
              (QStringList{"active|4|64", "discontinued|2|64"}));

    // The ambiguous and the similar candidates stay pending; only the pair 10 and 1 is written.
    EXPECT_EQ(sync.apply_exact_matches(), 1);
    EXPECT_EQ(sync.apply_exact_matches(), 0); // the reference exists: nothing more
    EXPECT_EQ(b.base.rows("SELECT tournament_id, ref_go4go FROM tournaments WHERE ref_go4go IS NOT NULL"),
              QStringList{"1|10"});
    EXPECT_EQ(b.base.rows("SELECT external_id, status FROM tournament_match_candidates WHERE status = 'accepted'"),
              QStringList{"10|accepted"});

    // A failed fetch writes nothing: the candidates stay as they were.
    site.set("/go/games/tournament/9999", "gone", 500);
    // The active list still answers, so one failed list of the two is enough to end the refresh.
    EXPECT_ANY_THROW(sync.refresh_catalogue());
    EXPECT_EQ(b.base.count("tournament_match_candidates"), 4);
}

// The ratio is twice the shared letters over the letters of both names: 2 * 14 / (14 + 15) =
// 0.9655 for tournament 1 and 2 * 14 / (14 + 16) = 0.9333 for the other four. Two places remain
// for those four, and ids 8 and 5 take them.
TEST(Go4GoTournamentSync, SimilarNamesKeepTheThreeBestRatiosAndTiesGoToTheHigherTournamentId) {
    Base b;
    ASSERT_TRUE(b.base.ok());
    // Against "grandsamplecup": one name a letter longer (28/29), four names two letters longer (28/30).
    b.tournament(1, "Grand Sample Cups");
    // The tied names are inserted as 2, 5, 8, 3. Keeping the first two inserted would give 2 and
    // 5, keeping the last two 8 and 3, so the expected 8 and 5 can only come from ordering by id.
    b.tournament(2, "Grand Sample Cup AB");
    b.tournament(5, "Grand Sample Cup CD");
    b.tournament(8, "Grand Sample Cup EF");
    b.tournament(3, "Grand Sample Cup GH");
    FakeSite site;
    site.set("/go/games/tournament", links({{20, "Grand Sample Cup"}}));
    // The page has to exist even without entries, since a 404 would end the refresh.
    site.set("/go/games/tournament/9999", links({}));
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);

    // Three candidate rows, but one catalogue entry that got suggestions.
    EXPECT_EQ(sync.refresh_catalogue().value("suggested"), 1);
    // Rounding to four digits keeps the comparison free of the last digits of a floating-point
    // ratio.
    EXPECT_EQ(b.base.rows("SELECT tournament_id, match_method, round(confidence::numeric, 4) FROM "
                          "tournament_match_candidates ORDER BY confidence DESC, tournament_id DESC"),
              (QStringList{"1|name_similarity|0.9655", "8|name_similarity|0.9333", "5|name_similarity|0.9333"}));
}

TEST(Go4GoTournamentSync, TheCataloguesAreAddressedFromTheSiteSetting) {
    EXPECT_EQ(CATALOGUE_URL, GO4GO_SITE + "/go/games/tournament");
    EXPECT_EQ(DISCONTINUED_URL, CATALOGUE_URL + "/9999");
    // Building addresses needs no base, so empty connection parameters will do.
    const Go4GoTournamentSync public_site({});
    EXPECT_EQ(public_site.catalogue_url("active"), CATALOGUE_URL);
    EXPECT_EQ(public_site.catalogue_url("discontinued"), DISCONTINUED_URL);
    // The slash that ends the given site must not be doubled in the addresses.
    const Go4GoTournamentSync mirror({}, "http://127.0.0.1:8080/");
    EXPECT_EQ(mirror.catalogue_url("active"), "http://127.0.0.1:8080/go/games/tournament");
    EXPECT_EQ(mirror.catalogue_url("discontinued"), "http://127.0.0.1:8080/go/games/tournament/9999");
    // The second number is where the page starts within the tournament's list. With 30 games to a
    // page, the third page is at 60, as the tests of all pages below use it.
    EXPECT_EQ(mirror.tournament_url(77, 30), "http://127.0.0.1:8080/go/games/tournament/77/30");
}

// GoogleTest builds a new fixture object for each test, so links and cached pages of one test are
// not seen by the next.
struct GamesFixture : ::testing::Test {
    Base b;
    FakeSite site;
    void SetUp() override {
        ASSERT_TRUE(b.base.ok());
        auto c = b.base.connect();
        c->run("INSERT INTO players (player_id, player_name) VALUES (1, 'Black One'), (2, 'White One'), (3, 'Third')");
        c->run("INSERT INTO playernamesynonyms (player_id, name_variant) VALUES (1, 'B. One')");
        // A variant marked as incorrect must not identify a player, unlike "B. One" above; game
        // 506 of the linking test depends on this.
        c->run("INSERT INTO playernamesynonyms (player_id, name_variant, is_incorrect) VALUES (2, 'Wrong Name', true)");
        c->run("INSERT INTO tournaments (tournament_id, tournament_name_en) VALUES (1, 'Cup')");
        // The part starts without an edition or a source, so a test can see the sync fill them in.
        c->run("INSERT INTO tournamentparts (part_id, tournament_id) VALUES (1, 1)");
        // 100, 101: same day and players (ambiguous); 102: another day; 103: jigo; 104: swapped colours.
        const QList<QVariantList> games = {{100, 1, 2, "B+R", "2024-03-15"}, {101, 1, 2, "B+2.5", "2024-03-15"},
                                           {102, 1, 2, "W+R", "2024-03-16"}, {103, 1, 3, "Jigo", "2024-03-17"},
                                           {104, 2, 1, "B+R", "2024-03-18"}, {105, 1, 2, "B+R", "2024-03-19"}};
        for (const QVariantList &g : games) {
            // The values are bound by position, so the order inside each list of games has to
            // follow the columns named here.
            c->run("INSERT INTO gogames (game_id, black_player_id, white_player_id, result, game_date, num_moves, "
                   "game_record) VALUES (?, ?, ?, ?, CAST(? AS DATE), 0, '')",
                   g);
            // The sync looks for games within one tournament, and this row is what places the game
            // in tournament 1.
            c->run("INSERT INTO gamesinfo (game_id, language_code, tournament_id, tournamentpart_id) VALUES (?, 'en', "
                   "1, 1)",
                   {g[0]});
        }
        c->commit();
    }
    // With an empty date_header no header row is written, and the game falls under the header
    // before it. The form of arg with three texts fills %1 to %3 at once and leaves %4 for the id.
    static QString row(const QString &date_header, const QString &black, const QString &white, const QString &result,
                       int id) {
        QString html;
        if (!date_header.isEmpty()) html += "<tr><td>" + date_header + "</td></tr>";
        return html + QStringLiteral(
                          "<tr><td>%1</td><td>%2</td><td>%3</td><td><a href=\"/go/games/sgfview/%4\">v</a></td></tr>")
                          .arg(black, white, result)
                          .arg(id);
    }
};

TEST_F(GamesFixture, GamesLinkOnlyWhenDatePlayersInOrderAndWinnerFindOneGame) {
    // 501 fits both 100 and 101, as only the winner is compared and not the margin. 502 finds 102
    // through the synonym "B. One". 503 is a jigo and has no winner to compare. 504 meets only a
    // game with the colours swapped. 505 has an impossible date. 506 would be game 105, but "Wrong
    // Name" is a variant marked as incorrect.
    const QString page = "<table>" + row("[2024-03-15] 12th Cup, Final 3", "Black One 9p", "White One", "B+3.5", 501) +
                         row("[2024-03-16] Cup", "B. One", "White One", "W+R", 502) +
                         row("[2024-03-17] Cup", "Black One", "Third", "Jigo", 503) +
                         row("[2024-03-18] Cup", "Black One", "White One", "B+R", 504) +
                         row("[2024-02-30] Cup", "Black One", "White One", "B+R", 505) +
                         row("[2024-03-19] Cup, Game 2", "Black One", "Wrong Name", "B+R", 506) + "</table>";
    site.set("/go/games/tournament/77", page);
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);
    const QList<Go4GoGame> games = sync.refresh_tournament_page(77);
    // The game dated 30 February is still read from the page; it drops out only in the matching,
    // where neither the statuses nor the counts mention it.
    ASSERT_EQ(games.size(), 6);
    QStringList statuses;
    for (const Go4GoGameMatch &m : sync.preview_game_matches(1, games))
        statuses << QString::number(m.go4go_game_id) + ":" + m.status;
    EXPECT_EQ(statuses, (QStringList{"501:ambiguous", "502:exact", "503:not_found", "504:not_found", "506:not_found"}));

    // One newly linked game also shows that the preview before it stored no link. The counts add
    // up to five, as game 505 is in none of them.
    const Counts once = sync.link_exact_games(1, games);
    EXPECT_EQ(once, (Counts{{"linked", 1}, {"already_linked", 0}, {"not_found", 3}, {"ambiguous", 1}}));
    // Running the same page again must add no second row and report the game as already linked.
    const Counts twice = sync.link_exact_games(1, games);
    EXPECT_EQ(twice, (Counts{{"linked", 0}, {"already_linked", 1}, {"not_found", 3}, {"ambiguous", 1}}));
    EXPECT_EQ(b.base.rows("SELECT game_id, external_id, match_method, confidence::text FROM game_external_refs"),
              QStringList{"102|502|date_ordered_players_winner|0.9900"});
    // The key is the tournament's id and the start of the page, 0 for the first.
    EXPECT_EQ(b.base.rows("SELECT external_id FROM external_source_cache WHERE resource_type = 'tournament_games'"),
              QStringList{"77:0"});
}

// Game 102 already carries the id 400 and the page offers it as 502. The old link wins and counts
// as already linked, yet the game number and the edition from the header "5th Cup, Game 4" are
// still filled in.
TEST_F(GamesFixture, AGameLinkedUnderAnotherIdKeepsItsFirstLink) {
    auto c = b.base.connect();
    c->run("INSERT INTO game_external_refs (game_id, source, external_id) VALUES (102, 'go4go', '400')");
    c->commit();
    const QString page = "<table>" + row("[2024-03-16] 5th Cup, Game 4", "Black One", "White One", "W+R", 502) +
                         "</table>";
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);
    // The page is parsed directly, so this test needs no page on the fake site.
    const Counts counts = sync.link_exact_games(1, parse_tournament_page(page, site.site()));
    EXPECT_EQ(counts, (Counts{{"linked", 0}, {"already_linked", 1}, {"not_found", 0}, {"ambiguous", 0}}));
    EXPECT_EQ(b.base.rows("SELECT external_id FROM game_external_refs WHERE game_id = 102"), QStringList{"400"});
    EXPECT_EQ(b.base.rows("SELECT game_number FROM gamesinfo WHERE game_id = 102"), QStringList{"4"});
    EXPECT_EQ(b.base.rows("SELECT edition_number, source FROM tournamentparts"), QStringList{"5|go4go"});
}

TEST_F(GamesFixture, ASiteThatNeverAnswersEndsEveryStepInTheTimeOutWithNothingWritten) {
    b.tournament(2, "Sample Cup");
    const eklo::testing::SilentTcpServer silent;
    // Half a second instead of the usual 5 keeps the three waits short.
    const Go4GoTournamentSync sync(b.base.conn_params(), silent.url("/"), 0.5);
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"refresh_catalogue", [&] { sync.refresh_catalogue(); }},
        {"refresh_tournament_page", [&] { sync.refresh_tournament_page(77); }},
        {"sync_all_game_pages", [&] { sync.sync_all_game_pages(1, 77, {}, 0); }},
    };
    // The tables are counted after each step, so a failure names the step that wrote something.
    for (const auto &[name, step] : steps) {
        EXPECT_THROW(step(), eklo::core::TimeoutError) << name;
        for (const char *table : {"external_source_cache", "tournament_match_candidates", "game_external_refs"})
            EXPECT_EQ(b.base.count(table), 0) << name << " " << table;
    }
}

TEST_F(GamesFixture, AllPagesAreSyncedUntilTheFirstFailingPageWhoseLinksBeforeStay) {
    // The first page links only to start 60. From that the sync must work out three pages (0, 30,
    // 60) and ask for 30 too, although no link leads there.
    site.set("/go/games/tournament/77", "<table>" + row("[2024-03-16] Cup", "Black One", "White One", "W+R", 502) +
                                            "</table><a href=\"/go/games/tournament/77/60\">3</a>");
    site.set("/go/games/tournament/77/30",
             "<table>" + row("[2024-03-19] Cup", "Black One", "White One", "B+R", 507) + "</table>");
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);
    QList<int> pages_seen;
    // Start 60 has no page yet and answers 404. The callback has run for pages 1 and 2 by then,
    // and each page's links were stored before the next fetch, so the exception does not undo
    // them.
    EXPECT_ANY_THROW(sync.sync_all_game_pages(
        1, 77,
        [&](int page, int pages, const Counts &) {
            pages_seen << page;
            EXPECT_EQ(pages, 3);
        },
        0));
    EXPECT_EQ(pages_seen, (QList<int>{1, 2}));
    EXPECT_EQ(b.base.rows("SELECT external_id FROM game_external_refs ORDER BY external_id"),
              (QStringList{"502", "507"}));

    // A page without games is valid. The second run passes all three pages and finds both games
    // linked by the first.
    site.set("/go/games/tournament/77/60", "<table></table>");
    const Counts totals = sync.sync_all_game_pages(1, 77, {}, 0);
    EXPECT_EQ(
        totals,
        (Counts{{"pages", 3}, {"games", 2}, {"linked", 0}, {"already_linked", 2}, {"not_found", 0}, {"ambiguous", 0}}));
}

TEST_F(GamesFixture, AStopAskedDuringTheSyncEndsItBeforeTheNextPageWithoutWaitingThePause) {
    site.set("/go/games/tournament/77", "<table>" + row("[2024-03-16] Cup", "Black One", "White One", "W+R", 502) +
                                            "</table><a href=\"/go/games/tournament/77/60\">3</a>");
    site.set("/go/games/tournament/77/30",
             "<table>" + row("[2024-03-19] Cup", "Black One", "White One", "B+R", 507) + "</table>");
    // Start 30 has a page with a linkable game, so the missing link 507 below can only be due to
    // the stop.
    const Go4GoTournamentSync sync(b.base.conn_params(), site.site(), 5);
    eklo::core::StopSignal stop;
    QList<int> pages_seen;
    // An hour's pause between pages: only the stop lets the call return.
    const Counts totals = sync.sync_all_game_pages(
        1, 77,
        [&](int page, int, const Counts &) {
            pages_seen << page;
            // The stop comes from within the callback, after page 1 was linked and before the
            // pause begins.
            stop.request_stop();
        },
        3600, &stop);
    EXPECT_EQ(pages_seen, QList<int>{1});
    // A stop is no error: the call returns the counts reached so far instead of throwing.
    EXPECT_EQ(totals.value("linked"), 1);
    EXPECT_EQ(b.base.rows("SELECT external_id FROM game_external_refs"), QStringList{"502"});
}

// The kind of error a fetch of the first games page ends with ("" when it succeeds).
QString failure_kind(const Go4GoTournamentSync &sync) {
    // Exceptions that are not eklo::core::Error pass through and fail the calling test, so an
    // unexpected type cannot be taken for a known kind.
    try {
        sync.refresh_tournament_page(77);
        return {};
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind());
    }
}

TEST(Go4GoTournamentSync, AFailedFetchEndsTheStepBeforeAnythingIsWritten) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    HttpTestServer server;
    // One byte over the limit is the smallest body that must be refused.
    const std::string big(static_cast<size_t>(Go4GoTournamentSync::MAX_PAGE_BYTES) + 1, 'x');
    server.server().Get("/big/go/games/tournament/77",
                        [&big](const httplib::Request &, httplib::Response &r) { r.set_content(big, "text/html"); });
    server.server().Get("/down/go/games/tournament/77",
                        [](const httplib::Request &, httplib::Response &r) { r.status = 500; });
    // The target is a full address under /ok, where the page exists, so the fetch succeeds only if
    // the redirect is followed.
    server.server().Get("/moved/go/games/tournament/77", [&server](const httplib::Request &, httplib::Response &r) {
        r.set_redirect(server.url("/ok/go/games/tournament/77").toStdString());
    });
    server.server().Get("/ok/go/games/tournament/77", [](const httplib::Request &, httplib::Response &r) {
        r.set_content("<table></table>", "text/html");
    });
    // An answer that breaks off must be reported as a broken connection, not stored as a short
    // page.
    const eklo::testing::RawHttpServer cut(eklo::testing::RawHttpServer::truncated_answer(1000, "<table>"));
    // Each site here ends in a path of its own, to which the sync adds /go/games/tournament/77. No
    // handler is set below /missing, so the server answers 404 there.
    const std::pair<QString, QString> cases[] = {
        {server.url("/missing"), "HTTPError"},
        {server.url("/down"), "HTTPError"},
        {server.url("/big"), "ResponseTooLargeError"},
        {cut.url("/"), "ConnectionError"},
    };
    for (const auto &[site, kind] : cases) {
        EXPECT_EQ(failure_kind(Go4GoTournamentSync(base.conn_params(), site, 5)), kind) << site.toStdString();
        // All cases share one base, so a row stored by one of them would show at once.
        EXPECT_EQ(base.count("external_source_cache"), 0) << site.toStdString();
    }
    EXPECT_EQ(failure_kind(Go4GoTournamentSync(base.conn_params(), server.url("/moved"), 5)), "");
    // The stored address is the one that was asked for, not the one the redirect led to.
    EXPECT_EQ(base.rows("SELECT external_id, source_url FROM external_source_cache"),
              QStringList{"77:0|" + server.url("/moved/go/games/tournament/77")});
}

} // namespace
