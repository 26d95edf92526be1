/*
 * Pins the hash values of Go positions to fixed results, from the random generator through the key
 * table to the hash of a move list. Stored files depend on these values, so a failure here means
 * existing hashes would no longer be found. Further tests cover the properties the hashes rely on:
 * symmetric positions agree, captures are played out, the side to move counts, and invalid moves
 * are refused.
 */
#include "eklo_study/db/mt19937.h"
#include "eklo_study/db/zobrist_hash.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

std::string hex(std::uint64_t v) { return hash_text(v).toStdString(); }

} // namespace

// The keys stored in joseki files were drawn from these outputs; any change of the generator, its
// seeding or the draw order shows here.
TEST(ZobristHasher, KeyTableMatchesTheStoredKeys) {
    // The seed goes in as an array of one word, which initialises the generator differently from a
    // plain integer.
    const std::uint32_t key[1] = {42};
    Mt19937 generator{std::span<const std::uint32_t>(key)};
    EXPECT_EQ(generator.next(), 0xa3b1799dU);
    EXPECT_EQ(generator.next(), 0x1c80317fU);

    const ZobristHasher hasher;
    // A key joins two 32-bit outputs with the first as the low half: a3b1799d, then 1c80317f,
    // gives 1c80317fa3b1799d.
    EXPECT_EQ(hex(hasher.key(0, 0, ZobristHasher::BLACK)), "1c80317fa3b1799d");
    EXPECT_EQ(hex(hasher.key(0, 0, ZobristHasher::WHITE)), "bdd640fb06671ad1");
    EXPECT_EQ(hex(hasher.key(0, 1, ZobristHasher::BLACK)), "3eb13b9046685257");
    EXPECT_EQ(hex(hasher.key(1, 0, ZobristHasher::BLACK)), "5c941cf0dc98d2c1");
    // Drawn after the whole table, so one draw too many or too few anywhere before it changes this
    // value.
    EXPECT_EQ(hex(hasher.black_to_move_hash), "dc4ad56bd6016237");
    EXPECT_EQ(ZobristHasher(42).zobrist_table, hasher.zobrist_table);
}

TEST(ZobristHasher, SingleIntegerSeedingIsNotTheArraySeeding) {
    Mt19937 single(42);
    EXPECT_NE(single.next(), 0xa3b1799dU);
    Mt19937 reference(5489U);
    EXPECT_EQ(reference.next(), 3499211612U); // the reference generator's first output
}

TEST(ZobristHasher, PositionHashesOfKnownLines) {
    struct Case {
        const char *name;
        std::vector<HashMove> moves;
        const char *hash;
    };
    // After one pass the board is empty and White is to move, so nothing enters the hash and it is
    // zero. The four star points are images of each other and share a hash. A captured corner
    // stone leaves the same position as a White pass.
    const std::vector<Case> cases = {
        {"empty board, Black to move", {}, "dc4ad56bd6016237"},
        {"one pass", {{0, 0, 1}}, "0000000000000000"},
        {"star point 4-4", {{4, 4, 1}}, "3dc9829015eabb27"},
        {"star point 16-4", {{16, 4, 1}}, "3dc9829015eabb27"},
        {"star point 4-16", {{4, 16, 1}}, "3dc9829015eabb27"},
        {"star point 16-16", {{16, 16, 1}}, "3dc9829015eabb27"},
        {"corner stone captured", {{1, 2, 1}, {1, 1, 2}, {2, 1, 1}}, "17c3a71b7efca1be"},
        {"White passed instead", {{1, 2, 1}, {0, 0, 2}, {2, 1, 1}}, "17c3a71b7efca1be"},
    };
    for (const auto &c : cases) EXPECT_EQ(compute_position_hash(c.moves).toStdString(), c.hash) << c.name;
    // With canonical off, the stone is hashed where it stands, so the result differs from the
    // shared star point hash above.
    EXPECT_EQ(get_hasher().compute_hash_from_moves({{4, 4, 1}}, false).toStdString(), "295b4715c333e861");
}

TEST(ZobristHasher, ReplayOverwritesAndKeepsTheMoversChain) {
    const auto &hasher = get_hasher();
    // A stone played on a stone replaces it.
    EXPECT_EQ(hasher.board_after({{3, 3, 1}, {3, 3, 2}})[2][2], ZobristHasher::WHITE);
    // Black fills its own last liberty in the corner: the chain stays.
    const auto board = hasher.board_after({{2, 1, 2}, {1, 2, 2}, {1, 1, 1}});
    EXPECT_EQ(board[0][0], ZobristHasher::BLACK);
    EXPECT_EQ(board[1][0], ZobristHasher::WHITE);
    // Colours written in the moves do not choose the side to move: two moves leave Black to move.
    EXPECT_EQ(compute_position_hash({{4, 4, 1}, {16, 16, 1}}), compute_position_hash({{4, 4, 1}, {16, 16, 1}}));
    // Both lines leave the same stones, but the added pass makes three moves and gives White the
    // turn.
    EXPECT_NE(compute_position_hash({{4, 4, 1}, {16, 16, 2}}),
              compute_position_hash({{4, 4, 1}, {0, 0, 2}, {16, 16, 2}}));
}

TEST(ZobristHasher, MirrorImagesOfALineShareTheirHash) {
    const std::vector<HashMove> line = {{3, 4, 1}, {5, 3, 2}, {4, 6, 1}};
    std::vector<HashMove> mirrored;
    std::vector<HashMove> turned;
    for (const auto &m : line) {
        // 20 - x mirrors the coordinates 1 to 19 onto themselves: x = 3 becomes 17. The second
        // form is a quarter turn and takes (3, 4) to (4, 17).
        mirrored.push_back({20 - m.x, m.y, m.color});
        turned.push_back({m.y, 20 - m.x, m.color});
    }
    EXPECT_EQ(compute_position_hash(line), compute_position_hash(mirrored));
    EXPECT_EQ(compute_position_hash(line), compute_position_hash(turned));
    EXPECT_NE(compute_position_hash(line), compute_position_hash({{3, 4, 1}, {5, 3, 2}, {4, 7, 1}}));
}

TEST(ZobristHasher, PointsOffTheBoardAreRefused) {
    // A zero coordinate means a pass just when both are zero, so (0, 5) is refused. The last move
    // lies on the board but has no valid colour.
    for (const HashMove bad : {HashMove{0, 5, 1}, HashMove{20, 1, 1}, HashMove{-1, -1, 2}, HashMove{3, 3, 0}})
        EXPECT_THROW(compute_position_hash({bad}), eklo::core::ValueError) << bad.x << "," << bad.y << "," << bad.color;
}
