/*
 * Checks on SQLite how diagram placements are loaded for a range of pages, how new board ranges
 * are saved, and how the board size in an SGF is changed. A loaded record also states what the
 * caller saw: a save compares it with the database and refuses if the data has changed since, and
 * after a successful placement save the record holds the new range. The tests of resized_view and
 * sgf_with_board_size need no database and cover the calculations behind a change of size.
 */
#include "eklo_book/data/board_sizes.h"
#include "eklo_book/data/placements.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/book_view_schema.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace core = eklo::core;

namespace {

// Gives each test its own shelf file and a profile that points to it, so both ways of calling work
// on the same data: with a connection, or without one through the active profile.
class PlacementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelf = home.path("shelf.sqlite");
        auto c = Connection::open_sqlite(shelf, {5.0, false, true});
        ids = make_current_bookshelf(c);
        c->close();
        home.write_config_file("db_profiles.json",
                               QString(R"({"profiles": {"s": {"db_type": "sqlite", "sqlite_path": "%1"}},
                                           "active_profile": "s"})")
                                   .arg(shelf)
                                   .toUtf8());
    }
    // Each call opens a further connection to the same file, which lets a test act as a second
    // writer with its own transaction and locks.
    ConnectionPtr open() const { return Connection::open_sqlite(shelf); }
    // Returns the message of the expected exception E. An exception of an unrelated type passes
    // through and fails the test, and a call that throws nothing gives "no error", which then
    // shows in the comparison.
    template <class E>
    static QString message_of(const std::function<void()> &f) {
        try {
            f();
        } catch (const E &e) {
            return e.message();
        }
        return "no error";
    }
    TemporaryDataHome home;
    QString shelf;
    FixtureIds ids;
};

TEST_F(PlacementsTest, LoadOrdersByPagePositionAndLink) {
    const auto all = load_placements(ids.book_en, 1, 3);
    ASSERT_EQ(all.size(), 3);
    // link_b was inserted after link_a but has position 1, so it comes first.
    EXPECT_EQ(all[0].link_id, ids.link_b);
    EXPECT_EQ(all[0].page, 1);
    EXPECT_EQ(all[0].position, 1);
    EXPECT_EQ(all[0].sgf, QString(SGF_19));
    EXPECT_EQ(all[0].n_var, 1);
    // box[1] is the y0 of link_b. A null corner, as in link_c below, stays unset instead of
    // turning into 0.
    EXPECT_EQ(all[0].box[1], 20);
    EXPECT_EQ(all[1].link_id, ids.link_a);
    EXPECT_EQ(all[1].n_var, 0); // NULL
    EXPECT_TRUE(all[1].stored.is_empty());
    EXPECT_EQ(all[2].page, 2);
    EXPECT_TRUE(all[2].sgf.isEmpty());
    EXPECT_FALSE(all[2].box[0].has_value());
    EXPECT_EQ(load_placements(ids.book_en, 2, 2, false).size(), 1);
    EXPECT_TRUE(load_placements(ids.book_bare, 1, 9).isEmpty());
}

TEST_F(PlacementsTest, BoardViewSchemaRunsOnTheseConnections) {
    auto c = open();
    c->run("CREATE TABLE extra (x INTEGER)");
    // The table is rebuilt by hand: renamed, created again without the range columns and
    // is_arbitrary, and filled from the renamed copy. The next load therefore meets a shelf that
    // lacks these columns.
    c->run("ALTER TABLE page_diagram_links RENAME TO old_links");
    c->run("CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, diagram_id INTEGER, "
           "position_on_page INTEGER, n_var INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER)");
    c->run(
        "INSERT INTO page_diagram_links SELECT link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1 "
        "FROM old_links");
    c->commit();
    c->close();
    const auto all = load_placements(ids.book_en, 1, 3); // adds the columns and commits
    EXPECT_EQ(all.size(), 3);
    auto check = open();
    ConnectionSqlExecutor executor(check);
    EXPECT_FALSE(eklo::shared::ensure_book_view_schema(executor, {})); // nothing left to add
    EXPECT_TRUE(table_columns(check, "page_diagram_links").contains("is_arbitrary"));
}

TEST_F(PlacementsTest, SaveChecksTheBatchThenWritesInOneTransaction) {
    auto all = load_placements(ids.book_en, 1, 3);
    EXPECT_EQ(save_placements(ids.book_en, {}), 0);
    // The same record twice is refused even though the two views differ, since the result would
    // depend on which was written last.
    EXPECT_EQ(message_of<core::ValueError>([&] {
                  save_placements(ids.book_en, {{&all[0], BoardView(1, 5, 1, 5)}, {&all[0], BoardView()}});
              }),
              QString("A placement occurs more than once in the batch"));
    EXPECT_EQ(message_of<core::ValueError>([&] { save_placement(ids.book_en, all[1], BoardView(1, 10, 1, 5)); }),
              QString("Page 1, diagram 2: Line range is outside the SGF board")); // a 9x9 SGF

    const BoardView a(1, 9, 11, 19), b(1, 5, 1, 5);
    // The batch is in reverse load order, so each range must follow its pointer and not its place
    // in the list.
    EXPECT_EQ(save_placements(ids.book_en, {{&all[1], b}, {&all[0], a}}), 2);
    EXPECT_EQ(all[0].stored, a);
    EXPECT_EQ(all[1].stored, b);
    // A fresh load shows that the ranges reached the database and not just the records in memory.
    const auto again = load_placements(ids.book_en, 1, 1);
    EXPECT_EQ(again[0].stored, a);
    EXPECT_EQ(again[1].stored, b);
}

TEST_F(PlacementsTest, ASecondWriterBetweenLoadAndSaveIsReported) {
    auto all = load_placements(ids.book_en, 1, 3);
    {
        auto other = open();
        other->run("UPDATE book_diagrams SET sgf = ? WHERE diagram_id = ?", {"(;SZ[19]AB[aa])", ids.diagram19});
        other->commit();
    }
    const BoardView fine(1, 5, 1, 5);
    // The unchanged record comes first and the changed one second, so a save that wrote while it
    // was still checking would have stored the first before failing.
    EXPECT_EQ(message_of<core::ValueError>([&] {
                  save_placements(ids.book_en, {{&all[1], fine}, {&all[0], fine}});
              }),
              QString("Page 1, diagram 1: placement or SGF changed after analysis; run analysis again"));
    EXPECT_TRUE(all[1].stored.is_empty()); // nothing set, nothing written
    EXPECT_TRUE(load_placements(ids.book_en, 1, 1)[1].stored.is_empty());
    // A link moved to another book is a change too.
    EXPECT_EQ(message_of<core::ValueError>([&] { save_placement(ids.book_bare, all[1], fine); }),
              QString("Page 1, diagram 2: placement or SGF changed after analysis; run analysis again"));
}

TEST_F(PlacementsTest, SqliteSaveTakesTheWriteLockFirst) {
    auto all = load_placements(ids.book_en, 1, 1);
    auto writer = open();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written, so the save
    // on the other connection cannot get it and fails.
    writer->run("BEGIN IMMEDIATE");
    auto c = Connection::open_sqlite(shelf, {0.05, false, false});
    EXPECT_THROW(save_placement(c, {}, ids.book_en, all[0], BoardView(1, 5, 1, 5)), core::OperationalError);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_TRUE(all[0].stored.is_empty());
    writer->rollback();
    // The same connection and record work once the lock is gone, because the failed attempt left
    // no transaction open and did not touch stored.
    EXPECT_EQ(save_placement(c, {}, ids.book_en, all[0], BoardView(1, 5, 1, 5)), 1);
    EXPECT_EQ(all[0].stored, BoardView(1, 5, 1, 5));
}

TEST(ResizedView, KeepsShiftsOrFallsBackToTheWholeBoard) {
    const QString s19 = "(;SZ[19])", s13 = "(;SZ[13])", s9 = "(;SZ[9])";
    EXPECT_EQ(resized_view(BoardView(1, 9, 11, 19), s19, "(;SZ[19]AB[aa])"), BoardView(1, 9, 11, 19));
    // The board shrinks by 19 - 13 = 6 lines. The first pair still fits and stays, while the
    // second moves with the size: 11 - 6 = 5 and 19 - 6 = 13.
    EXPECT_EQ(resized_view(BoardView(1, 9, 11, 19), s19, s13), BoardView(1, 9, 5, 13));
    EXPECT_EQ(resized_view(BoardView(12, 19, 1, 8), s19, s13), BoardView(1, 13, 1, 13)); // columns off the board
    EXPECT_EQ(resized_view(BoardView(), s19, s9), BoardView());
    // 5 to 14 does not fit on nine lines, so the whole board is used, and the flag of the old view
    // is dropped with it.
    EXPECT_EQ(resized_view(BoardView(5, 14, 5, 14, true), s19, s9), BoardView(1, 9, 1, 9, false));
    // The old range is checked against the old board even when the size stays the same; 20 lies
    // beyond 19.
    EXPECT_THROW(resized_view(BoardView(1, 20, 1, 5), s19, "(;SZ[19]C[x])"), core::ValueError);
}

TEST(SgfWithBoardSize, RewritesOnlyTheRootSize) {
    EXPECT_EQ(sgf_with_board_size("(;GM[1]SZ[19]AB[aa];B[bb])", 13), QString("(;GM[1]SZ[13]AB[aa];B[bb])"));
    // Without an SZ property, one is put at the start of the root node. The escaped bracket must
    // not end the comment text early.
    EXPECT_EQ(sgf_with_board_size("(;GM[1]C[a \\] b]AB[cc])", 9), QString("(;SZ[9]GM[1]C[a \\] b]AB[cc])"));
    EXPECT_EQ(sgf_with_board_size("(;SZ[19];B[tt])", 9), QString("(;SZ[9];B[tt])")); // a pass
    struct Bad {
        const char *sgf;
        int size;
        const char *message;
    };
    // Letters count from a = 1: k is 11 and j is 10, both beyond 9, while s is 19 and p is 16,
    // both beyond 13. The rectangle aa:jj fails by its far corner, and in the label pp:A the point
    // before the colon is what counts.
    const Bad cases[] = {
        {"(;SZ[19])", 1, "Board size must be between 2 and 52."},
        {"(;SZ[19])", 53, "Board size must be between 2 and 52."},
        {"   ", 9, "A readable SGF is required."},
        {"(;SZ[19]AB[kk])", 9, "AB[kk] lies outside the proposed board. Coordinates were not changed."},
        {"(;SZ[19];W[ss])", 13, "W[ss] lies outside the proposed board. Coordinates were not changed."},
        {"(;SZ[19]AW[aa:jj])", 9, "AW[aa:jj] lies outside the proposed board. Coordinates were not changed."},
        {"(;SZ[19]LB[pp:A])", 13, "LB[pp:A] lies outside the proposed board. Coordinates were not changed."},
    };
    for (const auto &k : cases) {
        try {
            sgf_with_board_size(k.sgf, k.size);
            // Reaching this line means that the bad input was accepted.
            ADD_FAILURE() << k.sgf;
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), QString(k.message)) << k.sgf;
        }
    }
}

TEST_F(PlacementsTest, BoardSizesRewriteSgfAndMoveRanges) {
    auto all = load_placements(ids.book_en, 1, 3);
    save_placement(ids.book_en, all[0], BoardView(1, 9, 11, 19));
    EXPECT_EQ(message_of<core::ValueError>([&] { save_board_sizes(ids.book_en, {all[2]}, 13); }),
              QString("Assign an SGF to every selected frame first."));
    // stale names the same diagram as all[0] but carries another SGF. Together they contradict
    // each other inside the batch; alone, stale disagrees with the database, and the two cases
    // have different messages.
    Placement stale = all[0];
    stale.sgf = "(;SZ[19]AB[bb])";
    EXPECT_EQ(message_of<core::ValueError>([&] {
                  save_board_sizes(ids.book_en, {all[0], stale}, 13);
              }),
              QString("SGF changed; reload the list."));
    EXPECT_EQ(message_of<core::ValueError>([&] { save_board_sizes(ids.book_en, {stale}, 13); }),
              QString("SGF changed; reload the list before saving."));
    // Size 19 is the size this SGF already has, so the wrong book is what makes the save fail.
    EXPECT_EQ(message_of<core::ValueError>([&] { save_board_sizes(ids.book_bare, {all[0]}, 19); }),
              QString("Diagram belongs to another book or is no longer assigned. Reload the list."));
    // SGF_19 has stones on pd and dp: off a 13x13 board.
    EXPECT_EQ(message_of<core::ValueError>([&] { save_board_sizes(ids.book_en, {all[0]}, 13); }),
              QString("AB[pd] lies outside the proposed board. Coordinates were not changed."));

    // all[1] is listed twice but counted once, so the result is 2. The SGF of all[0] already has
    // size 19, and its text and range come out unchanged.
    EXPECT_EQ(save_board_sizes(ids.book_en, {all[1], all[0], all[1]}, 19), 2);
    const auto after = load_placements(ids.book_en, 1, 3);
    EXPECT_EQ(after[0].sgf, QString(SGF_19));
    EXPECT_EQ(after[0].stored, BoardView(1, 9, 11, 19));
    // Growing from 9 to 19 changes SZ alone; the stone keeps its letters cc.
    EXPECT_EQ(after[1].sgf, QString("(;GM[1]SZ[19]AB[cc])"));
}

} // namespace
