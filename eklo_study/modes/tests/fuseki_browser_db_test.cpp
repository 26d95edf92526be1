/*
 * Runs FusekiBrowser against a database filled with a small sample tree of opening moves, and
 * checks the text functions without one. The first fixture builds the tree and a browser on one
 * shared connection; the second adds enough games to make the two ways of listing games worth
 * comparing. Results are mostly flattened to short strings, so that one comparison covers order,
 * content and length together. The expected values depend on the node ids and counts of the sample
 * tree, so a change there reaches nearly every database test.
 */
#include "eklo_study/modes/fuseki_browser.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_study/modes/tests/fuseki_sample_tree.h"

#include <gtest/gtest.h>

using eklo::games::testing::TestGamesBase;
using eklo::study::FusekiBrowser;
using eklo::study::FusekiContinuation;
using eklo::study::FusekiGame;

namespace {

class FusekiBase : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the browser and the connection that use
    // it.
    TestGamesBase base;
    eklo::book::ConnectionPtr connection;
    std::unique_ptr<FusekiBrowser> browser;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        eklo::study::testing::fill_sample_fuseki_tree(base);
        connection = base.connect();
        browser = std::make_unique<FusekiBrowser>(connection, QString());
    }

    // An entry such as "44:6:3" reads as move 44 with 6 games, 3 of them won by Black.
    static QStringList coords(const QList<FusekiContinuation> &entries) {
        QStringList out;
        for (const auto &e : entries) out << QStringLiteral("%1:%2:%3").arg(e.coord).arg(e.games).arg(e.black_wins);
        return out;
    }
};

// The root (0) and an unknown id (99) both give an empty path, and a leaf (5) and an unknown id
// both give no first child, so neither result tells the two apart.
TEST_F(FusekiBase, PathsRunFromTheFirstMoveAndUnknownNodesAreEmpty) {
    EXPECT_EQ(browser->path(0), QStringList());
    EXPECT_EQ(browser->path(5), (QStringList{"44", "G4", "4G"}));
    EXPECT_EQ(browser->path(99), QStringList());
    EXPECT_EQ(browser->first_child(5), std::nullopt);
    EXPECT_EQ(browser->first_child(99), std::nullopt);
    EXPECT_EQ(browser->first_child(1), 4);
}

TEST_F(FusekiBase, ADamagedChildChainEndsWhereItWouldComeBackOrLeadNowhere) {
    // The link from ZZ now leads back to the first child, 44, instead of on to FF. The walk must
    // stop after ZZ rather than loop, and FF can no longer be reached.
    connection->run("UPDATE fuseki SET next_sibling_id = (SELECT first_child_id FROM fuseki WHERE move_id = 0) "
                    "WHERE move_id = (SELECT move_id FROM fuseki WHERE parent_id = 0 AND move_coord = 'ZZ')");
    EXPECT_EQ(coords(browser->children(0)), (QStringList{"44:6:3", "GG:6:5", "ZZ:0:0"}));
    connection->run("UPDATE fuseki SET first_child_id = NULL WHERE move_id = 1");
    EXPECT_EQ(coords(browser->children(1)), QStringList());
    // Neither update is committed: the browser sees them because it shares this connection, and
    // the rollback drops them.
    connection->rollback();
}

// ZZ, which has no games, appears among the children but not among the continuations. By win rate
// GG leads with 5 of 6 (83.3%), then 44 with 3 of 6 (50%) and FF with 0 of 2.
TEST_F(FusekiBase, ChildrenKeepSiblingOrderAndContinuationsSortAndFilter) {
    EXPECT_EQ(coords(browser->children(0)), (QStringList{"44:6:3", "GG:6:5", "ZZ:0:0", "FF:2:0"}));
    struct Case {
        QString game_type;
        bool by_win_rate;
        QString filter;
        QStringList expected;
    };
    const auto pro = eklo::study::read_fuseki_filtered_counts(base.conn_params(), {}, "pro");
    const auto ai = eklo::study::read_fuseki_filtered_counts(base.conn_params(), {}, "ai");
    const QList<Case> cases = {
        {"all", false, "all", {"44:6:3", "GG:6:5", "FF:2:0"}}, // equal games keep sibling order
        {"all", true, "all", {"GG:6:5", "44:6:3", "FF:2:0"}},
        // games linked below the child count too: the pro game sits two levels under "44"
        {"pro", false, "all", {"44:1:1", "GG:1:1"}},
        {"ai", false, "all", {"44:1:0", "GG:1:1"}},
    };
    for (const Case &c : cases) {
        // "all" is served from the stored totals and needs no counts, so it gets a null pointer.
        const auto *counts = c.game_type == "pro" ? &pro : c.game_type == "ai" ? &ai : nullptr;
        EXPECT_EQ(coords(browser->continuations(0, c.game_type, c.by_win_rate, c.filter, counts)), c.expected)
            << c.game_type.toStdString() << " " << c.by_win_rate;
    }
    // Before the filtered counts are read, a filtered list is empty rather than showing stored totals.
    EXPECT_TRUE(browser->continuations(0, "pro", false, "all", nullptr).isEmpty());
}

// The root lists no games although its subtrees have some. Node 1 stores a count of 6 but lists
// three, so stored counts and linked games need not agree in the sample. The game under node 2
// passes both the pro and the ai filter.
TEST_F(FusekiBase, GamesOfASubtreeComeByDateWithUndatedFirstAndPassTheFilter) {
    const auto lines = [&](qint64 node, const QString &type) {
        QStringList out;
        for (const FusekiGame &g : browser->games(node, type)) out << eklo::study::fuseki_game_line(g);
        return out;
    };
    EXPECT_EQ(lines(0, "all"), QStringList());
    EXPECT_EQ(lines(1, "all"), (QStringList{"Bo vs Ann • ---- • W+3.5", "Ann vs Bo • 2020-01-02 • B+R",
                                            "Ann vs Bo • 2019-05-05 • B+2"}));
    EXPECT_EQ(lines(1, "pro"), QStringList{"Ann vs Bo • 2020-01-02 • B+R"});
    EXPECT_EQ(lines(2, "pro"), QStringList{"Bo vs Ann • 2021-03-03 • B+T"});
    EXPECT_EQ(lines(2, "ai"), QStringList{"Bo vs Ann • 2021-03-03 • B+T"});
    // value(0) yields a default-constructed game when the list is empty, so a missing game fails
    // the comparison instead of crashing.
    EXPECT_EQ(browser->games(5, "all").value(0).game_record, "44G44G");
}

// The sample tree with 130 more games under "44" → "G4" (a ninth undated, many sharing a date),
// newer unlinked games and undated games linked elsewhere, which either plan must skip.
class FusekiBaseWithManyGames : public FusekiBase {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp would otherwise only leave that function, and the
        // inserts below would run on an unfinished fixture.
        ASSERT_NO_FATAL_FAILURE(FusekiBase::SetUp());
        auto c = base.connect();
        // The rank follows i % 3: in the expected counts 12 passes as pro, 100 as ai and 4 as
        // neither. The null-date branch is tested first, so 234, a multiple of 9, is undated while
        // 230 to 233 are dated 2030.
        c->run("INSERT INTO gogames (Game_ID, Black_Player_ID, White_Player_ID, Black_Rank, White_Rank, Num_Moves, "
               "Result, Game_Date, Game_Record) SELECT i, 1 + i % 2, 2 - i % 2, "
               "CASE i % 3 WHEN 0 THEN 12 WHEN 1 THEN 100 ELSE 4 END, 5, 3, "
               "CASE WHEN i % 2 = 0 THEN 'B+R' ELSE 'W+1.5' END, "
               "CASE WHEN i >= 235 OR i % 9 = 0 THEN NULL WHEN i >= 230 THEN DATE '2030-01-01' "
               "ELSE DATE '2000-01-01' + i % 40 END, 'rec' || i FROM generate_series(100, 239) i");
        // The link also follows i % 3, so each node gets games of one rank: node 4 gets 43 of rank
        // 12, node 5 gets 44 of rank 100 and node 7 gets 43 of rank 4. Games 230 to 234 get no
        // link.
        c->run("INSERT INTO fusekiingames (fuseki_id, game_id) SELECT CASE WHEN i >= 235 THEN 2 "
               "WHEN i % 3 = 0 THEN 4 WHEN i % 3 = 1 THEN 5 ELSE 7 END, i FROM generate_series(100, 239) i "
               "WHERE i < 230 OR i >= 235");
        // The stored totals are raised to match: 6 + 130 = 136 for node 1 and, below, 6 + 5 = 11
        // for node 2. With 0 for ZZ and 2 for FF that makes the 149 games the plan test counts on.
        c->run("UPDATE fuseki SET n_games = n_games + 130 WHERE move_id IN (1, 4)");
        c->run("UPDATE fuseki SET n_games = n_games + 5 WHERE move_id = 2");
        c->commit();
    }

    static QStringList ids(const QList<FusekiGame> &games) {
        QStringList out;
        for (const FusekiGame &g : games) out << QStringLiteral("%1 %2").arg(g.game_id).arg(g.date);
        return out;
    }
};

TEST_F(FusekiBaseWithManyGames, BothPlansListTheSameGames) {
    using Plan = eklo::study::FusekiGamesPlan;
    struct Case {
        qint64 node;
        QString game_type;
        int limit;
        qsizetype expected_size;
    };
    // Sample and added games together give the sizes: node 1 has 1 + 43 = 44 pro and 1 + 44 = 45
    // ai games, and node 2 has 1 + 5 = 6 games, of which the sample game, 235 and 238 are ai.
    // Larger lists are cut at the limit.
    const QList<Case> cases = {
        {1, "all", 100, 100}, {1, "pro", 100, 44}, {1, "ai", 100, 45}, {4, "all", 100, 100}, {4, "all", 7, 7},
        {5, "all", 100, 45},  {5, "ai", 100, 44},  {7, "pro", 100, 0}, {7, "all", 100, 43},  {2, "all", 100, 6},
        {2, "ai", 100, 3},    {3, "all", 100, 0},  {6, "all", 100, 0}, {99, "all", 100, 0},
    };
    for (const Case &c : cases) {
        const auto walked = browser->games(c.node, c.game_type, c.limit, Plan::date_walk);
        const auto collected = browser->games(c.node, c.game_type, c.limit, Plan::subtree);
        const QString label = QStringLiteral("node %1 %2 limit %3").arg(c.node).arg(c.game_type).arg(c.limit);
        EXPECT_EQ(ids(walked), ids(collected)) << label.toStdString();
        // Without a plan argument the browser picks one itself, and the choice must not show in
        // the result.
        EXPECT_EQ(ids(browser->games(c.node, c.game_type, c.limit)), ids(collected)) << label.toStdString();
        EXPECT_EQ(collected.size(), c.expected_size) << label.toStdString();
        // Undated first, then newest first; ties by id, newest id first.
        for (qsizetype i = 1; i < walked.size(); ++i) {
            const FusekiGame &a = walked[i - 1];
            const FusekiGame &b = walked[i];
            const bool undated_a = a.date == "----", undated_b = b.date == "----";
            // Dates are compared as text, which works because year-month-day strings sort like the
            // dates. Two undated games have equal text and fall through to the id.
            const bool ordered = undated_a != undated_b ? undated_a
                                 : a.date != b.date     ? a.date > b.date
                                                        : a.game_id > b.game_id;
            EXPECT_TRUE(ordered) << label.toStdString() << " at " << i;
        }
    }
    // The undated games of the node's subtree lead, newest id first; newer games elsewhere are left out.
    EXPECT_EQ(ids(browser->games(4, "all", 4, Plan::date_walk)),
              (QStringList{"225 ----", "216 ----", "207 ----", "198 ----"}));
}

TEST_F(FusekiBaseWithManyGames, TheStoredCountsChooseThePlan) {
    using Plan = eklo::study::FusekiGamesPlan;
    // 149 games in the tree: a node of 10 * sqrt(149) ≈ 122 games or more is walked by date.
    const QList<std::pair<qint64, Plan>> cases = {
        {1, Plan::date_walk}, {4, Plan::date_walk}, {2, Plan::subtree}, {5, Plan::subtree}, {99, Plan::subtree}};
    for (const auto &[node, plan] : cases) EXPECT_EQ(browser->cheaper_games_plan(node), plan) << node;
}

TEST_F(FusekiBase, AlternativeParentsCountsAndFigures) {
    // Node 5 is reached through 44, so only the other parent moves are listed; the second argument
    // caps their number.
    EXPECT_EQ(browser->alternative_parent_moves(5), (QStringList{"GG", "FF"}));
    EXPECT_EQ(browser->alternative_parent_moves(5, 1), QStringList{"GG"});
    EXPECT_EQ(browser->stored_counts(2).games, 6);
    EXPECT_EQ(browser->stored_counts(99).games, 0);
    const auto figures = eklo::study::read_fuseki_tree_figures(base.conn_params(), {});
    // Games is 4, three under node 1 and one under node 2, not the sum of the stored totals. The
    // depth of 3 is the path to node 5.
    EXPECT_EQ(eklo::study::fuseki_stats_panel_text(figures), "Nodes: ~7\nGames: 4\nMax Depth: 3 moves");
}

TEST_F(FusekiBase, AFailedReadIsRolledBackSoTheConnectionStaysUsable) {
    // Both browsers share one connection. PostgreSQL refuses further statements in a transaction
    // after an error, so the path read below succeeds only if the failed read was rolled back.
    FusekiBrowser missing(connection, "nosuch_");
    EXPECT_ANY_THROW(missing.children(0));
    EXPECT_EQ(browser->path(4), (QStringList{"44", "G4"}));
    // This prefix is refused by the constructor itself, before any read is asked for.
    EXPECT_THROW(FusekiBrowser(connection, "bad prefix;"), eklo::core::ValueError);
}

// Zero games must give 0.0% rather than a division by zero, and an empty path gives the root text
// whatever counts are passed. 3 wins in 8 games give 37.5%.
TEST(FusekiTexts, LinesAndGrouping) {
    EXPECT_EQ(eklo::study::fuseki_continuation_line("A1", {1, "44", 3, 2}), "A1  (3 games, B+66.7%)");
    EXPECT_EQ(eklo::study::fuseki_continuation_line("B", {1, "44", 0, 0}), "B  (0 games, B+0.0%)");
    EXPECT_EQ(eklo::study::fuseki_position_text({}, 5, 1), "Root position\nEmpty board");
    EXPECT_EQ(eklo::study::fuseki_position_text({"44", "GG"}, 8, 3), "Move 2\n44 → GG\n8 games | Black wins: 37.5%");
    EXPECT_EQ(eklo::study::fuseki_position_text({"44"}, 0, 0), "Move 1\n44\n0 games | Black wins: 0.0%");
    const QList<std::pair<qint64, QString>> grouped = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}};
    for (const auto &[value, text] : grouped) EXPECT_EQ(eklo::study::fuseki_grouped(value), text);
}

} // namespace
