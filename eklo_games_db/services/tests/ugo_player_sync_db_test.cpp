/*
 * Runs the u-go player sync against a test database and a local HTTP server. The fixture stores
 * thirteen players and a cache of ten records, chosen so that the players cover the different
 * match statuses. The tests then follow the path of the data: preview the matches, apply them to
 * the player tables, apply them again, and replace the cache. Expected rows are compared as text
 * with columns joined by "|", so a change in a query's column list must be matched in its strings.
 * The download test at the end uses no database.
 */
#include "eklo_games_db/services/ugo_player_sync.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;

namespace {

// Text that is not a JSON array gives an empty list, and an array element that is not an object
// gives an empty object, so a typo in a literal shows up as missing data and not as a parse error.
QList<QJsonObject> records(const char *json) {
    QList<QJsonObject> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) list.append(v.toObject());
    return list;
}

// Ids appear both as numbers and as strings (10 and "11"), and several records lack names, ranks
// or a key name on purpose. The expected rows in the tests below depend on these ids, on the order
// of the ranks and on the blank dates, so an edit here usually means editing them too.
const char *ARCHIVE = R"([
 {"id": 10, "key_name": "Cho Chikun", "citizenship": "JPN", "date_of_birth": "1956-06-20", "sex": "m",
  "wikidata": "Q123", "last_changed": "2024-01-02T03:04:05", "affiliation": "Nihon Ki-in",
  "names": [{"goratings": "1002", "standard": true, "valid_from": "1968", "simplenames": [
     {"id": 100, "name": "Cho Chikun", "languages": [{"language": "en", "preferred": true}]},
     {"id": 101, "name": "趙治勲", "languages": [{"language": "ja", "preferred": true}, {"language": "", "preferred": false}]},
     {"id": 102, "name": "조치훈", "order_reversed": true, "languages": [{"language": "ko", "preferred": true}]}]},
   {"goratings": 1001, "simplenames": [{"id": 103, "name": "Cho Chi-hun", "incorrect": true}]}],
  "ranks": [{"id": 1, "rank": "8p", "valid_from": "1985"}, {"id": 2, "rank": "9p", "valid_from": "1981-02"},
            {"id": 3, "rank": "no such rank", "valid_from": "1990"}, {"id": 4, "rank": "7p", "valid_from": ""}]},
 {"id": "11", "key_name": "Iyama Yuta"},
 {"id": 12, "key_name": "Go Seigen", "date_of_death": "2014-11-30",
  "names": [{"simplenames": [{"id": 120, "name": "Go Seigen"}, {"id": 121, "name": "Wu Qingyuan"}]}],
  "ranks": [{"id": 5, "rank": "9p", "valid_from": ""}, {"id": 6, "rank": "8p", "valid_from": "1990"}]},
 {"id": 13, "key_name": "Lee Sedol"},
 {"id": 14, "key_name": "Park Junghwan"},
 {"id": 15, "key_name": "Park Jeonghwan"},
 {"id": 16, "key_name": "Shin Jinseo"},
 {"id": 17, "key_name": "Ke Jie", "names": [{"simplenames": [
     {"id": 170, "name": "柯洁", "languages": [{"language": "zh", "preferred": true}]}]}]},
 {"id": 18, "key_name": "Otake Hideo", "date_of_birth": "1942-02-30"},
 {"id": 19, "names": [{"simplenames": [{"id": 190, "name": "Rin Kaiho"}]}]}
])";

// SetUp runs before each test, so each one starts from the same players and cache, with no player
// yet carrying a source.
struct UGoSync : ::testing::Test {
    TestGamesBase base;
    void SetUp() override {
        ASSERT_TRUE(base.ok());
        auto c = base.connect();
        const QList<QVariantList> players{
            {1, "cho chikun", QStringLiteral("趙治勳"), QVariant(), false}, // case differs: exact
            {2, "Wu Qingyuan", QVariant(), QVariant(), false},              // another name of the record: exact
            {3, "Lee-Sedol", QVariant(), QVariant(), false},                // punctuation only: review
            {4, "Park Junghwan", QVariant(), QVariant(), false},            // variant names another: ambiguous
            {5, "Shin Jinseo", QVariant(), QVariant(), false},              // 5 and 6 share a match: merge
            {6, "SHIN JINSEO", QVariant(), QVariant(), false},
            {7, "Ke Jie", QVariant(), 17, false},                       // linked
            {8, QStringLiteral("柯洁"), QVariant(), QVariant(), false}, // exact to a linked id: merge
            {9, "Someone", QVariant(), 99, false},                      // missing-cache
            {10, "Nobody", QVariant(), QVariant(), false},              // unmatched
            {11, "Iyama Yuta", QVariant(), QVariant(), true},           // locked by hand
            {12, "Otake Hideo", QVariant(), QVariant(), false},         // no calendar date
            {13, "rin kaiho", QVariant(), QVariant(), false},           // record without key name
        };
        for (const QVariantList &p : players)
            c->run("INSERT INTO players (player_id, player_name, player_name_jp, ref_u_go, manual_lock) "
                   "VALUES (?, ?, CAST(? AS TEXT), CAST(? AS INTEGER), ?)",
                   p);
        // Player 4's own name matches record 14 and this variant matches record 15, which makes
        // the match ambiguous.
        c->run("INSERT INTO playernamesynonyms (player_id, name_variant) VALUES (4, 'Park Jeonghwan')");
        // The commit has to come before the sync works, because the sync is given connection
        // parameters and does not share this connection's transaction.
        c->commit();
        UGoPlayerSync(base.conn_params()).replace_cache(records(ARCHIVE), QString(64, 'a'));
    }
    UGoPlayerSync sync() const { return UGoPlayerSync(base.conn_params()); }
};

// Leaving out the fields means that the match proposes no change to the player.
MatchPreview preview(qint64 player, const QString &name, std::optional<qint64> id, std::optional<QString> ugo,
                     const QString &status, const QStringList &fields = {}) {
    return {player, name, id, ugo, status, fields};
}

// Statuses follow from the two name forms and from links. Player 3 is in review because
// "lee-sedol" and "lee sedol" differ strictly but agree once punctuation and spaces are dropped.
// Players 5 and 6 both reach record 16, and player 8 reaches record 17, which player 7 already
// links to, so those three become merge. Player 7 itself stays linked.
TEST_F(UGoSync, PreviewGivesEveryPlayerItsStatus) {
    QStringList warnings;
    const QList<MatchPreview> previews = sync().preview_matches(&warnings);
    // The field lists name what differs from the record. Player 1 lists player_name_jp because the
    // stored spelling uses another character, although applying keeps the stored one. Player 11 is
    // locked, yet the preview still says exact; the lock counts when matches are applied. Player
    // 13's record has no key name, so "u-go #19" stands in for display and no rename is proposed.
    const QList<MatchPreview> expected{
        preview(1, "cho chikun", 10, "Cho Chikun", "exact",
                {"player_name", "player_name_jp", "player_name_kr", "ref_goratings", "birth_date", "country_code",
                 "rank_history"}),
        preview(2, "Wu Qingyuan", 12, "Go Seigen", "exact", {"player_name", "death_date", "rank_history"}),
        preview(3, "Lee-Sedol", 13, "Lee Sedol", "review"),
        preview(4, "Park Junghwan", std::nullopt, std::nullopt, "ambiguous"),
        preview(5, "Shin Jinseo", 16, "Shin Jinseo", "merge"),
        preview(6, "SHIN JINSEO", 16, "Shin Jinseo", "merge", {"player_name"}),
        preview(7, "Ke Jie", 17, "Ke Jie", "linked", {"player_name_cn"}),
        preview(8, QStringLiteral("柯洁"), 17, "Ke Jie", "merge", {"player_name", "player_name_cn"}),
        preview(9, "Someone", 99, std::nullopt, "missing-cache"),
        preview(10, "Nobody", std::nullopt, std::nullopt, "unmatched"),
        preview(11, "Iyama Yuta", 11, "Iyama Yuta", "exact"),
        preview(12, "Otake Hideo", 18, "Otake Hideo", "exact"),
        preview(13, "rin kaiho", 19, "u-go #19", "exact"),
    };
    // Must be an ASSERT, since the loop below indexes previews by the positions of expected.
    ASSERT_EQ(previews.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Checked on its own first, so that a wrong status is reported in a short message before
        // the whole struct is compared.
        EXPECT_EQ(previews[i].status, expected[i].status) << "player " << expected[i].player_id;
        EXPECT_EQ(previews[i], expected[i]) << "player " << expected[i].player_id;
    }
    // The impossible birth date of record 18 costs that one field and a warning; the player still
    // matches as exact.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("u-go #18: date_of_birth ignored")) << warnings[0].toStdString();
}

TEST_F(UGoSync, ApplyWritesExactAndLinkedMatchesKeepingStoredValues) {
    QStringList warnings;
    // No previews are handed in here, and the matches still get applied. The five are players 1,
    // 2, 7, 12 and 13: four exact and one linked. Player 11 is exact but locked, so it is counted
    // apart. Review, ambiguous, merge, unmatched and missing-cache players appear in neither
    // count.
    const auto counts = sync().apply_exact_matches({}, &warnings);
    EXPECT_EQ(counts, (QMap<QString, qint64>{{"applied", 5}, {"locked", 1}}));
    // Player 1 gets goratings 1001, the smaller of its two ids, and JPN becomes JP. Its rank code
    // is 18 though the record also has a 9p, and player 2 gets 19 though its one dated rank is 8p;
    // in both cases this is the rank the record lists first. A death date makes player 2 deceased.
    // Players 9 and 11 are selected by their link and their lock, and their null source shows that
    // they were left alone.
    EXPECT_EQ(base.rows("SELECT player_id, player_name, player_name_jp, player_name_kr, ref_u_go, ref_goratings, "
                        "birth_date, birth_date_precision, death_date, country_code, sex, affiliation, wikidata_id, "
                        "current_rank_code, career_status, ugo_last_changed, source FROM players "
                        "WHERE ref_u_go IS NOT NULL OR manual_lock ORDER BY player_id"),
              (QStringList{
                  QStringLiteral("1|Cho Chikun|趙治勳|조치훈|10|1001|1956-06-20|day|null|JP|m|Nihon Ki-in|Q123|18|"
                                 "unknown|2024-01-02T03:04:05.000|u-go playerdb"),
                  "2|Go Seigen|null|null|12|null|null|null|2014-11-30|null|null|null|null|19|deceased|null|"
                  "u-go playerdb",
                  QStringLiteral("7|Ke Jie|null|null|17|null|null|null|null|null|null|null|null|null|unknown|null|"
                                 "u-go playerdb"),
                  "9|Someone|null|null|99|null|null|null|null|null|null|null|null|null|unknown|null|null",
                  "11|Iyama Yuta|null|null|null|null|null|null|null|null|null|null|null|null|unknown|null|null",
                  "12|Otake Hideo|null|null|18|null|null|null|null|null|null|null|null|null|unknown|null|u-go playerdb",
                  "13|rin kaiho|null|null|19|null|null|null|null|null|null|null|null|null|unknown|null|u-go playerdb",
              }));
    EXPECT_EQ(warnings, QStringList{"u-go #18: date_of_birth ignored (Not a calendar date: \"1942-02-30\")"});
    // A name takes valid_from from its group, so three variants of player 1 share 1968. A name
    // without languages is stored as UN, and an empty language code becomes "und" in the language
    // table. Names marked incorrect are kept with their flag, not dropped. Player 2's old primary
    // name has EN even though the record gives it no language.
    EXPECT_EQ(base.rows("SELECT s.player_id, s.name_variant, s.language_code, s.source, s.ref_u_go_name, "
                        "s.is_incorrect, s.order_reversed, s.valid_from, "
                        "(SELECT string_agg(l.language_code || '=' || l.is_preferred, ',' ORDER BY l.language_code) "
                        "FROM player_name_languages l WHERE l.synonym_id = s.synonym_id) "
                        "FROM playernamesynonyms s WHERE s.player_id IN (1, 2) ORDER BY s.player_id, s.name_variant"),
              (QStringList{
                  "1|Cho Chi-hun|UN|u-go playerdb|103|true|false|null|null",
                  "1|Cho Chikun|EN|u-go playerdb|100|false|false|1968|en=true",
                  QStringLiteral("1|趙治勲|JA|u-go playerdb|101|false|false|1968|ja=true,und=false"),
                  QStringLiteral("1|조치훈|KO|u-go playerdb|102|false|true|1968|ko=true"),
                  "2|Go Seigen|UN|u-go playerdb|120|false|false|null|null",
                  // the stored primary name was added before the record's own names updated it
                  "2|Wu Qingyuan|EN|u-go playerdb|121|false|false|null|null",
              }));
    // Each applied player gets one primary u-go reference. Of player 1's two goratings ids, 1001
    // is primary, the same id that went into ref_goratings.
    EXPECT_EQ(
        base.rows("SELECT player_id, source, external_id, is_primary, source_url FROM player_external_refs "
                  "ORDER BY player_id, source, external_id"),
        (QStringList{"1|goratings|1001|true|https://www.goratings.org/en/players/1001.html",
                     "1|goratings|1002|false|https://www.goratings.org/en/players/1002.html",
                     "1|u-go|10|true|https://u-go.net/playerdb/10/", "2|u-go|12|true|https://u-go.net/playerdb/12/",
                     "7|u-go|17|true|https://u-go.net/playerdb/17/", "12|u-go|18|true|https://u-go.net/playerdb/18/",
                     "13|u-go|19|true|https://u-go.net/playerdb/19/"}));
    // Dan grades map to 10 plus the number, so 8p is 18 and 7p is 17. The precision follows the
    // form of the date: "1985" is a year, "1981-02" a month, and a blank date gives null with
    // "unknown" while the row is kept. Rank 3 has no row because its text is not a known rank.
    EXPECT_EQ(base.rows("SELECT player_id, year, rank_code, valid_from, date_precision, ref_u_go_rank FROM "
                        "playerrankings ORDER BY player_id, ref_u_go_rank"),
              (QStringList{"1|1985|18|1985|year|1", "1|1981|19|1981-02|month|2", "1|null|17|null|unknown|4",
                           "2|null|19|null|unknown|5", "2|1990|18|1990|year|6"}));

    // Applied again: the exact ones are linked now and written again without new rows.
    const QStringList rankings = base.rows("SELECT * FROM playerrankings ORDER BY ranking_id");
    const QStringList synonyms = base.rows("SELECT synonym_id, player_id, name_variant FROM playernamesynonyms");
    // The same counts are right on the second run: players 1, 2, 12 and 13 have moved from exact
    // to linked, which is applied as well, and player 11 is still locked.
    EXPECT_EQ(sync().apply_exact_matches(), (QMap<QString, qint64>{{"applied", 5}, {"locked", 1}}));
    EXPECT_EQ(base.rows("SELECT * FROM playerrankings ORDER BY ranking_id"), rankings);
    EXPECT_EQ(base.rows("SELECT synonym_id, player_id, name_variant FROM playernamesynonyms"), synonyms);
    EXPECT_EQ(sync().preview_matches()[0].status, "linked");
}

TEST_F(UGoSync, ApplyIsAllOrNothing) {
    QList<MatchPreview> previews = sync().preview_matches();
    // Appended last, so the valid matches come before it in the list. The zero counts below then
    // show that work done for them does not survive the error.
    previews.append(preview(10, "Nobody", 55, "Gone", "exact")); // no longer in the cache
    EXPECT_THROW(sync().apply_exact_matches(previews), eklo::core::KeyError);
    EXPECT_EQ(base.rows("SELECT count(*) FROM players WHERE source IS NOT NULL"), QStringList{"0"});
    EXPECT_EQ(base.count("player_external_refs"), 0);
    EXPECT_EQ(base.count("playerrankings"), 0);
}

TEST_F(UGoSync, ApplyWaitsForAPlayerRowThatAnotherConnectionHolds) {
    auto holder = base.connect();
    // The backend pid identifies this session, so the wait below reacts to a session blocked by
    // this lock and not by some other one.
    const QVariant holder_pid = holder->run("SELECT pg_backend_pid()").rows[0][0];
    holder->run("SELECT player_id FROM players WHERE player_id = 1 FOR UPDATE");
    // Written by the apply thread and captured by reference, so it may be read only after the
    // join.
    QMap<QString, qint64> counts;
    std::thread apply([&] { counts = sync().apply_exact_matches(); });
    // The apply blocks on the held row (seen from a third connection) and has written nothing yet.
    while (base.rows("SELECT count(*) FROM pg_stat_activity WHERE CAST(? AS INTEGER) = ANY(pg_blocking_pids(pid))",
                     {holder_pid}) != QStringList{"1"})
        std::this_thread::yield();
    EXPECT_EQ(base.rows("SELECT count(*) FROM players WHERE source IS NOT NULL"), QStringList{"0"});
    // Ends the transaction and frees the row. It has to come before the join, because the apply
    // cannot finish while the lock is held and the test would hang.
    holder->rollback();
    apply.join();
    EXPECT_EQ(counts.value("applied"), 5);
    EXPECT_EQ(base.rows("SELECT player_name FROM players WHERE player_id = 1"), QStringList{"Cho Chikun"});
}

TEST_F(UGoSync, CacheIsReplacedWholeAndKeepsItsRowsOnFailure) {
    // The string id "11" is stored as the number 11, a missing last_changed becomes null, and
    // record 19 gets its placeholder as key name. No archive date was passed in SetUp, hence the
    // nulls.
    EXPECT_EQ(
        base.rows("SELECT ref_u_go, key_name, source_last_changed, archive_date FROM ugo_players_cache "
                  "WHERE ref_u_go IN (10, 11, 19) ORDER BY ref_u_go"),
        (QStringList{"10|Cho Chikun|2024-01-02T03:04:05|null", "11|Iyama Yuta|null|null", "19|u-go #19|null|null"}));
    const QList<QJsonObject> cached = sync().load_cache();
    ASSERT_EQ(cached.size(), 10);
    // The cache returns the whole JSON record, nested names and ranks included, not just the
    // columns queried above.
    EXPECT_EQ(cached[0], records(ARCHIVE)[0]);

    // One record replaces all ten, so rows absent from the new archive disappear. An empty
    // last_changed is stored as null, like a missing one.
    EXPECT_EQ(sync().replace_cache(records(R"([{"id": 5, "key_name": "Only", "last_changed": ""}])"), QString(64, 'b'),
                                   QDate(2024, 6, 1)),
              1);
    EXPECT_EQ(base.rows("SELECT ref_u_go, key_name, source_last_changed, archive_sha256 = repeat('b', 64), "
                        "archive_date FROM ugo_players_cache"),
              QStringList{"5|Only|null|true|2024-06-01"});
    // An id that is missing, not numeric or fractional is refused. In the first case a valid
    // record 6 comes before the bad one, and the check after the loop shows that it was not kept
    // and that row 5 was not deleted.
    for (const char *bad : {R"([{"id": 6}, {"key_name": "No id"}])", R"([{"id": "six"}])", R"([{"id": 6.5}])"})
        EXPECT_THROW(sync().replace_cache(records(bad), QString(64, 'c')), eklo::core::ValueError) << bad;
    EXPECT_EQ(base.rows("SELECT ref_u_go FROM ugo_players_cache"), QStringList{"5"});

    // 1,201 records: three batches.
    QList<QJsonObject> many;
    // An id alone is enough for a record to be cached.
    for (int id = 1; id <= 1201; ++id) many.append(QJsonObject{{"id", id}});
    EXPECT_EQ(sync().replace_cache(many, QString(64, 'd')), 1201);
    EXPECT_EQ(base.count("ugo_players_cache"), 1201);
}

TEST(UGoArchiveDownload, SavesTheBodyOrNothing) {
    eklo::testing::HttpTestServer server;
    std::string user_agent;
    server.server().Get("/media/playerdb/archive/playerdb-latest.json.gz",
                        [&](const httplib::Request &request, httplib::Response &response) {
                            // Copied out of the handler because the request belongs to the server;
                            // the test reads it once the download has returned.
                            user_agent = request.get_header_value("User-Agent");
                            response.set_content("archive bytes", "application/gzip");
                        });
    UGoAddresses addresses;
    // Drops the trailing slash, since the archive path starts with one of its own.
    addresses.ugo_site = server.url("/").chopped(1);
    // The empty connection settings are enough, because a download opens no database connection.
    const UGoPlayerSync sync(QVariantMap{}, addresses);
    QTemporaryDir dir;
    const QString target = dir.filePath("nested/folder/eklo-playerdb-latest.json.gz");
    // An empty address selects the default archive path below ugo_site, the one handled above. The
    // folders nested/folder do not exist yet, so the download has to create them.
    EXPECT_EQ(sync.download_archive(target, {}, 5), target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "archive bytes");
    EXPECT_EQ(user_agent, "Eklo-Games/1.0");

    const QString missing = dir.filePath("missing.json.gz");
    // No handler is registered for this path, so the server answers with an error status. That has
    // to throw and leave no file behind that could be taken for an archive.
    EXPECT_ANY_THROW(sync.download_archive(missing, server.url("/no/such/archive"), 5));
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
