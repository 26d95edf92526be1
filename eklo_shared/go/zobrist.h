#pragma once
// Position hash keys: one 64-bit key per point and colour, XORed over the stones on the board.
// The built-in table is fixed (generated from a constant seed), so hashes are stable across runs
// and builds; callers with stored hashes of their own supply their own keys.
#include "eklo_shared/go/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace eklo::go {

class ZobristTable {
public:
    // Keys for every point of a width x height board and both colours, asked once each.
    ZobristTable(int width, int height, const std::function<std::uint64_t(Point, Color)> &key_of);

    // The kernel's own table for boards up to 52x52.
    static std::shared_ptr<const ZobristTable> builtin();

    int width() const { return width_; }
    int height() const { return height_; }
    bool covers(const BoardSize &size) const { return size.width() <= width_ && size.height() <= height_; }
    // Color::Black or Color::White at a point inside the table.
    std::uint64_t key(const Point &p, Color c) const {
        return keys_[static_cast<size_t>(((p.y - 1) * width_ + (p.x - 1)) * 2 + (c == Color::White ? 1 : 0))];
    }

private:
    int width_;
    int height_;
    std::vector<std::uint64_t> keys_;
};

} // namespace eklo::go
