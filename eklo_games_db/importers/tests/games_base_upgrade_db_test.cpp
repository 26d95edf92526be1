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

class GamesBaseUpgrade : public ::testing::Test {
protected:
    TestGamesBase base;
    QTemporaryDir archive;
    const GameNormalizer normalizer;

    qint64 store_as_first_rules_did(qint64 black, qint64 white, const QString &record, int symmetry) {
        auto c = base.connect();
        const qint64 id = c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, "
                                 "Game_Record, Symmetry) VALUES (?, ?, ?, 'B+R', ?, ?) RETURNING Game_ID",
                                 {black, white, record.size() / 2, record, symmetry})
                              .rows.value(0)
                              .value(0)
                              .toLongLong();
        c->commit();
        return id;
    }
};

TEST_F(GamesBaseUpgrade, GamesStoredByTheFirstRulesAreFoundAgainAndCountedOnce) {
    ASSERT_TRUE(base.ok());
    {
        auto c = base.connect();
        c->run("DROP TABLE games_base_version");
        c->run("INSERT INTO players (Player_Name) VALUES ('Black Player'), ('White Player')");
        c->commit();
    }
    // The first three stones mirror each other in the anti-diagonal in place but not in colour: the
    // first rules mirrored the fourth move on (G444GGGD was stored as G444GG74, code 47).
    const QString mirrored_sgf = sgf_of(game_points({"pd", "dd", "pp", "pm"}));
    const QString mirrored = normalizer.normalize_with_symmetry_detection(SgfGameParsing::extract_moves(mirrored_sgf))
                                 .first;
    ASSERT_TRUE(mirrored.startsWith("G444GGGD")) << mirrored.toStdString();
    const QString mirrored_old = normalizer.apply_partial_transform(mirrored, 3, GameNormalizer::FLIP_D2);
    ASSERT_TRUE(mirrored_old.startsWith("G444GG74"));
    // A pass mid-game: the first rules left it out of the record.
    QStringList with_pass = game_points({"pd", "dp", "pq", "dd", "fc", "", "cf"});
    const QString pass_sgf = sgf_of(with_pass);
    with_pass.removeAll(QString());
    QString passless;
    for (const QString &p : with_pass) {
        passless += QChar(RECORD_DIGITS[p[0].unicode() - u'a']);
        passless += QChar(RECORD_DIGITS[p[1].unicode() - u'a']);
    }
    const auto [pass_old, pass_symmetry] = normalizer.normalize_with_symmetry_detection(passless);
    // GNU Go's games, the same under both rules.
    const QDir folder(EKLO_GNUGO_GAMES_DIR);
    QStringList gnugo;
    for (const QString &name : folder.entryList({"*.sgf"}, QDir::Files, QDir::Name))
        gnugo << eklo::shared::read_sgf_file(folder.filePath(name))
                     .replace("PW[GNU Go 3.8 level 1]", "PW[White Player]")
                     .replace("PB[GNU Go 3.8 level 1]", "PB[Black Player]");
    ASSERT_EQ(gnugo.size(), 10);

    store_as_first_rules_did(1, 2, mirrored_old, GameNormalizer::encode_complex_symmetry(3, GameNormalizer::FLIP_D2));
    store_as_first_rules_did(1, 2, pass_old, pass_symmetry);
    QStringList gnugo_records;
    for (const QString &g : gnugo) {
        const auto [record, symmetry] = normalizer.normalize_with_symmetry_detection(SgfGameParsing::extract_moves(g));
        store_as_first_rules_did(1, 2, record, symmetry);
        gnugo_records << record;
    }
    // The tree the first rules built from those records.
    {
        auto c = base.connect();
        FusekiTreeBuilderV2 builder(base.conn_params());
        for (const QString &row : base.rows("SELECT Game_ID, Game_Record FROM gogames ORDER BY Game_ID"))
            builder.add_game_to_fuseki(row.section(u'|', 0, 0).toLongLong(), row.section(u'|', 1), std::nullopt,
                                       c.get());
        c->commit();
    }

    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    ASSERT_TRUE(importer.connected());
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"2|12"});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID = 1"), QStringList{mirrored});
    EXPECT_EQ(base.rows("SELECT Game_Record FROM gogames WHERE Game_ID > 2 ORDER BY Game_ID"), gnugo_records)
        << "records the rules agree on are kept";

    for (const QString &text : QStringList{mirrored_sgf, pass_sgf} + gnugo)
        EXPECT_FALSE(importer.import_game(text).game_id) << "stored a second time: " << text.left(80).toStdString();
    EXPECT_EQ(base.count("gogames"), 12);
    EXPECT_EQ(base.rows("SELECT sum(n_games) FROM fuseki WHERE parent_id = 0"), QStringList{"12"});
    EXPECT_EQ(base.count("fusekiingames"), 12);

    // Games stored from now on keep their passes: the pass-free form is no longer looked up for them.
    QStringList other_pass = game_points({"pd", "dp", "pq", "dd", "qk", "", "cf"});
    ASSERT_TRUE(importer.import_game(sgf_of(other_pass)).game_id);
    other_pass.removeAll(QString());
    EXPECT_TRUE(importer.import_game(sgf_of(other_pass)).game_id) << "another game";
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"2|12"});
}

// A base made by create_games_base is at the current version and never upgraded.
TEST_F(GamesBaseUpgrade, ANewBaseIsAtTheCurrentVersion) {
    ASSERT_TRUE(base.ok());
    EXPECT_EQ(base.rows("SELECT version, legacy_last_game_id FROM games_base_version"), QStringList{"2|null"});
    auto c = base.connect();
    const GamesBaseState state = upgrade_games_base(*c, base.conn_params());
    EXPECT_EQ(state.version, GAMES_BASE_VERSION);
    EXPECT_FALSE(state.legacy_last_game_id);
}

} // namespace
