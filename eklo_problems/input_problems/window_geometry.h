#pragma once
// The rules that fit the problem editor window around its board: the canvas asks for exactly the
// board's size, the sash sits just right of the canvas, the fitted window height is bounded by the
// screen, and the widest width seen becomes a cap. Window-free, so every figure is checked alone.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input {

// What the canvas size depends on. Without a renderer, margin and cell are absent.
struct CanvasExtent {
    std::optional<double> margin;
    std::optional<double> cell;
    int preferred_cell = 0;
    bool full_board_forced = false;
    int board_columns = 19, board_rows = 19;
    std::optional<int> visible_columns, visible_rows;
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize &) const = default;
};

struct WindowGeometry {
    int width = 0, height = 0, left = 0, top = 0;
    bool operator==(const WindowGeometry &) const = default;
};

inline constexpr int RIGHT_PANE_MIN_WIDTH = 260;
inline constexpr int MIN_WINDOW_WIDTH = 920;
inline constexpr int MIN_WINDOW_HEIGHT = 680;
inline constexpr int DEFAULT_TRIM_DELAY_MS = 280;
inline constexpr int VIEW_CHANGE_TRIM_DELAY_MS = 100;

PixelSize desired_canvas_dimensions(const CanvasExtent &extent);
// The sash position and the left pane's target width: the canvas and its 2-pixel gaps.
inline int target_left_width(int canvas_width) { return canvas_width + 4; }
int recommended_window_width(int canvas_width, int right_min_width = RIGHT_PANE_MIN_WIDTH);
// The canvas, the rows around the split, at least 680, at most 90 % of the screen unless that is
// below 680.
int desired_window_height(int canvas_height, int screen_height);

// "WxH+X+Y" (offsets may be negative); nothing for any other text.
std::optional<WindowGeometry> parse_window_geometry(const QString &text);
QString window_geometry_text(const WindowGeometry &g);

// The fitting: nothing when the window is within 5 pixels of the desired size, else the desired
// size at a left and top of at least 40.
std::optional<WindowGeometry> fitted_geometry(const WindowGeometry &current, int desired_width, int desired_height);

// The cap only grows: a width that is no whole positive number is ignored, a width more than one
// pixel above the cap (or the first one) becomes the cap. Returns whether the cap changed.
bool offer_width_cap(std::optional<int> &cap, const QVariant &width);

// The restored geometry was saved with the current cell size and board type, so the first fitting
// leaves the window as restored.
bool restored_geometry_fits(const QVariantMap &settings);

// The sash snaps back to the target when it is more than 6 pixels away from it.
inline bool sash_needs_snap(int sash, int target) { return sash < target - 6 || sash > target + 6; }

} // namespace eklo::problems::input
