// A games base written by the first rules (records without passes, continuations mirrored when the
// stones were symmetric whatever their colours, no version table) is upgraded once when an importer
// connects: its games are found again on re-import, and the fuseki tree counts each game once.
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/game_normalizer.h"
#include "eklo_games_db/core/games_base_upgrade.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/utils/game_record_converter.h"

#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;

namespace {

QString sgf_of(const QStringList &points) {
    QString out = QStringLiteral("(;GM[1]FF[4]SZ[19]PB[Black Player]PW[White Player]RE[B+R]");
    for (qsizetype i = 0; i < points.size(); ++i)
        out += QStringLiteral(";%1[%2]").arg(i % 2 ? QStringLiteral("W") : QStringLiteral("B"), points[i]);
    return out + u')';
}

// Moves away from the edges and from the anti-diagonal's symmetry, after the given opening.
QStringList game_points(QStringList opening) {
    const char *more[] = {"qf", "nc", "jd", "jp", "cj", "qm", "fq", "nq", "oc", "kc", "qh", "mp",
                          "ch", "ek", "lq", "hc", "jj", "gg", "ll", "mm", "hh", "fm", "mf", "kk"};
    for (const char *p : more) {
        if (opening.size() >= 26) break;
        if (!opening.contains(QLatin1String(p))) opening << QLatin1String(p);
    }
    return opening;
}

// One game as the first rules stored it and as the current rules store it.
struct StoredGame {
    QString sgf;
    QString first_record;
    int first_symmetry = 0;
    QString record;
    int symmetry = 0;
};

class GamesBaseUpgrade : public ::testing::Test {
protected:
    TestGamesBase base;
    QTemporaryDir archive;
    const GameNormalizer normalizer;
    // Game 1 mirrored by the first rules, game 2 with a pass they left out, games 3-12 GNU Go's;
    // games 13 and 14 open as game 1 does, 13 mirrored by the first rules a move later, 14 not.
    QList<StoredGame> games;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        auto c = base.connect();
        c->run("INSERT INTO players (Player_Name) VALUES ('Black Player'), ('White Player')");
        c->commit();

        // The first three stones mirror each other in the anti-diagonal in place but not in colour:
        // the first rules mirrored the fourth move on (G444GGGD was stored as G444GG74, code 47).
        StoredGame mirrored = by_both_rules(sgf_of(game_points({"pd", "dd", "pp", "pm"})));
        ASSERT_TRUE(mirrored.record.startsWith("G444GGGD")) << mirrored.record.toStdString();
        mirrored.first_record = normalizer.apply_partial_transform(mirrored.record, 3, GameNormalizer::FLIP_D2);
        mirrored.first_symmetry = GameNormalizer::encode_complex_symmetry(3, GameNormalizer::FLIP_D2);
        ASSERT_TRUE(mirrored.first_record.startsWith("G444GG74"));
        games << mirrored;

        // A pass mid-game: the first rules left it out of the record, and so does the upgrade.
        QStringList with_pass = game_points({"pd", "dp", "pq", "dd", "fc", "", "cf"});
        StoredGame pass;
        pass.sgf = sgf_of(with_pass);
        with_pass.removeAll(QString());
        QString passless;
        for (const QString &p : with_pass) {
            passless += QChar(RECORD_DIGITS[p[0].unicode() - u'a']);
            passless += QChar(RECORD_DIGITS[p[1].unicode() - u'a']);
        }
        std::tie(pass.first_record, pass.first_symmetry) = normalizer.normalize_with_symmetry_detection(passless);
        pass.record = pass.first_record;
        pass.symmetry = pass.first_symmetry;
        games << pass;

        // GNU Go's games, the same under both rules.
        const QDir folder(EKLO_GNUGO_GAMES_DIR);
        for (const QString &name : folder.entryList({"*.sgf"}, QDir::Files, QDir::Name))
            games << by_both_rules(eklo::shared::read_sgf_file(folder.filePath(name))
                                       .replace("PW[GNU Go 3.8 level 1]", "PW[White Player]")
                                       .replace("PB[GNU Go 3.8 level 1]", "PB[Black Player]"));
        ASSERT_EQ(games.size(), 12);

        // After game 1's first three stones another stone on the anti-diagonal, and the first rules
        // mirrored the fifth move on. With a third game that opens so, the three part at their
        // fourth moves in a tree.
        StoredGame later = by_both_rules(sgf_of(game_points({"pd", "dd", "pp", "dp", "qf"})));
        ASSERT_TRUE(later.record.startsWith("G444GG")) << later.record.toStdString();
        later.first_record = normalizer.apply_partial_transform(later.record, 4, GameNormalizer::FLIP_D2);
        later.first_symmetry = GameNormalizer::encode_complex_symmetry(4, GameNormalizer::FLIP_D2);
        ASSERT_NE(later.first_record, later.record);
        games << later << by_both_rules(sgf_of(game_points({"pd", "dd", "pp", "cc"})));
    }

    // A game the current rules store as the first ones did.
    StoredGame by_both_rules(const QString &sgf) const {
        StoredGame g;
        g.sgf = sgf;
        std::tie(g.record,
                 g.symmetry) = normalizer.normalize_with_symmetry_detection(SgfGameParsing::extract_moves(sgf));
        g.first_record = g.record;
        g.first_symmetry = g.symmetry;
        return g;
    }

    // The first `n` games stored in ids 1-n by the first rules, or by the current ones, with the main
    // tree built from those records.
    void store_games(bool by_first_rules, qsizetype n = 12) {
        auto c = base.connect();
        for (const StoredGame &g : games.mid(0, n)) {
            const QString &record = by_first_rules ? g.first_record : g.record;
            c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record, Symmetry) "
                   "VALUES (1, 2, ?, 'B+R', ?, ?)",
                   {record.size() / 2, record, by_first_rules ? g.first_symmetry : g.symmetry});
        }
        c->commit();
        build_tree(QString());
    }

    // The tree of a base or sub-base made anew from its games table, as the fuseki viewer does.
    void build_tree(const QString &prefix) {
        recreate_fuseki_tree(base.conn_params(), prefix);
        auto c = base.connect();
        FusekiTreeBuilderV2 builder(base.conn_params(), nullptr, prefix);
        for (const QString &row :
             base.rows(QStringLiteral("SELECT Game_ID, Game_Record FROM %1gogames g WHERE EXISTS (SELECT 1 FROM "
                                      "gogames m WHERE m.Game_ID = g.Game_ID) ORDER BY Game_ID")
                           .arg(prefix)))
            builder.add_game_to_fuseki(row.section(u'|', 0, 0).toLongLong(), row.section(u'|', 1), std::nullopt,
                                       c.get());
        c->commit();
    }

    // A sub-base holding copies of the main base's games `ids`, the whole row as it stands there.
    void copy_into_sub_base(const QString &prefix, const QString &ids) {
        auto c = base.connect();
        c->run(QStringLiteral("CREATE TABLE %1gogames (LIKE gogames INCLUDING ALL)").arg(prefix));
        c->run(QStringLiteral("INSERT INTO %1gogames SELECT * FROM gogames WHERE Game_ID IN (%2)").arg(prefix, ids));
        c->commit();
    }

    // Connects an importer, which upgrades the base: the version table's row after it, "" when the
    // importer could not connect.
    QString version_after_connecting() {
        PostgreSQLGamesImporter importer(base.conn_params(), false);
        importer.handicap_archive_root = archive.path();
        if (!importer.connected()) return {};
        return base.rows("SELECT version, legacy_last_game_id FROM games_base_version").value(0);
    }

    void run(const QString &sql) {
        auto c = base.connect();
        c->run(sql);
        c->commit();
    }

    // Games of a table whose record (or symmetry code) the current rules do not give.
    QStringList not_by_current_rules(const QString &prefix, bool with_symmetry = true) {
        QStringList out;
        for (const QString &row : base.rows(QStringLiteral("SELECT Game_ID, Game_Record, %1 FROM %2gogames ORDER BY 1")
                                                .arg(with_symmetry ? "Symmetry" : "NULL", prefix))) {
            const StoredGame &g = games.value(row.section(u'|', 0, 0).toLongLong() - 1);
            if (row.section(u'|', 1, 1) != g.record || (with_symmetry && row.section(u'|', 2).toInt() != g.symmetry))
                out << row.section(u'|', 0, 0);
        }
        return out;
    }

    // Games of a sub-base whose record or symmetry code differ from the main base's.
    QStringList differing_from_main(const QString &prefix, bool with_symmetry = true) {
        return base.rows(QStringLiteral("SELECT s.Game_ID FROM %1gogames s JOIN gogames m USING (Game_ID) WHERE "
                                        "s.Game_Record <> m.Game_Record%2 ORDER BY 1")
                             .arg(prefix, with_symmetry ? QStringLiteral(" OR s.Symmetry <> m.Symmetry") : QString()));
    }

    // Each game of a tree with the moves from the root to its node, "id|moves".
    QStringList fuseki_paths(const QString &prefix) {
        return base.rows(
            QStringLiteral("WITH RECURSIVE up(game_id, node, path) AS (SELECT game_id, fuseki_id, ''::text FROM "
                           "%1fusekiingames UNION ALL SELECT up.game_id, f.parent_id, f.move_coord || up.path FROM up "
                           "JOIN %1fuseki f ON f.move_id = up.node WHERE up.node <> 0) "
                           "SELECT game_id, path FROM up WHERE node = 0 ORDER BY game_id")
                .arg(prefix));
    }

    // Games of a tree whose path from the root does not begin their records by the current rules.
    QStringList off_their_records(const QString &prefix) {
        QStringList out;
        for (const QString &row : fuseki_paths(prefix)) {
            const qint64 id = row.section(u'|', 0, 0).toLongLong();
            if (!games.value(id - 1).record.startsWith(row.section(u'|', 1))) out << row;
        }
        return out;
    }
};

TEST_F(GamesBaseUpgrade, GamesStoredByTheFirstRulesAreFoundAgainAndCountedOnce) {
    run("DROP TABLE games_base_version");
    store_games(true);

    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    ASSERT_TRUE(importer.connected());
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"3|12"});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID = 1"), QStringList{games[0].record});
    QStringList gnugo_records;
    for (qsizetype i = 2; i < 12; ++i) gnugo_records << games[i].record;
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID > 2 ORDER BY Game_ID"), gnugo_records)
        << "records the rules agree on are kept";

    for (const StoredGame &g : games.mid(0, 12))
        EXPECT_FALSE(importer.import_game(g.sgf).game_id) << "stored a second time: " << g.sgf.left(80).toStdString();
    EXPECT_EQ(base.count("gogames"), 12);
    EXPECT_EQ(base.rows("SELECT sum(n_games) FROM fuseki WHERE parent_id = 0"), QStringList{"12"});
    EXPECT_EQ(base.count("fusekiingames"), 12);

    // Games stored from now on keep their passes: the pass-free form is no longer looked up for them.
    QStringList other_pass = game_points({"pd", "dp", "pq", "dd", "qk", "", "cf"});
    ASSERT_TRUE(importer.import_game(sgf_of(other_pass)).game_id);
    other_pass.removeAll(QString());
    EXPECT_TRUE(importer.import_game(sgf_of(other_pass)).game_id) << "another game";
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"3|12"});
}

// Sub-bases hold copies of the main base's records in tables of their own, with trees of their own:
// they are upgraded with it, so a sub-base's game stands under the main base's record again and
// its tree follows the games' records as they now stand.
TEST_F(GamesBaseUpgrade, SubBasesWrittenByTheFirstRulesAreUpgradedWithTheBase) {
    run("DROP TABLE games_base_version");
    store_games(true, 14);
    copy_into_sub_base("pro_", "1, 2, 3, 4, 5, 6, 13, 14");
    build_tree("pro_");
    // A game since deleted from the main base stays in the sub-base's table, outside its tree.
    run("INSERT INTO pro_gogames SELECT * FROM gogames WHERE Game_ID = 7");
    // A sub-base without a tree, its games table without symmetry codes.
    run("CREATE TABLE lite_gogames AS SELECT Game_ID, Game_Record, Result FROM gogames WHERE Game_ID IN (1, 2, 8, 13, "
        "14)");
    run("DELETE FROM gogames WHERE Game_ID = 7");
    ASSERT_EQ(not_by_current_rules("pro_"), (QStringList{"1", "13"}));
    ASSERT_EQ(off_their_records("pro_").size(), 1);
    ASSERT_EQ(not_by_current_rules("lite_", false), (QStringList{"1", "13"}));

    ASSERT_EQ(version_after_connecting(), "3|14");
    EXPECT_EQ(differing_from_main("pro_"), QStringList{});
    EXPECT_EQ(not_by_current_rules("pro_"), QStringList{});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM pro_gogames WHERE Game_ID = 7"), QStringList{games[6].record});
    EXPECT_EQ(differing_from_main("lite_", false), QStringList{}) << "the main base's record tells the mirroring";
    EXPECT_EQ(base.rows("SELECT to_regclass('lite_fuseki')"), QStringList{"null"}) << "no tree made";

    // The sub-base's tree counts each of its games once, along the record it holds now.
    EXPECT_EQ(off_their_records("pro_"), QStringList{});
    EXPECT_EQ(fuseki_paths("pro_").size(), 8);
    EXPECT_EQ(base.rows("SELECT sum(n_games) FROM pro_fuseki WHERE parent_id = 0"), QStringList{"8"});
    // The game with a pass is found in the sub-base under its pass-free form, as in the main base.
    const auto passless = record_without_passes(SgfGameParsing::extract_moves(games[1].sgf));
    ASSERT_TRUE(passless);
    EXPECT_EQ(base.rows("SELECT Game_ID FROM pro_gogames WHERE Game_Record = ?", {*passless}), QStringList{"2"});
}

// A base whose main records an earlier upgrade made anew, its sub-bases left as the first rules wrote
// them: only the sub-bases are upgraded, and a sub-base already by the current rules is left as it is.
TEST_F(GamesBaseUpgrade, SubBasesLeftByAnEarlierUpgradeAreUpgraded) {
    run("UPDATE games_base_version SET version = 2, legacy_last_game_id = 14");
    store_games(false, 14);
    copy_into_sub_base("pro_", "1, 2, 3, 4, 13, 14");
    for (const qsizetype id : {1, 13})
        run(QStringLiteral("UPDATE pro_gogames SET Game_Record = '%1', Symmetry = %2 WHERE Game_ID = %3")
                .arg(games[id - 1].first_record)
                .arg(games[id - 1].first_symmetry)
                .arg(id));
    build_tree("pro_");
    ASSERT_EQ(off_their_records("pro_").size(), 1);
    copy_into_sub_base("now_", "1, 2, 5, 13");
    build_tree("now_");
    run("UPDATE now_fuseki SET ishuman = true"); // gone if the tree were built again
    const QStringList now_games = base.rows("SELECT * FROM now_gogames ORDER BY Game_ID");
    const QStringList now_tree = base.rows("SELECT * FROM now_fuseki ORDER BY move_id");

    ASSERT_EQ(version_after_connecting(), "3|14");
    EXPECT_EQ(differing_from_main("pro_"), QStringList{});
    EXPECT_EQ(off_their_records("pro_"), QStringList{});
    EXPECT_EQ(base.rows("SELECT sum(n_games) FROM pro_fuseki WHERE parent_id = 0"), QStringList{"6"});
    EXPECT_EQ(base.rows("SELECT * FROM now_gogames ORDER BY Game_ID"), now_games);
    EXPECT_EQ(base.rows("SELECT * FROM now_fuseki ORDER BY move_id"), now_tree);
}

// The base and its sub-bases are upgraded in one transaction: a sub-base that cannot be written
// leaves the main base as the first rules made it too, and the importer unconnected.
TEST_F(GamesBaseUpgrade, ASubBaseThatCannotBeUpgradedLeavesTheBaseAsItWas) {
    run("DROP TABLE games_base_version");
    store_games(true);
    copy_into_sub_base("pro_", "1, 2");
    run("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
    run("CREATE TRIGGER refuse_update BEFORE UPDATE ON pro_gogames FOR EACH ROW EXECUTE FUNCTION refuse()");

    EXPECT_EQ(version_after_connecting(), "");
    EXPECT_EQ(base.rows("SELECT to_regclass('games_base_version')"), QStringList{"null"});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID = 1"), QStringList{games[0].first_record});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM pro_gogames WHERE Game_ID = 1"), QStringList{games[0].first_record});
}

// The upgrade goes through a table a page of games at a time and tells its progress: every game of
// a base of more games than a page is read and made anew, the last one mirrored by the first rules.
TEST_F(GamesBaseUpgrade, ALargeBaseIsUpgradedPageByPageWithItsProgress) {
    run("DROP TABLE games_base_version");
    run("DROP TABLE fuseki CASCADE"); // a base without a tree: the pages of the records alone
    run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record, Symmetry) "
        "SELECT 1, 2, " +
        QString::number(games[2].record.size() / 2) + ", 'B+R', '" + games[2].record + "', " +
        QString::number(games[2].symmetry) + " FROM generate_series(1, 5200)");
    run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record, Symmetry) VALUES "
        "(1, 2, 26, 'B+R', '" +
        games[0].first_record + "', " + QString::number(games[0].first_symmetry) + ")");
    auto c = base.connect();
    QStringList heard;
    const GamesBaseState state = upgrade_games_base(
        *c, base.conn_params(), [&](const QString &stage, qint64 done, qint64 total) {
            heard << QStringLiteral("%1 %2/%3").arg(stage).arg(done).arg(total);
        });
    c->commit();
    EXPECT_EQ(state.legacy_last_game_id, 5201);
    EXPECT_EQ(heard, (QStringList{"gogames 0/5201", "gogames 5000/5201", "gogames 5201/5201"}));
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID = 5201"), QStringList{games[0].record});
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames WHERE Game_Record = '" + games[2].record + "'"),
              QStringList{"5200"});
}

// A base made by create_games_base is at the current version and never upgraded.
TEST_F(GamesBaseUpgrade, ANewBaseIsAtTheCurrentVersion) {
    ASSERT_TRUE(base.ok());
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"3|null"});
    auto c = base.connect();
    const GamesBaseState state = upgrade_games_base(*c, base.conn_params());
    EXPECT_EQ(state.version, GAMES_BASE_VERSION);
    EXPECT_FALSE(state.legacy_last_game_id);
}

} // namespace
