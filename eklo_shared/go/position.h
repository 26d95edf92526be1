#pragma once
// A Go position: a flat int8 array with a border ring, chains found without allocation, an
// incremental 64-bit Zobrist hash, the ko point and the prisoners. `play` returns the captured
// points and can fill an undo record, so a replay steps back without copying the board.
#include "eklo_shared/go/play_rules.h"
#include "eklo_shared/go/types.h"
#include "eklo_shared/go/zobrist.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace eklo::go {

// One cell of the flat array. Values from FIRST_MARKER on are other occupants a caller keeps on
// the board (free-text markers): they are never liberties, form chains with equal values only,
// and hash with keys derived from the point's own.
using Cell = std::int8_t;
inline constexpr Cell CELL_EMPTY = 0;
inline constexpr Cell CELL_BLACK = 1;
inline constexpr Cell CELL_WHITE = 2;
inline constexpr Cell CELL_BORDER = 3;
inline constexpr Cell FIRST_MARKER = 4;

constexpr Cell cell_of(Color c) { return static_cast<Cell>(c); }

enum class PlayStatus : std::uint8_t { Played, Occupied, Suicide, Ko };

struct PlayResult {
    PlayStatus status = PlayStatus::Played;
    // Stones of the other colour taken off, chain by chain in the order of the neighbours (left,
    // right, above, below), each chain in search order. Valid until the next change.
    std::span<const Point> captured;
    // The mover's own chain, when SuicideRule::RemoveChain took it off.
    std::span<const Point> self_captured;

    bool played() const { return status == PlayStatus::Played; }
};

// What `undo` needs to take one play (or pass) back. Reuse one record per depth: its buffer keeps
// its capacity.
struct UndoRecord {
    int index = 0; // 0 for a pass
    Cell placed = CELL_EMPTY;
    Cell replaced = CELL_EMPTY;
    Cell taken_kind = CELL_EMPTY;
    int taken = 0; // the first `taken` entries of `removed` were of `taken_kind`, the rest `placed`
    std::vector<std::int16_t> removed;
    std::uint64_t hash = 0;
    int ko_index = 0;
    Cell ko_cell = CELL_EMPTY;
    int prisoners[2] = {0, 0};
};

class Position {
public:
    // An empty board; keys default to the built-in table. Throws core::ValueError when the keys
    // do not cover the board.
    explicit Position(BoardSize size = BoardSize(), std::shared_ptr<const ZobristTable> keys = nullptr);

    const BoardSize &size() const { return size_; }

    Color color_at(const Point &p) const; // Empty for a marker or off the board
    Cell cell(int index) const { return cells_[static_cast<size_t>(index)]; }
    Cell cell_at(const Point &p) const { return size_.contains(p) ? cell(size_.index(p)) : CELL_BORDER; }
    std::span<const Cell> cells() const { return cells_; }

    std::uint64_t hash() const { return hash_; }
    // The hash summed from scratch (for checks).
    std::uint64_t compute_hash() const;
    // The point the last play's victim may not retake at once, if any, and who may not.
    std::optional<Point> ko_point() const;
    Color ko_color() const { return static_cast<Color>(ko_index_ ? ko_cell_ : CELL_EMPTY); }
    // Stones of this colour taken off the board so far.
    int prisoners(Color c) const { return c == Color::Black ? prisoners_[0] : c == Color::White ? prisoners_[1] : 0; }

    // Plays a stone. Throws core::ValueError for a point off the board or Color::Empty. A refused
    // play leaves everything as it was (and the undo record untouched).
    PlayResult play(const Point &p, Color c, const PlayRules &rules = {}, UndoRecord *undo = nullptr);
    // A pass is played; a pass only clears the ko point.
    PlayResult play(const Move &m, const PlayRules &rules = {}, UndoRecord *undo = nullptr);
    PlayResult pass(UndoRecord *undo = nullptr);
    // The general form over cells: `own` is placed, adjacent chains of `enemy` without liberty are
    // taken. Index must be a playing point, own not empty or border.
    PlayResult play_cell(int index, Cell own, Cell enemy, const PlayRules &rules, UndoRecord *undo = nullptr);
    // Takes back the play the record was filled by; records go back in reverse order.
    void undo(const UndoRecord &record);

    // For a board that runs on past the points a caller can name: the ring beyond the last column
    // and/or the last row becomes free points that are never played, so they are liberties.
    void open_far_edges(bool beyond_last_column, bool beyond_last_row);

    // Setup: puts a value on a point (no captures) and clears the ko point.
    void set(const Point &p, Color c);
    void set_cell(int index, Cell value);
    void clear();

    // The chain through a point (empty for a free point) and its number of liberties.
    std::vector<Point> chain(const Point &p) const;
    int liberties(const Point &p) const;

    bool same_stones(const Position &other) const { return size_ == other.size_ && cells_ == other.cells_; }

private:
    std::uint64_t key(int index, Cell value) const;
    void put(int index, Cell value);
    void remove_chain(int count); // the chain just searched

    BoardSize size_;
    std::vector<Cell> cells_;
    std::shared_ptr<const std::vector<std::uint64_t>> keys_; // per flat index: black, white
    std::uint64_t hash_ = 0;
    int ko_index_ = 0;
    Cell ko_cell_ = CELL_EMPTY;
    int prisoners_[2] = {0, 0};
    std::vector<Point> removed_; // backs PlayResult's spans
};

} // namespace eklo::go
