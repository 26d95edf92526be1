// The tree the rebuild writes from a page of games is row for row the tree the builder makes
// adding the same games one by one: shared openings, transpositions, passes, lengthened fuseki.
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/fuseki_tree_rebuild.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include "eklo_book/db/transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;

namespace {

const QString DIGITS = QStringLiteral("123456789ABCDEFGHIJ");

// Games that share one of a few openings to a random depth and go on on distinct points; some
// swap two of their side's first moves (the same position by another order), some pass, some are
// a copy of an earlier game or a prefix of it, some too short for the tree.
std::vector<FusekiTreeRebuild::Game> mixed_games(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 18), percent(0, 99);
    const auto fresh = [&](QString r, int moves) {
        while (r.size() < 2 * moves) {
            const QString move = QString(DIGITS[coord(rng)]) + DIGITS[coord(rng)];
            bool used = false;
            for (qsizetype j = 0; j < r.size() && !used; j += 2) used = r.mid(j, 2) == move;
            if (!used) r += move;
        }
        return r;
    };
    QStringList openings;
    for (int k = 0; k < 4; ++k) openings << fresh({}, 40);
    std::vector<FusekiTreeRebuild::Game> games;
    for (int i = 0; i < count; ++i) {
        QString record;
        const int kind = percent(rng);
        if (kind < 10 && !games.empty()) {
            const QString &earlier = games[static_cast<size_t>(rng() % games.size())].record;
            record = kind < 5 ? earlier : earlier.left(2 * (20 + static_cast<int>(rng() % 10)));
        } else {
            const int shared = std::uniform_int_distribution<int>(0, 30)(rng);
            record = fresh(openings[static_cast<int>(rng() % 4)].left(2 * shared), kind < 13 ? 15 : 30 + shared % 12);
            if (percent(rng) < 25 && record.size() >= 12) {
                const QString first = record.mid(0, 2);
                record.replace(0, 2, record.mid(4, 2));
                record.replace(4, 2, first);
            }
            if (percent(rng) < 8) record.insert(2 * std::uniform_int_distribution<int>(1, 15)(rng), u"00");
        }
        const std::optional<QString> result = percent(rng) < 10   ? std::nullopt
                                              : percent(rng) < 50 ? std::optional<QString>(QStringLiteral("B+R"))
                                                                  : std::optional<QString>(QStringLiteral("W+3.5"));
        games.push_back({0, record, result});
    }
    return games;
}

class FusekiTreeRebuildTest : public ::testing::Test {
protected:
    TestGamesBase base;

    void SetUp() override { ASSERT_TRUE(base.ok()); }

    std::vector<FusekiTreeRebuild::Game> store(std::vector<FusekiTreeRebuild::Game> games) const {
        auto c = base.connect();
        c->run("INSERT INTO players (Player_Name) VALUES ('Black'), ('White')");
        for (auto &g : games) {
            g.game_id = c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, "
                               "Game_Record) VALUES (1, 2, ?, ?, ?) RETURNING Game_ID",
                               {g.record.size() / 2,
                                g.result ? QVariant(*g.result) : QVariant(QMetaType::fromType<QString>()), g.record})
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
        }
        c->commit();
        return games;
    }

    // Every row of the tree's tables, the games' flags and where each sequence goes on.
    QStringList tree_rows() const {
        QStringList out;
        out << base.rows("SELECT move_id, parent_id, first_child_id, next_sibling_id, move_coord, position_hash, "
                         "n_games, n_win, ishuman, isai FROM fuseki ORDER BY move_id");
        out << base.rows("SELECT id, fuseki_id, game_id FROM fusekiingames ORDER BY id");
        out << base.rows("SELECT transposition_id, fuseki_id, alt_path_id FROM fusekitranspositions ORDER BY "
                         "transposition_id");
        out << base.rows("SELECT game_id, pattern_flags FROM gogames ORDER BY game_id");
        out << base.rows("SELECT nextval(pg_get_serial_sequence('fuseki', 'move_id')), "
                         "nextval(pg_get_serial_sequence('fusekiingames', 'id')), "
                         "nextval(pg_get_serial_sequence('fusekitranspositions', 'transposition_id'))");
        return out;
    }
};

TEST_F(FusekiTreeRebuildTest, WritesTheTreeTheBuilderMakesGameByGame) {
    const auto games = store(mixed_games(400));
    const auto hasher = std::make_shared<const ZobristHasher>(base.conn_params());
    {
        auto c = base.connect();
        eklo::book::Transaction t(*c);
        recreate_fuseki_tree(*c);
        FusekiTreeBuilderV2 builder(base.conn_params(), hasher);
        for (const auto &g : games) {
            if (g.record.size() / 2 >= FusekiTreeBuilderV2::MIN_MOVES)
                builder.add_game_to_fuseki(g.game_id, g.record, std::nullopt, c.get());
        }
        t.commit();
    }
    const QStringList game_by_game = tree_rows();
    ASSERT_GT(base.count("fusekitranspositions"), 0);
    ASSERT_GT(base.rows("SELECT count(*) FROM fuseki WHERE move_coord = '00'").value(0).toInt(), 0);

    // In pages of uneven size, so that games lengthened later are read back from the table.
    auto c = base.connect();
    eklo::book::Transaction t(*c);
    recreate_fuseki_tree(*c);
    FusekiTreeRebuild rebuild(*c, hasher);
    for (size_t first = 0; first < games.size(); first += 37)
        rebuild.add_games({games.begin() + static_cast<std::ptrdiff_t>(first),
                           games.begin() + static_cast<std::ptrdiff_t>(std::min(games.size(), first + 37))});
    rebuild.write();
    t.commit();
    EXPECT_EQ(tree_rows(), game_by_game);
}

} // namespace
