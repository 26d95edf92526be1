#pragma once
// The key of a joseki position: a 64-bit Zobrist hash over a fixed key table (MT19937 seeded by
// array with the seed), taken on the smallest of the board's eight images, so every rotation and
// mirror image of a position with the same side to move has the same key. Keys stored in joseki
// files depend on the table, the canonical form and the text form, so all three are fixed.
#include "eklo_shared/go/zobrist.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace eklo::study {

// A move of the hasher: 1-based point, colour 1 (Black) or 2 (White); (0, 0) is a pass.
struct HashMove {
    int x = 0;
    int y = 0;
    int color = 1;
};

class ZobristHasher {
public:
    static constexpr int BOARD_SIZE = 19;
    static constexpr int EMPTY = 0;
    static constexpr int BLACK = 1;
    static constexpr int WHITE = 2;

    // Colour codes addressed board[x][y], both 0-based.
    using Board = std::array<std::array<std::uint8_t, BOARD_SIZE>, BOARD_SIZE>;

    explicit ZobristHasher(std::uint32_t seed = 42);

    // Key of a colour (1 or 2) at a 0-based point.
    std::uint64_t key(int x, int y, int color) const { return zobrist_table[x][y][color]; }
    std::uint64_t black_to_move_hash = 0;
    std::array<std::array<std::array<std::uint64_t, 3>, BOARD_SIZE>, BOARD_SIZE> zobrist_table{};

    QString hash_position(const Board &board, int to_move = BLACK, bool canonical = true) const;
    // Replays the moves on an empty board (stones overwrite, captures are taken, the mover's chain
    // stays) and hashes the result; White is to move after an odd number of moves. ValueError for
    // a point outside 1..19 other than the pass, or a colour other than 1 and 2.
    QString compute_hash_from_moves(const std::vector<HashMove> &moves, bool canonical = true) const;
    // The board the moves leave (the same replay).
    Board board_after(const std::vector<HashMove> &moves) const;

private:
    static Board _get_canonical_board(const Board &board);

    std::shared_ptr<const go::ZobristTable> position_keys_;
};

// 16 lower-case hexadecimal digits.
QString hash_text(std::uint64_t hash);

// The process-wide hasher (seed 42), made on first use.
const ZobristHasher &get_hasher();
QString compute_position_hash(const std::vector<HashMove> &moves);

} // namespace eklo::study
