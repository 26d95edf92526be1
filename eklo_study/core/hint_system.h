#pragma once
// The grey hint square that shows roughly where the next move lies.
#include <cstdint>
#include <optional>
#include <random>
#include <tuple>

namespace eklo::study {

class HintRegion {
public:
    // A square of `size` lines (held between 1 and 10) around the centre, moved onto the board.
    HintRegion(int center_x_, int center_y_, int size_, int board_size_ = 19);

    int center_x;
    int center_y;
    int size;
    int board_size;
    int min_x = 0;
    int min_y = 0;
    int max_x = 0;
    int max_y = 0;

    bool contains(int x, int y) const { return min_x <= x && x <= max_x && min_y <= y && y <= max_y; }
    std::tuple<int, int, int, int> get_bounds() const { return {min_x, min_y, max_x, max_y}; }
};

// The pixel rectangle a study board fills for a hint square: half a cell around the outer points.
struct HintPixelRect {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool operator==(const HintPixelRect &) const = default;
};
HintPixelRect hint_pixel_rect(const HintRegion &region, double margin = 30, double cell_size = 46.0);

class HintSystem {
public:
    // Without a seed the placement draws from an unpredictably seeded generator.
    explicit HintSystem(int board_size_ = 19, std::optional<std::uint32_t> seed = std::nullopt);

    int board_size;
    bool hint_enabled = false;
    std::optional<HintRegion> hint_region;
    int show_hint_after = 2;

    // A fresh square for the move at the target: flush in a corner when the target lies in one,
    // randomly shifted around it otherwise; it always holds the target.
    HintRegion create_hint(int target_x, int target_y, int size);
    bool should_show_hint(int attempt_number) const { return attempt_number >= show_hint_after; }
    void enable_hint() { hint_enabled = true; }
    void disable_hint() {
        hint_enabled = false;
        hint_region.reset();
    }
    bool is_hint_active() const { return hint_enabled && hint_region.has_value(); }
    std::optional<HintRegion> get_hint_region() const { return hint_enabled ? hint_region : std::nullopt; }

private:
    HintRegion corner_region(bool right, bool bottom, int size) const;
    std::mt19937 random_;
};

} // namespace eklo::study
