#pragma once
// The geometry behind the automatic move points: for one gap limit, the empty points that lie
// within a problem's stones (between the stones and the board edge for a corner or side problem,
// inside the stones' outline in the middle) and the outline itself. Pure functions of a position
// copy and the task rectangle.
#include "eklo_problems/input_problems/engine/engine_region.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace eklo::problems::input {

// A rectangle of board points, inclusive, from <= to.
struct TaskRect {
    int x1 = 1, y1 = 1, x2 = 19, y2 = 19;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    bool operator==(const TaskRect &) const = default;
};

// A board position with fractional coordinates.
struct BoardPos {
    double x = 0, y = 0;
    bool operator==(const BoardPos &) const = default;
};
using Segment = std::pair<BoardPos, BoardPos>;

struct AutoPointsCandidate {
    std::set<go::Point> allowed;
    std::vector<Segment> boundary;
};

enum class AutoPointsMethod { Corner, Side, Hull, Raster };

enum class BoardSide { Left, Right, Top, Bottom };
enum class BoardCorner { TopLeft, TopRight, BottomRight, BottomLeft };

struct EdgeAnchor {
    std::optional<BoardSide> side;
    std::optional<BoardCorner> corner;
};

// The side and corner the task rectangle is anchored to (its distance to them at most one line).
EdgeAnchor anchor_of(const BoardStones &board, const TaskRect &task);

// The stones' convex hull in monotone-chain order; points on a straight hull edge stay, so
// collinear stones give a list that runs out and back.
std::vector<BoardPos> convex_hull(const std::vector<go::Point> &stones);
// Where the hull crosses a row (`largest` picks the largest x, else the smallest); none when no
// edge meets the row. `column_of_row` swaps the roles of x and y.
std::optional<double> hull_crossing(const std::vector<BoardPos> &hull, double line, bool largest,
                                    bool along_columns = false);
inline std::optional<double> _x_at_y_on_hull(const std::vector<BoardPos> &hull, double y, bool largest) {
    return hull_crossing(hull, y, largest);
}
inline std::optional<double> _y_at_x_on_hull(const std::vector<BoardPos> &hull, double x, bool largest) {
    return hull_crossing(hull, x, largest, true);
}
// The corner polygon's candidate for the stones of `task` and a corner; none when it fails (fewer
// than three hull points or polygon vertices).
std::optional<AutoPointsCandidate> _build_corner_poly(const BoardStones &board, const TaskRect &task,
                                                      BoardCorner corner);
// Odd count of crossings to the right.
bool point_in_poly_strict(const BoardPos &p, const std::vector<BoardPos> &poly);
// On an edge (within 1e-9) or strictly inside.
bool point_in_poly_inclusive(const BoardPos &p, const std::vector<BoardPos> &poly);

// The candidate for gap limit `gap`: the first of the corner, side and hull methods that applies
// and succeeds, else the raster. `method` receives the one used.
AutoPointsCandidate compute_allowed_for_gap(const BoardStones &board, const TaskRect &task, int gap,
                                            AutoPointsMethod *method = nullptr);
// The methods that do not depend on the gap limit; none when none applies or succeeds.
std::optional<AutoPointsCandidate> geometric_candidate(const BoardStones &board, const TaskRect &task,
                                                       AutoPointsMethod *method = nullptr);
AutoPointsCandidate raster_candidate(const BoardStones &board, const TaskRect &task, int gap);

} // namespace eklo::problems::input
