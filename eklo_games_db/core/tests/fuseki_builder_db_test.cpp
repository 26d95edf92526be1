/*
 * Runs the fuseki tree builder and the recreation of its tables against a real PostgreSQL test
 * base, and checks the stored rows rather than return values alone. The FusekiTree tests store a
 * game, hand its id and record to the builder, then read back paths, counters, links and flags
 * with SQL. The FusekiTables tests work without the builder: they recreate the tables and look at
 * rollback, cleared flags and the disk pages of the game rows. Setup through one connection has to
 * be committed before code that opens its own connection can see it.
 */
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

using eklo::games::FusekiTreeBuilderV2;
using eklo::games::ZobristHasher;
using eklo::games::testing::TestGamesBase;

namespace {

// A game of `moves` moves on distinct points, starting with the given opening.
QString record_with(const QString &opening, int moves) {
    // Candidates come in a fixed order, 16, 26, 36 and so on, skipping points already in the
    // record, so two records with openings of equal length usually continue alike. For example,
    // record_with("G444", 50) has 16 as move 3. A 19x19 board has 361 points, so `moves` must not
    // exceed that or the loop finds nothing more to add.
    QString r = opening;
    const QString digits = QStringLiteral("123456789ABCDEFGHIJ");
    for (int i = 0; r.size() < 2 * moves; ++i) {
        const QString move = QString(digits[i % 19]) + digits[(i / 19 + 5) % 19];
        bool used = false;
        for (qsizetype j = 0; j < r.size(); j += 2) used = used || r.mid(j, 2) == move;
        if (!used) r += move;
    }
    return r;
}

// Gives each test a fresh base with an empty tree, two players and a builder. The helpers turn
// rows into short strings so that a whole path or sibling chain can be compared in one
// expectation.
class FusekiTree : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the builder and the hasher that were made
    // from its connection parameters.
    TestGamesBase base;
    std::shared_ptr<const ZobristHasher> hasher;
    std::unique_ptr<FusekiTreeBuilderV2> builder;

    void SetUp() override {
        ASSERT_TRUE(base.ok());
        eklo::games::recreate_fuseki_tree(base.conn_params());
        auto c = base.connect();
        // On a fresh base these two rows get ids 1 and 2, which insert_game writes as fixed player
        // ids.
        c->run("INSERT INTO players (Player_Name) VALUES ('Black'), ('White')");
        c->commit();
        hasher = std::make_shared<const ZobristHasher>(base.conn_params());
        builder = std::make_unique<FusekiTreeBuilderV2>(base.conn_params(), hasher);
    }

    // Stores the game but does not touch the tree. The commit matters because the builder may work
    // through another connection, which would not see an uncommitted row.
    qint64 insert_game(const QString &record, const QString &result = QStringLiteral("B+R")) const {
        auto c = base.connect();
        const qint64 id = c->run(
                               "INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record) "
                               "VALUES (1, 2, ?, ?, ?) RETURNING Game_ID",
                               {record.size() / 2, result, record})
                              .rows.value(0)
                              .value(0)
                              .toLongLong();
        c->commit();
        return id;
    }
    // "coord:n_games:n_win" of every node on the path from the root to a node.
    QStringList path_of(qint64 node) const {
        // The recursion climbs from the node through parent_id and counts the steps in d. Sorting
        // by d descending puts the root first, so a node of move 2 gives three entries: root, move
        // 1, move 2.
        return base.rows(
            "WITH RECURSIVE up AS (SELECT move_id, parent_id, move_coord, n_games, n_win, 0 AS d FROM fuseki "
            "WHERE move_id = ? UNION ALL SELECT f.move_id, f.parent_id, f.move_coord, f.n_games, f.n_win, "
            "up.d + 1 FROM fuseki f JOIN up ON f.move_id = up.parent_id) "
            "SELECT move_coord || ':' || n_games || ':' || n_win FROM up ORDER BY d DESC",
            {node});
    }
    // Follows first_child_id once and then next_sibling_id, so the result shows the stored order
    // of the links and not an order by id. The text "null" ends the chain, and an empty string
    // does so when no row was found.
    QStringList chain_of(qint64 parent) const {
        QStringList out;
        QString next = base.rows("SELECT first_child_id FROM fuseki WHERE move_id = ?", {parent}).value(0);
        while (next != "null" && !next.isEmpty()) {
            out << base.rows("SELECT move_coord FROM fuseki WHERE move_id = ?", {next.toLongLong()}).value(0);
            next = base.rows("SELECT next_sibling_id FROM fuseki WHERE move_id = ?", {next.toLongLong()}).value(0);
        }
        return out;
    }
    // Gives 0 for a game without a link row, since an empty string converts to 0.
    qint64 node_of_game(qint64 game) const {
        return base.rows("SELECT fuseki_id FROM fusekiingames WHERE game_id = ?", {game}).value(0).toLongLong();
    }
    int flags(qint64 game) const {
        return base.rows("SELECT pattern_flags FROM gogames WHERE game_id = ?", {game}).value(0).toInt();
    }
};

TEST_F(FusekiTree, FirstGamesShareTheirFusekiAndLengthenIt) {
    const QString a = record_with("G444", 50), b = record_with("G44G", 40), c = record_with("G444", 30);
    const qint64 ga = insert_game(a), gb = insert_game(b, "W+R"), gc = insert_game(c);

    const qint64 na = builder->add_game_to_fuseki(ga, a);
    // One game needs just one node: it ends at move 1. The root's counters stay at 0:0, while G4
    // counts one game and one win for B+R.
    EXPECT_EQ(path_of(na), (QStringList{"00:0:0", "G4:1:1"}));
    EXPECT_EQ(flags(ga), 1);

    // Another move 2: the first game goes one move deeper, behind the second game's node.
    const qint64 nb = builder->add_game_to_fuseki(gb, b);
    // G4 now counts both games but one win, because W+R adds to n_games and not to n_win.
    EXPECT_EQ(path_of(nb), (QStringList{"00:0:0", "G4:2:1", "4G:1:0"}));
    EXPECT_EQ(path_of(node_of_game(ga)), (QStringList{"00:0:0", "G4:2:1", "44:1:1"}));
    const qint64 g4 = base.rows("SELECT move_id FROM fuseki WHERE parent_id = 0").value(0).toLongLong();
    EXPECT_EQ(chain_of(g4), (QStringList{"4G", "44"}));

    // The same moves 1 and 2 as the first game: both games end at one new node of move 3.
    const qint64 nc = builder->add_game_to_fuseki(gc, c);
    EXPECT_EQ(node_of_game(ga), nc);
    // Move 3 is 16 in both records, so the new node reads 16:2:2: the first game was moved down to
    // it and the third one joined.
    EXPECT_EQ(path_of(nc).last(), QString("%1:2:2").arg(a.mid(4, 2)));
    EXPECT_EQ(base.count("fusekiingames"), 3);

    // Added again, or flagged: nothing changes.
    const QStringList before = base.rows("SELECT move_id, n_games, n_win FROM fuseki ORDER BY move_id");
    EXPECT_EQ(builder->add_game_to_fuseki(gc, c), 0);
    auto conn = base.connect();
    // With the link row gone, only the flag on the game can still stop it from being added a
    // second time.
    conn->run("DELETE FROM fusekiingames WHERE game_id = ?", {gb});
    conn->commit();
    EXPECT_EQ(builder->add_game_to_fuseki(gb, b), 0);
    EXPECT_EQ(base.rows("SELECT move_id, n_games, n_win FROM fuseki ORDER BY move_id"), before);
}

TEST_F(FusekiTree, ShortGamesAreSkippedUnflagged) {
    // 19 moves is one below the shortest length the tree takes; the next test shows that 20 is
    // accepted. The one remaining fuseki row is the root.
    const QString r = record_with("G444", 19);
    const qint64 g = insert_game(r);
    EXPECT_EQ(builder->add_game_to_fuseki(g, r), 0);
    EXPECT_EQ(flags(g), 0);
    EXPECT_EQ(base.count("fuseki"), 1);
    EXPECT_EQ(base.count("fusekiingames"), 0);
}

TEST_F(FusekiTree, AGameThatRunsOutOfMovesEndsAtItsLastMatchedNode) {
    const QString r = record_with("G444", 20);
    qint64 last = 0;
    // Each copy pushes the shared end one move deeper: copy 1 ends at move 1, copy 2 at move 2,
    // copy 20 at move 20. Copy 21 has no move left to add and stays there, which makes 20 nodes
    // plus the root.
    for (int i = 0; i < 21; ++i) last = builder->add_game_to_fuseki(insert_game(r), r);
    EXPECT_EQ(path_of(last).size(), 21);
    EXPECT_EQ(path_of(last).last(), QString("%1:21:21").arg(r.right(2)));
    EXPECT_EQ(base.count("fuseki"), 21);
}

TEST_F(FusekiTree, ATranspositionIsRecordedOnceAndTheWalkGoesOnFromThere) {
    const QString tail = record_with("G444GG", 30).mid(6);
    // Both orders give the same position after move 3, since the exchanged moves are both Black's
    // and White's 44 stays between them.
    const QString a = "G444GG" + tail, b = "GG44G4" + tail; // Black's moves 1 and 3 exchanged
    for (int i = 0; i < 3; ++i) builder->add_game_to_fuseki(insert_game(a), a);
    const qint64 a3 =
        base.rows("SELECT move_id FROM fuseki WHERE move_coord = 'GG' AND parent_id <> 0").value(0).toLongLong();
    qint64 b2 = 0;
    for (int i = 0; i < 3; ++i) {
        const qint64 node = builder->add_game_to_fuseki(insert_game(b), b);
        // The second copy of b ends at its move 2. The third one would need move 3, where the
        // position already exists under a's path, so this node is the alt_path_id expected below.
        if (i == 1) b2 = node;
    }
    EXPECT_EQ(base.rows("SELECT fuseki_id, alt_path_id FROM fusekitranspositions"),
              QStringList{QString("%1|%2").arg(a3).arg(b2)});
    // Three copies of a and the one copy of b that crossed over make 4.
    EXPECT_EQ(base.rows("SELECT n_games FROM fuseki WHERE move_id = ?", {a3}), QStringList{"4"});
    // One more copy walks through the same transposition and records nothing new.
    builder->add_game_to_fuseki(insert_game(b), b);
    EXPECT_EQ(base.count("fusekitranspositions"), 1);
}

TEST_F(FusekiTree, AFailedGameLeavesNoTraceIsFlaggedAndKeepsTheCallersTransaction) {
    const QString good = record_with("G444", 25);
    // The bad record shares G4 with the good one, so the failure comes at move 2, below a node
    // that already holds a game.
    const QString bad = "G4" + QString("ZZ") + good.mid(4);
    const qint64 gg = insert_game(good), gb = insert_game(bad);
    builder->add_game_to_fuseki(gg, good);
    const QStringList before = base.rows("SELECT move_id, n_games FROM fuseki ORDER BY move_id");

    auto c = base.connect();
    {
        eklo::book::Transaction t(*c);
        c->run("INSERT INTO players (Player_Name) VALUES ('kept')");
        EXPECT_EQ(eklo::testing::error_message<eklo::core::ValueError>(
                      [&] { builder->add_game_to_fuseki(gb, bad, std::nullopt, c.get()); }),
                  "Invalid coordinate character: Z");
        // PostgreSQL refuses further statements in a transaction after an error until it is rolled
        // back, so this would throw if the builder had left the caller's transaction aborted.
        c->run("SELECT 1");
    }
    EXPECT_EQ(base.rows("SELECT move_id, n_games FROM fuseki ORDER BY move_id"), before);
    EXPECT_EQ(flags(gb), 1);
    EXPECT_EQ(base.rows("SELECT count(*) FROM players WHERE Player_Name = 'kept'"), QStringList{"1"});
    // Its own connection: rolled back, flagged, committed.
    const qint64 gb2 = insert_game(bad);
    EXPECT_THROW(builder->add_game_to_fuseki(gb2, bad), eklo::core::ValueError);
    EXPECT_EQ(flags(gb2), 1);
    EXPECT_EQ(base.rows("SELECT move_id, n_games FROM fuseki ORDER BY move_id"), before);
    // Moves that would mean something in the statements fail the same way.
    for (const QString &move : {QStringLiteral("\","), QStringLiteral("{}"), QStringLiteral("\\'")}) {
        // Each damaged move is two characters long, which keeps the later moves aligned. The
        // message names the first character, for instance { for the move {}.
        const QString damaged = "G4" + move + good.mid(4);
        const qint64 id = insert_game(damaged);
        EXPECT_EQ(
            eklo::testing::error_message<eklo::core::ValueError>([&] { builder->add_game_to_fuseki(id, damaged); }),
            "Invalid coordinate character: " + move.left(1));
        EXPECT_EQ(flags(id), 1);
    }
    EXPECT_EQ(base.rows("SELECT move_id, n_games FROM fuseki ORDER BY move_id"), before);
}

// A pass of the record is a move of the tree: its node keeps the position hash of the node before
// it, and the games walk through it like any other move.
TEST_F(FusekiTree, APassIsAMoveOfTheTree) {
    const QString game = record_with("G44400", 25);
    qint64 node = 0;
    for (int copy = 0; copy < 4; ++copy) node = builder->add_game_to_fuseki(insert_game(game), game);
    EXPECT_EQ(path_of(node), (QStringList{"00:0:0", "G4:4:4", "44:4:4", "00:4:4", game.mid(6, 2) + ":4:4"}));
    // The root also has the coordinate 00, but its parent is null, so the inner join drops it and
    // just the pass is left.
    const QStringList hashes = base.rows("SELECT f.position_hash, p.position_hash FROM fuseki f JOIN fuseki p ON "
                                         "p.move_id = f.parent_id WHERE f.move_coord = '00'");
    ASSERT_EQ(hashes.size(), 1);
    EXPECT_EQ(hashes[0].section(u'|', 0, 0), hashes[0].section(u'|', 1, 1));
    // The pass repeats its parent's hash, yet that must not be taken for a transposition.
    EXPECT_EQ(base.count("fusekitranspositions"), 0);
}

// Two writers on one tree: the second waits for the first one's transaction and then sees its node.
TEST_F(FusekiTree, TwoWritersAddTheirGamesOneAfterTheOther) {
    const QString a = record_with("G444", 30), b = record_with("G44G", 30);
    const qint64 ga = insert_game(a), gb = insert_game(b);
    auto first = base.connect();
    first->run("SELECT 1");
    // With the caller's connection passed in, the builder's work stays uncommitted here and the
    // tree stays locked until first->commit().
    builder->add_game_to_fuseki(ga, a, std::nullopt, first.get());

    std::thread second([&] {
        auto c = base.connect();
        // A separate builder, so that the waiting has to come from the database and not from state
        // inside a shared builder.
        FusekiTreeBuilderV2 other(base.conn_params(), hasher);
        other.add_game_to_fuseki(gb, b, std::nullopt, c.get());
        c->commit();
        c->close();
    });
    // The second writer is seen waiting for the tree before the first one commits.
    auto watch = base.connect();
    bool waiting = false;
    // Polls for about five seconds at most: 500 rounds with a pause of 10 ms.
    for (int i = 0; i < 500 && !waiting; ++i) {
        waiting = watch->run("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
                      .rows.value(0)
                      .value(0)
                      .toInt() > 0;
        watch->rollback();
        if (!waiting) QThread::msleep(10);
    }
    // An EXPECT and not an ASSERT: returning here would skip the commit the second writer waits
    // for and destroy a thread that is still joinable, which ends the program.
    EXPECT_TRUE(waiting);
    first->commit();
    second.join();
    EXPECT_EQ(base.rows("SELECT move_coord, n_games FROM fuseki WHERE parent_id = 0"), QStringList{"G4|2"});
    // The root, the shared G4 and one node of move 2 for each game.
    EXPECT_EQ(base.count("fuseki"), 4);
}

TEST(FusekiTables, RecreationIsOneTransactionAndPrefixesAreChecked) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    eklo::games::recreate_fuseki_tree(base.conn_params());
    auto c = base.connect();
    c->run("INSERT INTO players (Player_Name) VALUES ('a'), ('b')");
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record, pattern_flags) "
           "VALUES (1, 2, 1, 'G4', 3)");
    c->run("INSERT INTO fuseki (parent_id, move_coord, position_hash) VALUES (0, 'G4', 5)");
    // Clearing the flags fails, after the drops.
    c->run("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; END$$");
    c->run("CREATE TRIGGER refuse_update BEFORE UPDATE ON gogames FOR EACH ROW EXECUTE FUNCTION refuse()");
    // Creating the trigger locks gogames until this commit; without it the recreation, on its own
    // connection, would wait for the lock instead of meeting the trigger.
    c->commit();
    EXPECT_THROW(eklo::games::recreate_fuseki_tree(base.conn_params()), eklo::core::DatabaseError);
    EXPECT_EQ(base.count("fuseki"), 2);
    EXPECT_EQ(base.rows("SELECT pattern_flags FROM gogames"), QStringList{"3"});

    c->run("DROP TRIGGER refuse_update ON gogames");
    c->commit();
    eklo::games::recreate_fuseki_tree(base.conn_params());
    EXPECT_EQ(base.rows("SELECT move_id, parent_id, move_coord, position_hash, n_games, n_win FROM fuseki"),
              QStringList{"0|null|00|0|0|0"});
    // Only the lowest bit is cleared: 3 becomes 2, and the other bit survives.
    EXPECT_EQ(base.rows("SELECT pattern_flags FROM gogames"), QStringList{"2"});
    // The root takes id 0 outside the sequence, so the first real node gets 1.
    EXPECT_EQ(base.rows("SELECT nextval(pg_get_serial_sequence('fuseki', 'move_id'))"), QStringList{"1"});
    EXPECT_EQ(
        base.rows(
            "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname LIKE 'idx_fuseki%'"),
        QStringList{"9"});

    // Three ways to be refused: characters that are not part of a name, a leading digit, and a
    // length of 40.
    for (const QString &bad :
         {QStringLiteral("x; DROP TABLE gogames; --"), QStringLiteral("9sub"), QString(40, u'a')}) {
        EXPECT_EQ(eklo::testing::error_message<eklo::core::ValueError>(
                      [&] { eklo::games::recreate_fuseki_tree(base.conn_params(), bad); }),
                  "Invalid table prefix: " + bad);
    }
}

// Games with records of 96 to 160 characters and flags 1, 3 or 5, inserted at once.
void insert_flagged_games(const TestGamesBase &base, int count) {
    // The records are md5 text, 32 characters repeated five times and cut to 96 + g % 65, so they
    // only give the rows a realistic size and are no playable games. With 600 games each flag
    // value occurs 200 times.
    auto c = base.connect();
    c->run("INSERT INTO players (Player_Name) VALUES ('a'), ('b')");
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record, pattern_flags) "
           "SELECT 1, 2, 60, 'B+R', left(repeat(md5(g::text), 5), 96 + g % 65), 1 + 2 * (g % 3) "
           "FROM generate_series(1, ?) g",
           {count});
    c->commit();
}

// "game_id|page of its row", in id order.
QStringList row_pages(const TestGamesBase &base) {
    // A ctid such as (4,7) is read as a point, whose first coordinate is the page, here 4.
    return base.rows("SELECT game_id, (ctid::text::point)[0]::int FROM gogames ORDER BY game_id");
}

// Compares by position, so both lists must hold the same games in id order. A difference in length
// counts as moved rows too.
qsizetype rows_moved(const QStringList &before, const QStringList &after) {
    qsizetype moved = std::abs(before.size() - after.size());
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i) moved += before[i] != after[i];
    return moved;
}

QStringList games_table_options(const TestGamesBase &base) {
    return base.rows("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = to_regclass('gogames')");
}

QStringList stored_games(const TestGamesBase &base) {
    return base.rows("SELECT game_id, black_player_id, white_player_id, num_moves, result, game_record, "
                     "pattern_flags FROM gogames ORDER BY game_id");
}

// Clearing the fuseki bit of every game rewrites every row: each new version has to fit on the
// page of the old one, or every index of the games table gets a new entry for it.
TEST(FusekiTables, RecreationClearsTheFlagsOnTheRowsOwnPages) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    EXPECT_EQ(games_table_options(base), QStringList{"fillfactor=50"});
    insert_flagged_games(base, 600);
    const QStringList pages = row_pages(base);
    // Makes sure the rows spread over at least six pages, so that staying in place means
    // something.
    ASSERT_GT(pages.back().section(u'|', 1).toInt(), 4);

    eklo::games::recreate_fuseki_tree(base.conn_params());
    EXPECT_EQ(rows_moved(pages, row_pages(base)), 0);
    EXPECT_EQ(base.rows("SELECT pattern_flags, count(*) FROM gogames GROUP BY 1 ORDER BY 1"),
              (QStringList{"0|200", "2|200", "4|200"}));
}

TEST(FusekiTables, RecreationGivesABaseWithFullPagesTheRoomAndKeepsItsGames) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    {
        // A base made before the games table kept room on its pages.
        auto c = base.connect();
        // Back to the default fill factor, under which the inserts below pack the pages with no
        // room kept for updates.
        c->run("ALTER TABLE gogames RESET (fillfactor)");
        c->commit();
    }
    insert_flagged_games(base, 600);
    int full_pages = 0;
    // The highest page number plus one, which is the first page number the old rows did not use.
    for (const QString &row : row_pages(base)) full_pages = std::max(full_pages, row.section(u'|', 1).toInt() + 1);
    QStringList expected = stored_games(base);
    for (QString &row : expected) {
        const qsizetype bar = row.lastIndexOf(u'|');
        // Clears the lowest bit of the last column, so a row ending in |5 is expected to end in
        // |4.
        row = row.left(bar + 1) + QString::number(row.mid(bar + 1).toInt() & ~1);
    }

    eklo::games::recreate_fuseki_tree(base.conn_params());
    EXPECT_EQ(games_table_options(base), QStringList{"fillfactor=50"});
    EXPECT_EQ(stored_games(base), expected);
    // The rows the recreation laid out anew lie on pages with room: flagging them all again keeps
    // each on its page. A row the update put in the room left on the old pages keeps
    // its page only when the dead versions beside it are pruned, which any transaction of the
    // server older than the recreation (another test program's) prevents: those rows are left out.
    QStringList pages, ids;
    for (const QString &row : row_pages(base)) {
        // Keeps the rows on pages added after the old ones, which are those laid out anew.
        if (row.section(u'|', 1).toInt() < full_pages) continue;
        pages << row;
        ids << row.section(u'|', 0, 0);
    }
    ASSERT_GT(pages.size(), 500);
    auto c = base.connect();
    c->run("UPDATE gogames SET pattern_flags = pattern_flags | 1");
    c->commit();
    QStringList after;
    for (const QString &row : row_pages(base))
        if (ids.contains(row.section(u'|', 0, 0))) after << row;
    EXPECT_EQ(rows_moved(pages, after), 0);

    // The update set the bit again on every game, so a second recreation must arrive at the same
    // expected rows and leave the option in place.
    eklo::games::recreate_fuseki_tree(base.conn_params());
    EXPECT_EQ(games_table_options(base), QStringList{"fillfactor=50"});
    EXPECT_EQ(stored_games(base), expected);
}

} // namespace
