/*
 * Exercises Position through drawn boards, random games and direct calls. The play table compares
 * status, resulting board and both lists of taken stones; the random tests compare the position
 * with earlier copies or with counts kept beside it. Ko, undo, hash keys, marker cells, tiny and
 * wide boards and error texts have tests of their own.
 */
#include "ascii_board.h"

#include "eklo_core/testing/error_message.h"
#include "eklo_shared/go/position.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace eklo::go;
using eklo::go::testing::position_from;
using eklo::go::testing::rows_of;
using eklo::testing::error_message;

namespace {

// Each rule set departs from the default in one field. The default, used by cases with {}, refuses
// suicide and occupied points, and the ko test below relies on it to refuse ko.
constexpr PlayRules KEEP{SuicideRule::KeepChain, KoRule::Refuse, OccupiedRule::Refuse};
constexpr PlayRules REMOVE{SuicideRule::RemoveChain, KoRule::Refuse, OccupiedRule::Refuse};
constexpr PlayRules OVERWRITE{SuicideRule::Refuse, KoRule::Refuse, OccupiedRule::Overwrite};
constexpr PlayRules NO_KO{SuicideRule::Refuse, KoRule::Allow, OccupiedRule::Refuse};

// captured lists the opponent's stones taken by the play, self_captured the mover's own stones
// removed by suicide. Both are compared as vectors, so the order of the points counts.
struct PlayCase {
    const char *name;
    std::vector<std::string> before;
    Point at;
    Color color;
    PlayRules rules;
    PlayStatus status;
    std::vector<std::string> after;
    std::vector<Point> captured;
    std::vector<Point> self_captured;
};

TEST(Position, PlaysByTheRulesItIsGiven) {
    // Lists start at the stone touching the played point: in "chain taken in search order" Black
    // at (3, 1) meets (2, 1) first, then (1, 1), while the white stone at (3, 2) lives on through
    // (3, 3). A removed own chain starts with the played stone itself. An overwritten stone
    // appears in neither list.
    const std::vector<PlayCase> cases = {
        {"corner capture",
         {"O....", "X....", "....."},
         {2, 1},
         Color::Black,
         {},
         PlayStatus::Played,
         {".X...", "X....", "....."},
         {{1, 1}},
         {}},
        {"two chains at once, left before right",
         {"OX.XO", ".O.O.", "....."},
         {3, 1},
         Color::White,
         {},
         PlayStatus::Played,
         {"O.O.O", ".O.O.", "....."},
         {{2, 1}, {4, 1}},
         {}},
        {"chain taken in search order",
         {"OO.X.", "XXOX.", "....."},
         {3, 1},
         Color::Black,
         {},
         PlayStatus::Played,
         {"..XX.", "XXOX.", "....."},
         {{2, 1}, {1, 1}},
         {}},
        {"suicide refused",
         {".X...", "X....", "....."},
         {1, 1},
         Color::White,
         {},
         PlayStatus::Suicide,
         {".X...", "X....", "....."},
         {},
         {}},
        {"suicide kept",
         {".X...", "X....", "....."},
         {1, 1},
         Color::White,
         KEEP,
         PlayStatus::Played,
         {"OX...", "X....", "....."},
         {},
         {}},
        {"suicide removes the own chain",
         {"O.X..", "XX...", "....."},
         {2, 1},
         Color::White,
         REMOVE,
         PlayStatus::Played,
         {"..X..", "XX...", "....."},
         {},
         {{2, 1}, {1, 1}}},
        {"a capture is no suicide",
         {"OX...", ".OX..", "X...."},
         {1, 2},
         Color::Black,
         {},
         PlayStatus::Played,
         {".X...", "XOX..", "X...."},
         {{1, 1}},
         {}},
        {"occupied refused",
         {"X....", ".....", "....."},
         {1, 1},
         Color::White,
         {},
         PlayStatus::Occupied,
         {"X....", ".....", "....."},
         {},
         {}},
        {"occupied overwritten",
         {"XO...", "O....", "....."},
         {2, 1},
         Color::Black,
         OVERWRITE,
         PlayStatus::Played,
         {"XX...", "O....", "....."},
         {},
         {}},
        {"overwrite that captures",
         {"O....", "X....", "....."},
         {1, 2},
         Color::White,
         OVERWRITE,
         PlayStatus::Played,
         {"O....", "O....", "....."},
         {},
         {}},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        Position pos = position_from(c.before);
        const PlayResult r = pos.play(c.at, c.color, c.rules);
        EXPECT_EQ(r.status, c.status);
        // For the refused cases after equals before, so this also checks that a refused play
        // leaves the board as it was.
        EXPECT_EQ(rows_of(pos), c.after);
        EXPECT_EQ(std::vector<Point>(r.captured.begin(), r.captured.end()), c.captured);
        EXPECT_EQ(std::vector<Point>(r.self_captured.begin(), r.self_captured.end()), c.self_captured);
        // Holds for refused plays, captures, removed chains and overwrites alike: a path that
        // changes a stone without updating the hash shows up here.
        EXPECT_EQ(pos.hash(), pos.compute_hash());
    }
}

TEST(Position, KoIsRefusedOnlyAtOnceAndOnlyWhenTheRulesSaySo) {
    // The white stone at (2, 2) has one liberty, (3, 2). Black's stone there takes it and is
    // itself left with (2, 2) as its only liberty, so an immediate retake would repeat the
    // position.
    const std::vector<std::string> ko = {".XO..", "XO.O.", ".XO..", "....."};
    Position pos = position_from(ko);
    ASSERT_TRUE(pos.play({3, 2}, Color::Black).played()); // takes O at (2, 2)
    EXPECT_EQ(pos.ko_point(), (Point{2, 2}));
    EXPECT_EQ(pos.ko_color(), Color::White);
    EXPECT_EQ(pos.play({2, 2}, Color::White).status, PlayStatus::Ko);
    // prisoners(c) counts the stones of colour c that were taken, not those that c has taken.
    EXPECT_EQ(pos.prisoners(Color::White), 1);

    // The retake is tried on a copy, because the rest of the test goes on from the position with
    // the ban in force.
    Position allowed = pos;
    EXPECT_TRUE(allowed.play({2, 2}, Color::White, NO_KO).played());
    EXPECT_EQ(allowed.prisoners(Color::Black), 1);

    // A threat elsewhere lifts the ban.
    ASSERT_TRUE(pos.play({5, 4}, Color::White).played());
    EXPECT_FALSE(pos.ko_point());
    // Black answers elsewhere and leaves the ko open, so White's retake at (2, 2) still captures
    // and is now allowed.
    ASSERT_TRUE(pos.play({1, 4}, Color::Black).played());
    EXPECT_TRUE(pos.play({2, 2}, Color::White).played());

    // Taking two stones, or a snapback shape, sets no ko point.
    Position two = position_from({"XOO.", "XOOX", ".XX.", "...."});
    // Black at (4, 1) fills the last liberty of the four white stones in the top two rows.
    // Refilling one point could not restore that board, so there is nothing to ban.
    ASSERT_TRUE(two.play({4, 1}, Color::Black).played());
    EXPECT_FALSE(two.ko_point());
}

TEST(Position, UndoStepsBackThroughARandomGame) {
    // The fixed seed repeats the same game for a given standard library; the braces around the two
    // coord calls draw x before y.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(1, 9);
    Position pos(BoardSize(9, 9));
    std::vector<UndoRecord> records;
    std::vector<Position> snapshots;
    Color to_play = Color::Black;
    int played = 0;
    for (int n = 0; n < 400; ++n) {
        // The copy is taken before the play and the record is added for it to fill. Both are
        // dropped again when the play is refused, so the last snapshot is the position from before
        // the play in the last record.
        snapshots.push_back(pos);
        records.emplace_back();
        // Tries 0, 37, 74 and so on up to 370 are passes, so undo also has to step back over turns
        // without a stone.
        const PlayResult r = n % 37 == 0
                                 ? pos.pass(&records.back())
                                 : pos.play({coord(rng), coord(rng)}, to_play, PlayRules::standard(), &records.back());
        if (!r.played()) {
            records.pop_back();
            snapshots.pop_back();
            continue;
        }
        ++played;
        to_play = opponent(to_play);
    }
    // Without enough captures the way back would hardly test that taken stones return.
    ASSERT_GT(pos.prisoners(Color::Black) + pos.prisoners(Color::White), 10);
    // Records are undone newest first, since each one describes the change from the position just
    // before it.
    while (!records.empty()) {
        pos.undo(records.back());
        records.pop_back();
        const Position &want = snapshots.back();
        ASSERT_TRUE(pos.same_stones(want));
        ASSERT_EQ(pos.hash(), want.hash());
        ASSERT_EQ(pos.ko_point(), want.ko_point());
        ASSERT_EQ(pos.prisoners(Color::Black), want.prisoners(Color::Black));
        snapshots.pop_back();
    }
    // The game began on an empty board, and the XOR over no stones is 0.
    EXPECT_EQ(pos.hash(), 0u);
    EXPECT_GT(played, 80);
}

TEST(Position, UndoPutsBackAnOverwrittenStoneAndARemovedOwnChain) {
    // White at (2, 1) has no liberty and takes nothing, so the play removes (2, 1) and (1, 1).
    // Undo must bring back (1, 1) yet leave (2, 1) free.
    Position pos = position_from({"O.X..", "XX...", "....."});
    const Position before = pos;
    UndoRecord r;
    ASSERT_TRUE(pos.play({2, 1}, Color::White, REMOVE, &r).played());
    pos.undo(r);
    EXPECT_TRUE(pos.same_stones(before));
    // The same record is used again, so the second undo comes out right only if nothing of the
    // first play lingers in it. This time the black stone at (3, 1) has to return.
    ASSERT_TRUE(pos.play({3, 1}, Color::White, OVERWRITE, &r).played());
    pos.undo(r);
    EXPECT_TRUE(pos.same_stones(before));
    EXPECT_EQ(pos.hash(), before.hash());
}

TEST(Position, HashesTheStonesWhateverTheOrder) {
    Position a(BoardSize(9, 9));
    Position b(BoardSize(9, 9));
    // Both boards get the same three stones in a different order. XOR does not depend on order, so
    // the hashes must agree.
    a.play({3, 3}, Color::Black);
    a.play({7, 7}, Color::White);
    a.play({3, 7}, Color::Black);
    b.play({3, 7}, Color::Black);
    b.play({7, 7}, Color::White);
    b.play({3, 3}, Color::Black);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a.hash(), 0u);
    // Setting White over the black stone must take the old key out of the hash as well as put the
    // new one in.
    b.set({3, 3}, Color::White);
    EXPECT_NE(a.hash(), b.hash());

    // The built-in keys are fixed: stored repetition data stays valid from run to run.
    const auto keys = ZobristTable::builtin();
    // These are the first and the last of the 52 * 52 * 2 = 5408 keys drawn, so a changed seed,
    // generator or number of draws shows up here.
    EXPECT_EQ(keys->key({1, 1}, Color::Black), 13109538914663548152ULL);
    EXPECT_EQ(keys->key({52, 52}, Color::White), 1613130754897472090ULL);
}

TEST(Position, HashesWithTheKeysOfTheCaller) {
    // The key keeps x in the upper half, y from bit 8 and the colour in the lowest bits, so no two
    // stones share one. Black at (4, 4) gives (4 << 32) + 1025.
    auto keys = std::make_shared<ZobristTable>(
        19, 19, [](Point p, Color c) { return (static_cast<std::uint64_t>(p.x) << 32) | (p.y << 8) | int(c); });
    Position pos(BoardSize(19, 19), keys);
    pos.play({4, 4}, Color::Black);
    pos.play({16, 3}, Color::White);
    EXPECT_EQ(pos.hash(), keys->key({4, 4}, Color::Black) ^ keys->key({16, 3}, Color::White));
    EXPECT_EQ(error_message([&] { Position(BoardSize(21, 21), keys); }),
              "The position keys cover 19x19 lines, not 21x21");
}

TEST(Position, MarkersAreWallsThatPlainPlaysNeverTake) {
    Position pos = position_from({".O...", "O....", "....."});
    const Cell marker = FIRST_MARKER + 1;
    pos.set_cell(pos.size().index({1, 1}), marker);
    // The chain at (2, 1) counts (3, 1) and (2, 2). The marker at (1, 1) fills what would be a
    // third liberty.
    EXPECT_EQ(pos.liberties({2, 1}), 2);
    EXPECT_TRUE(pos.play({3, 1}, Color::Black).played());
    EXPECT_EQ(pos.cell_at({1, 1}), marker);
    EXPECT_NE(pos.hash(), 0u);
    EXPECT_EQ(pos.hash(), pos.compute_hash());
    // A marker played as its own kind takes chains of the kind it is told.
    Position m = position_from({"OX...", ".....", "....."});
    // The marker lands on (1, 2), the last liberty of the white stone at (1, 1). With CELL_WHITE
    // named as the kind to take, that stone goes and the black one stays.
    EXPECT_TRUE(m.play_cell(m.size().index({1, 2}), marker, CELL_WHITE, PlayRules::replay()).played());
    EXPECT_EQ(rows_of(m)[0], ".X...");
}

TEST(Position, ChainsAndLibertiesOnRectanglesAndTinyBoards) {
    Position one(BoardSize(1, 1));
    // The only point of a 1x1 board has no neighbours on the board, so a stone there never has a
    // liberty: suicide by default, kept with 0 liberties under KEEP.
    EXPECT_EQ(one.play({1, 1}, Color::Black).status, PlayStatus::Suicide);
    EXPECT_TRUE(one.play({1, 1}, Color::Black, KEEP).played());
    EXPECT_EQ(one.liberties({1, 1}), 0);

    // White at (51, 1) takes the black corner stone at (52, 1) and joins the two stones below. The
    // chain then has the liberties (50, 1), (50, 2) and (52, 1).
    Position wide = position_from({std::string(51, '.') + "X", std::string(50, '.') + "OO"});
    ASSERT_EQ(wide.size().width(), 52);
    EXPECT_TRUE(wide.play({51, 1}, Color::White).played());
    EXPECT_EQ(rows_of(wide)[0].substr(50), "O.");
    EXPECT_EQ(wide.liberties({51, 2}), 3);
    const std::vector<Point> chain = wide.chain({52, 2});
    // Compared as sets, so this test does not fix the order in which chain lists its points.
    EXPECT_EQ(std::set<Point>(chain.begin(), chain.end()), (std::set<Point>{{51, 1}, {51, 2}, {52, 2}}));
}

TEST(Position, BadInputGivesAClearError) {
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[] { BoardSize(0, 19); }, "Unsupported board size: 0x19 (1 to 52 lines)"},
        {[] { BoardSize(53, 53); }, "Unsupported board size: 53x53 (1 to 52 lines)"},
        {[] { BoardSize(19, -1); }, "Unsupported board size: 19x-1 (1 to 52 lines)"},
        {[] {
             // Point (0, 0) would have a flat index, but in the border ring, so it takes the range
             // check to turn it away.
             Position().play({0, 0}, Color::Black);
         },
         "Point (0, 0) is off the 19x19 board"},
        {[] {
             Position().play({20, 1}, Color::White);
         },
         "Point (20, 1) is off the 19x19 board"},
        {[] {
             Position().play({3, 3}, Color::Empty);
         },
         "A play needs a colour: black or white"},
        {[] {
             Position().set({1, 21}, Color::Black);
         },
         "Point (1, 21) is off the 19x19 board"},
    };
    for (const auto &[call, message] : cases) EXPECT_EQ(error_message(call), message);
    // A pass is no play on a point: it only clears the ko point.
    Position pos = position_from({".XO..", "XO.O.", ".XO..", "....."});
    // Black takes the stone at (2, 2), which sets the ko point that the pass then has to clear.
    pos.play({3, 2}, Color::Black);
    const std::uint64_t hash = pos.hash();
    EXPECT_TRUE(pos.play(Move::pass(Color::White)).played());
    // The ko point is no part of the hash: clearing it leaves the value alone.
    EXPECT_EQ(pos.hash(), hash);
    EXPECT_FALSE(pos.ko_point());
}

TEST(Position, AMillionMovesKeepCountsAndHash) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(1, 19);
    Position pos;
    Color c = Color::Black;
    long stones_played[2] = {0, 0};
    for (int n = 0; n < 1'000'000; ++n) {
        const PlayResult r = pos.play({coord(rng), coord(rng)}, c, PlayRules::standard());
        // A refused play keeps the same colour to move; only played stones are counted, at index 0
        // for Black and 1 for White.
        if (!r.played()) continue;
        ++stones_played[c == Color::White];
        c = opponent(c);
    }
    long on_board[2] = {0, 0};
    for (int y = 1; y <= 19; ++y) {
        for (int x = 1; x <= 19; ++x) {
            if (const Color s = pos.color_at({x, y}); s != Color::Empty) ++on_board[s == Color::White];
        }
    }
    // A played stone is either still on the board or among the prisoners of its colour, so the two
    // must add up to the stones played.
    EXPECT_EQ(on_board[0] + pos.prisoners(Color::Black), stones_played[0]);
    EXPECT_EQ(on_board[1] + pos.prisoners(Color::White), stones_played[1]);
    EXPECT_EQ(pos.hash(), pos.compute_hash());
}

} // namespace
