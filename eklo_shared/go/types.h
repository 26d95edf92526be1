#pragma once
// Colours, points and moves of the Go kernel. Points are 1-based (x from the left, y from the
// top); a board of width x height lines sits inside a border ring, so every point has a flat index
// and four neighbours at fixed offsets.
#include <cstdint>
#include <optional>

namespace eklo::go {

enum class Color : std::int8_t { Empty = 0, Black = 1, White = 2 };

constexpr Color opponent(Color c) {
    return c == Color::Black ? Color::White : c == Color::White ? Color::Black : Color::Empty;
}

inline constexpr int MIN_BOARD_SIZE = 1;
inline constexpr int MAX_BOARD_SIZE = 52;
// Flat cells of the largest board, border ring included.
inline constexpr int MAX_CELLS = (MAX_BOARD_SIZE + 2) * (MAX_BOARD_SIZE + 2);

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point &) const = default;
    auto operator<=>(const Point &) const = default;
};

// A play or a pass (no point).
struct Move {
    Color color = Color::Black;
    std::optional<Point> point;

    static Move pass(Color c) { return Move{c, std::nullopt}; }
    bool is_pass() const { return !point.has_value(); }
    bool operator==(const Move &) const = default;
};

// The lines of a board (1 to 52 each way, rectangles allowed) and its flat layout: index
// y * stride + x with stride = width + 2, so row 0, row height + 1, column 0 and column width + 1
// are the border.
class BoardSize {
public:
    // Throws core::ValueError outside 1..52.
    BoardSize(int width = 19, int height = 19);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ + 2; }
    int cell_count() const { return (width_ + 2) * (height_ + 2); }
    int point_count() const { return width_ * height_; }

    bool contains(const Point &p) const { return p.x >= 1 && p.y >= 1 && p.x <= width_ && p.y <= height_; }
    int index(const Point &p) const { return p.y * stride() + p.x; }
    Point point(int index) const { return Point{index % stride(), index / stride()}; }
    // Throws core::ValueError for a point off the board.
    int checked_index(const Point &p) const;

    bool operator==(const BoardSize &) const = default;

private:
    int width_;
    int height_;
};

} // namespace eklo::go
