/*
 * Fills the key tables: the constructor asks a function for each key, and builtin feeds it keys
 * drawn from a fixed seed.
 */
#include "eklo_shared/go/zobrist.h"

#include "eklo_core/errors.h"

namespace eklo::go {

namespace {

// Advances state on each call, so a key depends on its place in the sequence.
std::uint64_t splitmix64(std::uint64_t &state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

ZobristTable::ZobristTable(int width, int height, const std::function<std::uint64_t(Point, Color)> &key_of)
    : width_(width), height_(height) {
    const BoardSize size(width, height); // checks the range
    keys_.resize(static_cast<size_t>(size.point_count()) * 2);
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            // Same layout as key(): two slots per point, row by row. With width 19, (1, 2) starts
            // at 38.
            const size_t at = static_cast<size_t>(((y - 1) * width + (x - 1)) * 2);
            keys_[at] = key_of(Point{x, y}, Color::Black);
            keys_[at + 1] = key_of(Point{x, y}, Color::White);
        }
    }
}

std::shared_ptr<const ZobristTable> ZobristTable::builtin() {
    // Built once, on the first call, then shared.
    static const std::shared_ptr<const ZobristTable> table = [] {
        // Keys drawn in a fixed order (rows, then columns, black before white) from a fixed seed.
        std::uint64_t state = 0x45B1C0D3A7E2F619ULL;
        std::vector<std::uint64_t> drawn(static_cast<size_t>(MAX_BOARD_SIZE * MAX_BOARD_SIZE * 2));
        for (std::uint64_t &k : drawn) k = splitmix64(state);
        // The constructor calls the lambda only while it runs, so holding drawn by reference is
        // enough.
        return std::make_shared<const ZobristTable>(MAX_BOARD_SIZE, MAX_BOARD_SIZE, [&](Point p, Color c) {
            return drawn[static_cast<size_t>(((p.y - 1) * MAX_BOARD_SIZE + (p.x - 1)) * 2 + (c == Color::White))];
        });
    }();
    return table;
}

} // namespace eklo::go
