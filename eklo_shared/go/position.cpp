/*
 * Keeps the stones in a flat cell array with a border ring and updates a hash with each stone
 * placed or taken. The play overloads end in play_cell or pass: play_cell places the stone, takes
 * enemy chains, tests its own chain, then fills the undo record and sets the ko point. Chains are
 * found by search_chain, which leaves its result in a per-thread buffer that must be read before
 * the next search on that thread. Index 0 is a corner of the ring, so it can stand for "no ko
 * point" and, in a record, for a pass.
 */
#include "eklo_shared/go/position.h"

#include "eklo_core/errors.h"

#include <algorithm>
#include <array>

namespace eklo::go {

namespace {

// Search buffers shared by every position of a thread, so chains cost no allocation.
struct Scratch {
    // A cell counts as visited when its mark equals the current generation, so a new search needs
    // no clearing.
    std::array<std::uint32_t, MAX_CELLS> mark{};
    std::uint32_t generation = 0;
    // Cells are marked when pushed, so a search pushes each one at most once and MAX_CELLS entries
    // are enough.
    std::array<std::int16_t, MAX_CELLS> stack{};
    std::array<std::int16_t, MAX_CELLS> chain{};

    std::uint32_t next_generation() {
        // When the counter wraps, old marks could equal a new generation, so they are wiped.
        // Generation 0 is skipped because it is the value of a wiped mark.
        if (++generation == 0) {
            mark.fill(0);
            generation = 1;
        }
        return generation;
    }
};

thread_local Scratch scratch;

// Depth-first search of the chain through start into scratch.chain, neighbours taken left, right,
// above, below. Returns the chain's size, or 0 as soon as a liberty shows when stop_at_liberty.
int search_chain(const Cell *cells, int stride, int start, bool stop_at_liberty, bool *has_liberty = nullptr) {
    Scratch &s = scratch;
    const std::uint32_t gen = s.next_generation();
    const Cell own = cells[start];
    const int offsets[4] = {-1, 1, -stride, stride};
    int top = 0;
    int count = 0;
    bool free = false;
    s.stack[static_cast<size_t>(top++)] = static_cast<std::int16_t>(start);
    s.mark[static_cast<size_t>(start)] = gen;
    while (top > 0) {
        const int at = s.stack[static_cast<size_t>(--top)];
        s.chain[static_cast<size_t>(count++)] = static_cast<std::int16_t>(at);
        for (const int off : offsets) {
            const int next = at + off;
            // There is no bounds test: only cells equal to the start cell are pushed, so the
            // search stops at the ring and never reads past it.
            const Cell v = cells[next];
            if (v == CELL_EMPTY) {
                // scratch.chain is only partly filled here, so a caller that gets 0 must not read
                // it.
                if (stop_at_liberty) return 0;
                free = true;
                continue;
            }
            if (v != own || s.mark[static_cast<size_t>(next)] == gen) continue;
            s.mark[static_cast<size_t>(next)] = gen;
            s.stack[static_cast<size_t>(top++)] = static_cast<std::int16_t>(next);
        }
    }
    if (has_liberty) *has_liberty = free;
    return count;
}

// Each step can be inverted (a shifted xor, an odd multiplier), so different inputs give different
// outputs.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

namespace {

// The keys of every flat index (black, white; zero on the border) of one board size.
std::shared_ptr<const std::vector<std::uint64_t>> key_layout(const BoardSize &size, const ZobristTable &table) {
    // Each cell has two slots, at i * 2 and i * 2 + 1. Ring slots keep their 0 and so add nothing
    // to a hash.
    auto keys = std::make_shared<std::vector<std::uint64_t>>(static_cast<size_t>(size.cell_count()) * 2, 0);
    for (int y = 1; y <= size.height(); ++y) {
        for (int x = 1; x <= size.width(); ++x) {
            const size_t i = static_cast<size_t>(size.index({x, y}));
            (*keys)[i * 2] = table.key({x, y}, Color::Black);
            (*keys)[i * 2 + 1] = table.key({x, y}, Color::White);
        }
    }
    return keys;
}

// Layouts of the built-in table, made once per size and thread: replays build many positions.
std::shared_ptr<const std::vector<std::uint64_t>> builtin_layout(const BoardSize &size) {
    thread_local std::vector<std::shared_ptr<const std::vector<std::uint64_t>>> cache(
        static_cast<size_t>(MAX_BOARD_SIZE * MAX_BOARD_SIZE));
    // Height picks the row and width the column of the cache, so 9x13 and 13x9 have separate
    // slots. Being per thread, the cache needs no lock.
    auto &slot = cache[static_cast<size_t>((size.height() - 1) * MAX_BOARD_SIZE + (size.width() - 1))];
    if (!slot) slot = key_layout(size, *ZobristTable::builtin());
    return slot;
}

} // namespace

Position::Position(BoardSize size, std::shared_ptr<const ZobristTable> table)
    : size_(size), cells_(static_cast<size_t>(size.cell_count()), CELL_BORDER) {
    // This must come before key_layout, which asks the table for the keys of every point of the
    // board.
    if (table && !table->covers(size_)) {
        throw core::ValueError(QStringLiteral("The position keys cover %1x%2 lines, not %3x%4")
                                   .arg(table->width())
                                   .arg(table->height())
                                   .arg(size_.width())
                                   .arg(size_.height()));
    }
    keys_ = table ? key_layout(size_, *table) : builtin_layout(size_);
    // The array starts out as all border; emptying only the playing points leaves the ring around
    // them. hash_ stays 0 because an empty cell has key 0.
    for (int y = 1; y <= size_.height(); ++y) {
        std::fill_n(cells_.begin() + size_.index({1, y}), size_.width(), CELL_EMPTY);
    }
}

std::uint64_t Position::key(int index, Cell value) const {
    const size_t i = static_cast<size_t>(index) * 2;
    if (value == CELL_BLACK) return (*keys_)[i];
    if (value == CELL_WHITE) return (*keys_)[i + 1];
    // Markers take their key from the point's black key shifted by a multiple of the value, so two
    // different markers on one point get different keys.
    if (value >= FIRST_MARKER) return mix((*keys_)[i] + 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(value));
    return 0;
}

void Position::put(int index, Cell value) {
    Cell &c = cells_[static_cast<size_t>(index)];
    // Xor takes the old value's key out and puts the new one in. It must run before the assignment
    // below, as c still holds the old value. Code that writes cells_ directly has to restore hash_
    // itself.
    hash_ ^= key(index, c) ^ key(index, value);
    c = value;
}

std::uint64_t Position::compute_hash() const {
    std::uint64_t h = 0;
    for (int i = 0; i < size_.cell_count(); ++i) h ^= key(i, cells_[static_cast<size_t>(i)]);
    return h;
}

Color Position::color_at(const Point &p) const {
    const Cell c = cell_at(p);
    return c == CELL_BLACK ? Color::Black : c == CELL_WHITE ? Color::White : Color::Empty;
}

std::optional<Point> Position::ko_point() const {
    if (!ko_index_) return std::nullopt;
    return size_.point(ko_index_);
}

PlayResult Position::play(const Point &p, Color c, const PlayRules &rules, UndoRecord *undo) {
    const int index = size_.checked_index(p);
    if (c == Color::Empty) throw core::ValueError(QStringLiteral("A play needs a colour: black or white"));
    return play_cell(index, cell_of(c), cell_of(opponent(c)), rules, undo);
}

PlayResult Position::play(const Move &m, const PlayRules &rules, UndoRecord *undo) {
    if (m.is_pass()) return pass(undo);
    return play(*m.point, m.color, rules, undo);
}

PlayResult Position::pass(UndoRecord *undo) {
    if (undo) {
        // Index 0 tells undo that no cell changed, so the fields about stones can keep values from
        // an earlier use.
        undo->index = 0;
        undo->taken = 0;
        undo->removed.clear();
        undo->hash = hash_;
        undo->ko_index = ko_index_;
        undo->ko_cell = ko_cell_;
        undo->prisoners[0] = prisoners_[0];
        undo->prisoners[1] = prisoners_[1];
    }
    ko_index_ = 0;
    ko_cell_ = CELL_EMPTY;
    removed_.clear();
    return {};
}

// Reads scratch.chain, so no other search may run between finding the chain and this call. Points
// are appended, which keeps the chains of one play in the order they were taken.
void Position::remove_chain(int count) {
    for (int k = 0; k < count; ++k) {
        const int at = scratch.chain[static_cast<size_t>(k)];
        put(at, CELL_EMPTY);
        removed_.push_back(size_.point(at));
    }
}

PlayResult Position::play_cell(int index, Cell own, Cell enemy, const PlayRules &rules, UndoRecord *undo) {
    const Cell before = cells_[static_cast<size_t>(index)];
    if (!size_.contains(size_.point(index)) || own == CELL_EMPTY || own == CELL_BORDER) {
        throw core::ValueError(QStringLiteral("Not a play on the board"));
    }
    // This refusal and the ko one return before any member or the undo record is written.
    if (before != CELL_EMPTY && rules.occupied == OccupiedRule::Refuse) return {PlayStatus::Occupied, {}, {}};
    // The ban holds only for the colour that lost the stone; the other side may fill the ko point.
    if (rules.ko == KoRule::Refuse && index == ko_index_ && own == ko_cell_) return {PlayStatus::Ko, {}, {}};

    const std::uint64_t old_hash = hash_;
    const int stride = size_.stride();
    const Cell *cells = cells_.data();
    removed_.clear();
    // The stone goes down before the searches, because it may fill the last liberty of a
    // neighbouring chain.
    put(index, own);

    const int offsets[4] = {-1, 1, -stride, stride};
    int taken = 0;
    if (enemy != CELL_EMPTY && enemy != own) {
        for (const int off : offsets) {
            const int n = index + off;
            // When two neighbours belong to one chain, removing it at the first empties the
            // second, so it is not counted twice.
            if (cells[n] != enemy) continue;
            const int count = search_chain(cells, stride, n, true);
            if (count == 0) continue;
            remove_chain(count);
            taken += count;
        }
    }

    // The own chain is tested after the captures: a taken chain frees a point next to this stone,
    // so a play that captures is never suicide. A result of 0 means the chain has a liberty.
    int self_count = search_chain(cells, stride, index, true);
    if (self_count > 0) {
        if (rules.suicide == SuicideRule::Refuse) {
            for (int k = 0; k < taken; ++k)
                cells_[static_cast<size_t>(size_.index(removed_[static_cast<size_t>(k)]))] = enemy;
            cells_[static_cast<size_t>(index)] = before;
            hash_ = old_hash;
            removed_.clear();
            return {PlayStatus::Suicide, {}, {}};
        }
        if (rules.suicide == SuicideRule::RemoveChain) {
            remove_chain(self_count);
        } else {
            // The chain stays on the board, so it must not count as prisoners below.
            self_count = 0;
        }
    }

    // The record is filled after the last possible refusal but before the prisoners and the ko
    // point change, so it holds their values from before the play.
    if (undo) {
        undo->index = index;
        undo->placed = own;
        undo->replaced = before;
        undo->taken_kind = enemy;
        undo->taken = taken;
        undo->removed.clear();
        for (const Point &p : removed_) undo->removed.push_back(static_cast<std::int16_t>(size_.index(p)));
        undo->hash = old_hash;
        undo->ko_index = ko_index_;
        undo->ko_cell = ko_cell_;
        undo->prisoners[0] = prisoners_[0];
        undo->prisoners[1] = prisoners_[1];
    }

    auto count_prisoners = [this](Cell kind, int n) {
        if (kind == CELL_BLACK) prisoners_[0] += n;
        else if (kind == CELL_WHITE) prisoners_[1] += n;
    };
    count_prisoners(enemy, taken);
    count_prisoners(own, self_count);

    // A single stone that took a single stone and has that point as its only liberty: the
    // other side may not retake at once.
    ko_index_ = 0;
    ko_cell_ = CELL_EMPTY;
    // If the new stone had a second liberty, a retake would not capture it; if it were part of a
    // larger chain, a retake could not take just one stone. Neither case is a ko.
    if (taken == 1 && self_count == 0) {
        int free = 0;
        bool alone = true;
        for (const int off : offsets) {
            const Cell v = cells[index + off];
            if (v == CELL_EMPTY) ++free;
            else if (v == own) alone = false;
        }
        if (alone && free == 1) {
            ko_index_ = size_.index(removed_[0]);
            ko_cell_ = enemy;
        }
    }

    // Taken enemy stones come first in removed_, own stones after them: with taken = 3 the first
    // three points are the captured ones. The spans point into removed_, so the next accepted play
    // overwrites what they show.
    const std::span<const Point> all(removed_);
    return {PlayStatus::Played, all.first(static_cast<size_t>(taken)), all.subspan(static_cast<size_t>(taken))};
}

// Expects the board as the recorded play left it. Cells are written directly because the saved
// hash is put back whole, so a set() made since the play would leave cells and hash out of step.
void Position::undo(const UndoRecord &r) {
    if (r.index) {
        for (size_t k = 0; k < r.removed.size(); ++k) {
            cells_[static_cast<size_t>(r.removed[k])] = static_cast<int>(k) < r.taken ? r.taken_kind : r.placed;
        }
        // This must follow the loop: a removed own chain includes the played point, which the loop
        // has just filled with the placed stone.
        cells_[static_cast<size_t>(r.index)] = r.replaced;
    }
    hash_ = r.hash;
    ko_index_ = r.ko_index;
    ko_cell_ = r.ko_cell;
    prisoners_[0] = r.prisoners[0];
    prisoners_[1] = r.prisoners[1];
    removed_.clear();
}

// The hash needs no update, since border and empty cells both have key 0. The corner beyond both
// edges stays border, as no playing point touches it.
void Position::open_far_edges(bool beyond_last_column, bool beyond_last_row) {
    if (beyond_last_column) {
        for (int y = 1; y <= size_.height(); ++y)
            cells_[static_cast<size_t>(y * size_.stride() + size_.width() + 1)] = CELL_EMPTY;
    }
    if (beyond_last_row) {
        for (int x = 1; x <= size_.width(); ++x)
            cells_[static_cast<size_t>((size_.height() + 1) * size_.stride() + x)] = CELL_EMPTY;
    }
}

void Position::set(const Point &p, Color c) { set_cell(size_.checked_index(p), cell_of(c)); }

void Position::set_cell(int index, Cell value) {
    if (!size_.contains(size_.point(index)) || value == CELL_BORDER) {
        throw core::ValueError(QStringLiteral("Not a point of the board"));
    }
    // Going through put keeps the hash right. Prisoners stay as they are, and a chain may be left
    // without liberties.
    put(index, value);
    ko_index_ = 0;
    ko_cell_ = CELL_EMPTY;
}

// Only playing points are emptied, so far edges that were opened stay open.
void Position::clear() {
    for (int y = 1; y <= size_.height(); ++y) {
        for (int x = 1; x <= size_.width(); ++x) cells_[static_cast<size_t>(size_.index({x, y}))] = CELL_EMPTY;
    }
    hash_ = 0;
    ko_index_ = 0;
    ko_cell_ = CELL_EMPTY;
    prisoners_[0] = prisoners_[1] = 0;
    removed_.clear();
}

std::vector<Point> Position::chain(const Point &p) const {
    std::vector<Point> out;
    const Cell c = cell_at(p);
    if (c == CELL_EMPTY || c == CELL_BORDER) return out;
    // The search must not stop at a liberty here, as the whole chain is wanted. The points are
    // copied out because the next search overwrites the buffer.
    const int count = search_chain(cells_.data(), size_.stride(), size_.index(p), false);
    out.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) out.push_back(size_.point(scratch.chain[static_cast<size_t>(k)]));
    return out;
}

int Position::liberties(const Point &p) const {
    const Cell c = cell_at(p);
    if (c == CELL_EMPTY || c == CELL_BORDER) return 0;
    const int stride = size_.stride();
    const int count = search_chain(cells_.data(), stride, size_.index(p), false);
    // The chain is in scratch.chain; count distinct empty neighbours with a fresh mark.
    const std::uint32_t gen = scratch.next_generation();
    int libs = 0;
    const int offsets[4] = {-1, 1, -stride, stride};
    for (int k = 0; k < count; ++k) {
        for (const int off : offsets) {
            const int n = scratch.chain[static_cast<size_t>(k)] + off;
            if (cells_[static_cast<size_t>(n)] != CELL_EMPTY || scratch.mark[static_cast<size_t>(n)] == gen) continue;
            scratch.mark[static_cast<size_t>(n)] = gen;
            ++libs;
        }
    }
    return libs;
}

} // namespace eklo::go
