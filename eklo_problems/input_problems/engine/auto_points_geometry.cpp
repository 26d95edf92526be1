/*
 * Finds the empty points enclosed by a task rectangle's stones, and the line segments that outline
 * them. compute_allowed_for_gap collects the stones, builds their convex hull, picks a nearby
 * board edge or corner, and then tries a corner polygon, a side polygon and the hull itself,
 * keeping the first that gives a result. The cell raster is the last resort and the one method
 * that reads the gap. Coordinates are board lines counted from 1, with y growing from the top edge
 * to the bottom. Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "eklo_problems/input_problems/engine/auto_points_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace eklo::problems::input {

namespace {

using go::Color;
using go::Point;

// Slack for the on-the-outline test. Hull crossings can be fractions such as 10/3 that a double
// can't hold exactly, so a comparison with zero would lose points lying on such an edge.
constexpr double EDGE_EPS = 1e-9;

bool on_board(const BoardStones &board, int x, int y) {
    return x >= 1 && y >= 1 && x <= board.width && y <= board.height;
}

bool free_point(const BoardStones &board, int x, int y) {
    // The range test has to come first: it keeps board.at from being asked for a point off the
    // board.
    return on_board(board, x, y) && board.at(x, y) == Color::Empty;
}

// Both colours count alike. Points come out column by column, and a rectangle reaching past the
// board is cut to it by on_board.
std::vector<Point> stones_in(const BoardStones &board, const TaskRect &task) {
    std::vector<Point> out;
    for (int x = task.x1; x <= task.x2; ++x)
        for (int y = task.y1; y <= task.y2; ++y)
            if (on_board(board, x, y) && board.at(x, y) != Color::Empty) out.push_back({x, y});
    return out;
}

std::vector<Point> empties_in(const BoardStones &board, const TaskRect &task) {
    std::vector<Point> out;
    for (int x = task.x1; x <= task.x2; ++x)
        for (int y = task.y1; y <= task.y2; ++y)
            if (free_point(board, x, y)) out.push_back({x, y});
    return out;
}

// Twice the signed area of the triangle o, a, b; the sign gives the turn, which convex_hull relies
// on. For o (1,1), a (3,1), b (3,3) it is 2*2 - 0*2 = 4, positive for a turn from the x axis
// towards the y axis.
double cross(const BoardPos &o, const BoardPos &a, const BoardPos &b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counts the stones on the two lines nearest to the side: on a board 19 wide, Right takes x of 18
// and 19. anchor_of uses the count to break ties.
int near_count(const std::vector<Point> &stones, BoardSide side, int w, int h) {
    return static_cast<int>(std::count_if(stones.begin(), stones.end(), [&](const Point &p) {
        switch (side) {
        case BoardSide::Left: return p.x <= 2;
        case BoardSide::Right: return p.x >= w - 1;
        case BoardSide::Top: return p.y <= 2;
        case BoardSide::Bottom: return p.y >= h - 1;
        }
        return false;
    }));
}

// Drops every vertex equal to the one before it, then a last vertex equal to the first.
std::vector<BoardPos> without_repeats(const std::vector<BoardPos> &poly) {
    std::vector<BoardPos> out;
    for (const BoardPos &p : poly)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    // One removal is enough: neighbours already differ, so the vertex before the closing one can't
    // equal the first. A, A, B, A becomes A, B, A and then A, B.
    if (out.size() > 1 && out.back() == out.front()) out.pop_back();
    return out;
}

std::vector<Segment> edges_of(const std::vector<BoardPos> &poly) {
    std::vector<Segment> out;
    // The modulo joins the last vertex back to the first, so callers pass the polygon without a
    // repeated closing vertex.
    for (size_t i = 0; i < poly.size(); ++i) out.emplace_back(poly[i], poly[(i + 1) % poly.size()]);
    return out;
}

BoardPos pos(const Point &p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// --- corner polygon ----------------------------------------------------------------------------

struct CornerPick {
    BoardPos c;
    BoardPos p1, p2;
};

// The hull point that is best by `better` (a strict order on the hull's points).
template <typename Better>
BoardPos pick(const std::vector<BoardPos> &hull, Better better) {
    // Needs a hull that isn't empty, which corner_polygon ensures by its size check. The result is
    // an exact copy of a hull point, so it can be found again by equality.
    BoardPos best = hull.front();
    for (const BoardPos &p : hull)
        if (better(p, best)) best = p;
    return best;
}

// Outlines the area between a board corner and the far side of the hull. The polygon runs from the
// corner along the horizontal edge, across to p1, along a hull arc to p2, across to the vertical
// edge and back. With fewer than three hull points there is no arc to choose, and the caller goes
// on to the next method.
std::optional<AutoPointsCandidate> corner_polygon(const BoardStones &board, const TaskRect &task,
                                                  const std::vector<BoardPos> &hull, BoardCorner corner) {
    if (hull.size() < 3) return std::nullopt;
    const double W = board.width, H = board.height;
    // Largest x, then smallest y ... expressed as "a is better than b".
    const auto largest_x_smallest_y = [](const BoardPos &a, const BoardPos &b) {
        return a.x > b.x || (a.x == b.x && a.y < b.y);
    };
    const auto smallest_x_smallest_y = [](const BoardPos &a, const BoardPos &b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    };
    const auto largest_y_largest_x = [](const BoardPos &a, const BoardPos &b) {
        return a.y > b.y || (a.y == b.y && a.x > b.x);
    };
    const auto largest_y_smallest_x = [](const BoardPos &a, const BoardPos &b) {
        return a.y > b.y || (a.y == b.y && a.x < b.x);
    };
    const auto smallest_y_largest_x = [](const BoardPos &a, const BoardPos &b) {
        return a.y < b.y || (a.y == b.y && a.x > b.x);
    };
    BoardPos c, p1, p2;
    // Set again by each corner below: edge_x is the column of the vertical edge and edge_y the row
    // of the horizontal one.
    double edge_x = 1, edge_y = 1; // the corner's two board edge lines
    switch (corner) {
    case BoardCorner::TopLeft:
        c = {1, 1};
        p1 = pick(hull, largest_x_smallest_y);
        p2 = pick(hull, largest_y_largest_x);
        edge_x = 1, edge_y = 1;
        break;
    case BoardCorner::TopRight:
        c = {W, 1};
        p1 = pick(hull, smallest_x_smallest_y);
        p2 = pick(hull, largest_y_smallest_x);
        edge_x = W, edge_y = 1;
        break;
    case BoardCorner::BottomLeft:
        c = {1, H};
        p1 = pick(hull, largest_x_smallest_y);
        p2 = pick(hull, smallest_y_largest_x);
        edge_x = 1, edge_y = H;
        break;
    case BoardCorner::BottomRight:
        c = {W, H};
        p1 = pick(hull, largest_y_smallest_x);
        p2 = pick(hull, smallest_y_largest_x);
        edge_x = W, edge_y = H;
        break;
    }
    const auto index_of = [&](const BoardPos &p) {
        return static_cast<size_t>(std::find(hull.begin(), hull.end(), p) - hull.begin());
    };
    // p1 and p2 split the closed hull into two paths, one walked with rising and one with falling
    // indexes, both including the two end points. When p1 and p2 are the same point, neither loop
    // runs and both paths hold that single vertex.
    const size_t n = hull.size(), i1 = index_of(p1), i2 = index_of(p2);
    std::vector<BoardPos> forward{hull[i1]}, backward{hull[i1]};
    for (size_t i = i1; i != i2;) {
        i = (i + 1) % n;
        forward.push_back(hull[i]);
    }
    for (size_t i = i1; i != i2;) {
        i = (i + n - 1) % n;
        backward.push_back(hull[i]);
    }
    // The arc is the side of the hull that faces away from the corner: the path whose nearest
    // point keeps farthest from it. A sum of distances alone favours the longer path, and on a hull
    // that runs along both board edges that is the one hugging the corner, which leaves a sliver.
    const auto value = [&](const std::vector<BoardPos> &path) {
        double sum = 0, nearest = std::numeric_limits<double>::infinity();
        // The end points are left out because both paths share them. A path with nothing between
        // its ends keeps nearest at infinity, so a direct hull edge from p1 to p2 wins over a path
        // with points in between.
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            const double d = std::abs(path[i].x - c.x) + std::abs(path[i].y - c.y);
            sum += d;
            nearest = std::min(nearest, d);
        }
        return std::make_tuple(nearest, sum, path.size());
    };
    // Tuples compare nearest first, then the sum, then the length; a full tie goes to the forward
    // path.
    const std::vector<BoardPos> &path = value(forward) >= value(backward) ? forward : backward;
    // For the top left corner with p1 (6,3) and p2 (2,7) the outline is (1,1), (6,1), (6,3), the
    // arc, (2,7), (1,7) and back to (1,1).
    std::vector<BoardPos> poly{c, {p1.x, edge_y}, p1};
    for (size_t i = 1; i + 1 < path.size(); ++i) poly.push_back(path[i]);
    poly.push_back(p2);
    poly.push_back({edge_x, p2.y});
    poly.push_back(c);
    // A p1 or p2 that already lies on its edge line is entered twice above, and the corner closes
    // the list a second time. Both would become edges of length zero in edges_of.
    poly = without_repeats(poly);
    if (poly.size() < 3) return std::nullopt;

    const bool left = corner == BoardCorner::TopLeft || corner == BoardCorner::BottomLeft;
    const bool top = corner == BoardCorner::TopLeft || corner == BoardCorner::TopRight;
    // The scan covers the rectangle from the corner out to the farther of p1 and p2, not the task,
    // so points between the task and the board edge can be allowed too. In the example above it is
    // x 1 to 6 and y 1 to 7. The casts lose nothing because hull points are whole numbers.
    const int sx1 = left ? 1 : static_cast<int>(std::min({W, p1.x, p2.x}));
    const int sx2 = left ? static_cast<int>(std::max({1.0, p1.x, p2.x})) : board.width;
    const int sy1 = top ? 1 : static_cast<int>(std::min({H, p1.y, p2.y}));
    const int sy2 = top ? static_cast<int>(std::max({1.0, p1.y, p2.y})) : board.height;
    AutoPointsCandidate out;
    out.boundary = edges_of(poly);
    for (int x = sx1; x <= sx2; ++x)
        for (int y = sy1; y <= sy2; ++y) {
            if (!free_point(board, x, y)) continue;
            // Free points on the two edge lines are taken without asking the polygon; the others
            // count when inside it or on its outline.
            if (x == static_cast<int>(edge_x) || y == static_cast<int>(edge_y) ||
                point_in_poly_inclusive(pos({x, y}), poly))
                out.allowed.insert({x, y});
        }
    (void)task;
    return out;
}

// --- side polygon ------------------------------------------------------------------------------

std::optional<AutoPointsCandidate> side_polygon(const BoardStones &board, const TaskRect &task,
                                                const std::vector<Point> &stones, const std::vector<BoardPos> &hull,
                                                BoardSide side) {
    // Outlines the strip between one board edge and the side of the hull facing away from it,
    // sampled once per line. It needs at least one stone, since y0, y1, x0 and x1 start at
    // inverted limits; geometric_candidate returns earlier when there is none.
    const bool vertical = side == BoardSide::Left || side == BoardSide::Right;
    std::vector<BoardPos> poly;
    int ex1 = 1, ex2 = 1, ey1 = 1, ey2 = 1;
    int edge_line = 1;
    if (vertical) {
        int y0 = std::numeric_limits<int>::max(), y1 = std::numeric_limits<int>::min();
        for (const Point &p : stones) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const bool left = side == BoardSide::Left;
        const double e = left ? 1 : board.width;
        edge_line = static_cast<int>(e);
        poly.push_back({e, static_cast<double>(y0)});
        for (int y = y0; y <= y1; ++y) {
            // For the left edge the largest crossing is wanted, for the right edge the smallest:
            // both are the hull side farther from the edge. Rows run from the first to the last
            // stone row, so a hull of two or more points is met on each of them. The fallback to
            // the task's far line serves a hull of one point.
            double x = hull_crossing(hull, y, left).value_or(left ? task.x2 : task.x1);
            // Keeps the sample between the board edge and the task's far line.
            x = left ? std::min<double>(task.x2, std::max(1.0, x))
                     : std::max<double>(task.x1, std::min<double>(board.width, x));
            poly.push_back({x, static_cast<double>(y)});
        }
        poly.push_back({e, static_cast<double>(y1)});
        // The scan starts at the board edge even when the task starts one line in, so the edge
        // line can be allowed.
        ex1 = left ? 1 : task.x1;
        ex2 = left ? task.x2 : board.width;
        ey1 = y0, ey2 = y1;
    } else {
        int x0 = std::numeric_limits<int>::max(), x1 = std::numeric_limits<int>::min();
        for (const Point &p : stones) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        const bool top = side == BoardSide::Top;
        const double e = top ? 1 : board.height;
        edge_line = static_cast<int>(e);
        poly.push_back({static_cast<double>(x0), e});
        for (int x = x0; x <= x1; ++x) {
            // With the last argument true, the line is a column and the crossing comes back as a
            // row.
            double y = hull_crossing(hull, x, top, true).value_or(top ? task.y2 : task.y1);
            y = top ? std::min<double>(task.y2, std::max(1.0, y))
                    : std::max<double>(task.y1, std::min<double>(board.height, y));
            poly.push_back({static_cast<double>(x), y});
        }
        poly.push_back({static_cast<double>(x1), e});
        ex1 = x0, ex2 = x1;
        ey1 = top ? 1 : task.y1;
        ey2 = top ? task.y2 : board.height;
    }
    poly = without_repeats(poly);
    // Stones that share a single row beside a vertical edge give only an edge point and one
    // sample, which encloses nothing; the same holds for a single column beside a horizontal edge.
    if (poly.size() < 3) return std::nullopt;
    AutoPointsCandidate out;
    out.boundary = edges_of(poly);
    for (int x = ex1; x <= ex2; ++x)
        for (int y = ey1; y <= ey2; ++y) {
            if (!free_point(board, x, y)) continue;
            const bool on_edge = vertical ? x == edge_line : y == edge_line;
            if (on_edge || point_in_poly_inclusive(pos({x, y}), poly)) out.allowed.insert({x, y});
        }
    return out;
}

// --- hull polygon ------------------------------------------------------------------------------

bool on_segment_exact(const Point &p, const Segment &s) {
    // Rounding is harmless here because the caller's vertices are stones or whole steps between
    // them. Whole-number arithmetic then needs no tolerance: for (2,2) to (4,4) and the point
    // (3,3), both products are 2.
    const long ax = std::lround(s.first.x), ay = std::lround(s.first.y);
    const long bx = std::lround(s.second.x), by = std::lround(s.second.y);
    if ((bx - ax) * (p.y - ay) != (by - ay) * (p.x - ax)) return false;
    return p.x >= std::min(ax, bx) && p.x <= std::max(ax, bx) && p.y >= std::min(ay, by) && p.y <= std::max(ay, by);
}

// Takes the hull of the stones as the area, without a board edge. From three distinct stones on it
// returns a result, even for stones in one straight line, so geometric_candidate then has an
// answer and the raster isn't used. With fewer it declines.
std::optional<AutoPointsCandidate> hull_polygon(const BoardStones &board, const TaskRect &task,
                                                const std::vector<Point> &stones, const std::vector<BoardPos> &hull) {
    std::set<Point> distinct(stones.begin(), stones.end());
    if (distinct.size() < 3) return std::nullopt;
    const std::vector<BoardPos> h = without_repeats(hull);
    const double W = board.width, H = board.height;
    std::vector<BoardPos> q;
    for (size_t i = 0; i < h.size(); ++i) {
        const BoardPos &a = h[i], &b = h[(i + 1) % h.size()];
        q.push_back(a);
        // A hull edge lying along a board edge is cut into steps of one line. From (1,3) to (1,6)
        // the vertices (1,4) and (1,5) are added, which leaves the area as it was and makes the
        // outline three segments. Both directions are needed, as the hull runs up one side and
        // down the other.
        if (a.x == b.x && (a.x == 1 || a.x == W) && std::abs(b.y - a.y) > 1) {
            const double step = b.y > a.y ? 1 : -1;
            for (double y = a.y + step; step > 0 ? y < b.y : y > b.y; y += step) q.push_back({a.x, y});
        } else if (a.y == b.y && (a.y == 1 || a.y == H) && std::abs(b.x - a.x) > 1) {
            const double step = b.x > a.x ? 1 : -1;
            for (double x = a.x + step; step > 0 ? x < b.x : x > b.x; x += step) q.push_back({x, a.y});
        }
    }
    q = without_repeats(q);
    AutoPointsCandidate out;
    if (q.size() >= 3) out.boundary = edges_of(q);
    for (const Point &p : empties_in(board, task)) {
        // The outline is tested separately because point_in_poly_strict treats points on opposite
        // sides of a polygon differently. Together the two tests accept the whole rim.
        const bool on_boundary = std::any_of(out.boundary.begin(), out.boundary.end(),
                                             [&](const Segment &s) { return on_segment_exact(p, s); });
        if (on_boundary || point_in_poly_strict(pos(p), q)) out.allowed.insert(p);
    }
    return out;
}

} // namespace

// --- shared pieces ----------------------------------------------------------------------------

EdgeAnchor anchor_of(const BoardStones &board, const TaskRect &task) {
    const int w = board.width, h = board.height;
    const std::vector<Point> stones = stones_in(board, task);
    const std::array<BoardSide, 4> sides{BoardSide::Left, BoardSide::Right, BoardSide::Top, BoardSide::Bottom};
    // Lines between the task and each board edge, in the order Left, Right, Top, Bottom. d_of
    // indexes it with the enum's value, so the order here and the numbering of BoardSide must stay
    // in step.
    const std::array<int, 4> dist{task.x1 - 1, w - task.x2, task.y1 - 1, h - task.y2};
    const auto d_of = [&](BoardSide s) { return dist[static_cast<size_t>(s)]; };
    const auto near = [&](BoardSide s) { return near_count(stones, s, w, h); };
    EdgeAnchor anchor;
    const int m = *std::min_element(dist.begin(), dist.end());
    // A side counts only when the task reaches the first or second line from it: on a board 19
    // wide, x2 of 18 gives a distance of 1 and x2 of 17 gives none. Otherwise the side stays
    // unset, and so does the corner, which needs two such sides.
    if (m <= 1) {
        std::vector<BoardSide> at_m;
        for (BoardSide s : sides)
            if (d_of(s) == m) at_m.push_back(s);
        // Keeps the sides that share the highest score, so at least one remains for front(). Ties
        // are settled by stones near the edge, then by the length of the task along it, then by
        // the order of sides.
        const auto keep_best = [&](auto score) {
            int best = std::numeric_limits<int>::min();
            for (BoardSide s : at_m) best = std::max(best, score(s));
            std::erase_if(at_m, [&](BoardSide s) { return score(s) != best; });
        };
        keep_best(near);
        keep_best([&](BoardSide s) {
            return s == BoardSide::Left || s == BoardSide::Right ? task.y2 - task.y1 : task.x2 - task.x1;
        });
        anchor.side = at_m.front();
    }
    struct CornerSides {
        BoardCorner corner;
        BoardSide a, b;
    };
    const std::array<CornerSides, 4> corners{CornerSides{BoardCorner::TopLeft, BoardSide::Left, BoardSide::Top},
                                             CornerSides{BoardCorner::TopRight, BoardSide::Top, BoardSide::Right},
                                             CornerSides{BoardCorner::BottomRight, BoardSide::Right, BoardSide::Bottom},
                                             CornerSides{BoardCorner::BottomLeft, BoardSide::Bottom, BoardSide::Left}};
    std::vector<CornerSides> candidates;
    for (const CornerSides &c : corners)
        if (d_of(c.a) <= 1 && d_of(c.b) <= 1) candidates.push_back(c);
    if (candidates.empty()) return anchor;
    int smallest = std::numeric_limits<int>::max();
    // The corner with the smallest summed distance wins. A task covering the whole board has 0 for
    // all four corners, so the stones near the edges decide, and after them the fixed order below.
    for (const CornerSides &c : candidates) smallest = std::min(smallest, d_of(c.a) + d_of(c.b));
    std::erase_if(candidates, [&](const CornerSides &c) { return d_of(c.a) + d_of(c.b) != smallest; });
    if (candidates.size() > 1) {
        int most = std::numeric_limits<int>::min();
        for (const CornerSides &c : candidates) most = std::max(most, near(c.a) + near(c.b));
        std::erase_if(candidates, [&](const CornerSides &c) { return near(c.a) + near(c.b) != most; });
        for (BoardCorner preferred :
             {BoardCorner::TopRight, BoardCorner::TopLeft, BoardCorner::BottomRight, BoardCorner::BottomLeft})
            for (const CornerSides &c : candidates)
                if (c.corner == preferred) {
                    anchor.corner = preferred;
                    return anchor;
                }
    }
    // Reached when the distances left a single corner. With several, the loop above returns, since
    // its list names all four corners.
    anchor.corner = candidates.front().corner;
    return anchor;
}

// Builds the hull as two chains over the sorted points, one forwards and one backwards. Fewer than
// three distinct points are returned as they are, so callers must be ready for a hull of one or
// two points, or none.
std::vector<BoardPos> convex_hull(const std::vector<Point> &stones) {
    std::set<Point> distinct(stones.begin(), stones.end());
    std::vector<BoardPos> sorted;
    for (const Point &p : distinct) sorted.push_back(pos(p)); // a set of points orders by x, then y
    if (sorted.size() < 3) return sorted;
    // A point is dropped only on a strictly wrong turn, so stones on a straight hull edge stay as
    // vertices: (1,1), (2,1), (3,1) gives a cross product of 0 and keeps all three.
    const auto chain = [](const std::vector<BoardPos> &points) {
        std::vector<BoardPos> out;
        for (const BoardPos &p : points) {
            while (out.size() >= 2 && cross(out[out.size() - 2], out.back(), p) < 0) out.pop_back();
            out.push_back(p);
        }
        return out;
    };
    std::vector<BoardPos> lower = chain(sorted);
    std::vector<BoardPos> reversed(sorted.rbegin(), sorted.rend());
    std::vector<BoardPos> upper = chain(reversed);
    // Each chain ends where the other starts, so one copy of each end goes. For three stones a, b,
    // c in one line the result is a, b, c, b, with the middle one listed twice.
    lower.pop_back();
    upper.pop_back();
    lower.insert(lower.end(), upper.begin(), upper.end());
    return lower;
}

// Gives the outermost place where the hull meets a row, or a column when along_columns is set: the
// largest or the smallest coordinate on that line. It is empty when the hull has fewer than two
// points or the line misses it.
std::optional<double> hull_crossing(const std::vector<BoardPos> &hull, double line, bool largest, bool along_columns) {
    if (hull.size() < 2) return std::nullopt;
    // Along columns the roles of x and y change places.
    const auto along = [&](const BoardPos &p) { return along_columns ? p.y : p.x; };
    const auto across = [&](const BoardPos &p) { return along_columns ? p.x : p.y; };
    std::optional<double> best;
    const auto offer = [&](double v) {
        if (!best || (largest ? v > *best : v < *best)) best = v;
    };
    for (size_t i = 0; i < hull.size(); ++i) {
        const BoardPos &a = hull[i], &b = hull[(i + 1) % hull.size()];
        // An edge parallel to the line would divide by zero below. It counts only when it lies on
        // the line, and then offers its outer end.
        if (across(a) == across(b)) {
            if (across(a) == line) offer(largest ? std::max(along(a), along(b)) : std::min(along(a), along(b)));
            continue;
        }
        const double lo = std::min(across(a), across(b)), hi = std::max(across(a), across(b));
        // Both limits are included, so a line through a vertex meets the hull there; the two edges
        // sharing it offer the same value.
        if (line < lo || line > hi) continue;
        // Interpolates along the edge. For (3,2) to (5,6) and row 4 it gives 3 + (4 - 2) * (5 - 3)
        // / (6 - 2) = 4.
        offer(along(a) + (line - across(a)) * (along(b) - along(a)) / (across(b) - across(a)));
    }
    return best;
}

// Casts a ray towards larger x and flips the answer at each edge it crosses. Points on the outline
// get uneven answers: in the square from (1,1) to (4,4), (1,2) counts as inside and (4,2) as
// outside, so callers that want the rim test it themselves.
bool point_in_poly_strict(const BoardPos &p, const std::vector<BoardPos> &poly) {
    bool inside = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const BoardPos &a = poly[i], &b = poly[(i + 1) % poly.size()];
        // Comparing with > at both ends counts a vertex level with the ray for only one of two
        // edges passing through it, and skips horizontal edges before the division by b.y - a.y.
        if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) inside = !inside;
    }
    return inside;
}

bool point_in_poly_inclusive(const BoardPos &p, const std::vector<BoardPos> &poly) {
    for (size_t i = 0; i < poly.size(); ++i) {
        const BoardPos &a = poly[i], &b = poly[(i + 1) % poly.size()];
        // The product is near zero for a point on the edge's infinite line; the box tests then
        // limit it to the edge itself.
        if (std::abs((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) <= EDGE_EPS &&
            p.x >= std::min(a.x, b.x) - EDGE_EPS && p.x <= std::max(a.x, b.x) + EDGE_EPS &&
            p.y >= std::min(a.y, b.y) - EDGE_EPS && p.y <= std::max(a.y, b.y) + EDGE_EPS)
            return true;
    }
    return point_in_poly_strict(p, poly);
}

// Applies the corner method to a corner given by the caller, without asking anchor_of. Exceptions
// pass through here, unlike in geometric_candidate.
std::optional<AutoPointsCandidate> _build_corner_poly(const BoardStones &board, const TaskRect &task,
                                                      BoardCorner corner) {
    return corner_polygon(board, task, convex_hull(stones_in(board, task)), corner);
}

// Tries the methods from the most to the least tied to the board edge. `method` may be null and is
// written only when a candidate is returned.
std::optional<AutoPointsCandidate> geometric_candidate(const BoardStones &board, const TaskRect &task,
                                                       AutoPointsMethod *method) {
    try {
        const std::vector<Point> stones = stones_in(board, task);
        // Has to come before the methods below, because side_polygon takes the extremes of the
        // stones.
        if (stones.empty()) return std::nullopt;
        const std::vector<BoardPos> hull = convex_hull(stones);
        const EdgeAnchor anchor = anchor_of(board, task);
        if (anchor.side && anchor.corner) {
            if (auto c = corner_polygon(board, task, hull, *anchor.corner)) {
                if (method) *method = AutoPointsMethod::Corner;
                return c;
            }
        }
        // Also reached when a corner was found but its polygon failed, for instance with only two
        // stones.
        if (anchor.side) {
            if (auto c = side_polygon(board, task, stones, hull, *anchor.side)) {
                if (method) *method = AutoPointsMethod::Side;
                return c;
            }
        }
        if (auto c = hull_polygon(board, task, stones, hull)) {
            if (method) *method = AutoPointsMethod::Hull;
            return c;
        }
    } catch (const std::exception &) {
        // A failing method leaves the candidate to the raster.
    }
    return std::nullopt;
}

AutoPointsCandidate compute_allowed_for_gap(const BoardStones &board, const TaskRect &task, int gap,
                                            AutoPointsMethod *method) {
    // The geometric methods don't look at the gap, so changing it has an effect only when none of
    // them returns a result.
    if (auto c = geometric_candidate(board, task, method)) return std::move(*c);
    if (method) *method = AutoPointsMethod::Raster;
    return raster_candidate(board, task, gap);
}

// --- raster ------------------------------------------------------------------------------------

namespace {

// A cell is a quarter of a line wide, so neighbouring board points lie four cells apart.
constexpr int K = 4; // cells per line
constexpr int R = 2; // disc radius in cells
// Margin of cells around the task. It holds the full disc of a stone on the task's border and
// leaves a ring of free cells that the flood can pass through.
constexpr int M = R + 2;

// Grid of cells over the task and its margin, 1 for occupied and 0 for free. col and row turn
// board lines into cells and board_pos turns cells back. A task three lines wide gets 2 * 4 + 4 *
// 2 + 1 = 17 columns.
class Raster {
public:
    Raster(const TaskRect &task)
        : task_(task), tw_(task.x2 - task.x1 + 1), th_(task.y2 - task.y1 + 1),
          pw_(std::max(5, 2 * M + K * (tw_ - 1) + 1)), ph_(std::max(5, 2 * M + K * (th_ - 1) + 1)),
          cells_(static_cast<size_t>(pw_ * ph_), 0) {}

    int pw() const { return pw_; }
    int ph() const { return ph_; }
    bool valid(int i, int j) const { return i >= 0 && j >= 0 && i < pw_ && j < ph_; }
    char &at(int i, int j) { return cells_[static_cast<size_t>(j * pw_ + i)]; }
    char at(int i, int j) const { return cells_[static_cast<size_t>(j * pw_ + i)]; }
    void occupy(int i, int j) {
        // Cells beyond the grid are ignored, so shapes can be drawn without clipping them first.
        if (valid(i, j)) at(i, j) = 1;
    }
    int col(int x) const { return M + K * (x - task_.x1); }
    int row(int y) const { return M + K * (y - task_.y1); }
    BoardPos board_pos(double i, double j) const {
        // Takes fractions as well, for the outline. With x1 of 3, cell 6 lies at 3 + (6 - 4) / 4 =
        // 3.5.
        return {task_.x1 + (i - M) / static_cast<double>(K), task_.y1 + (j - M) / static_cast<double>(K)};
    }
    void occupy_rect(int i1, int j1, int i2, int j2) {
        // Accepts the corners in either order and clips them. Edge bars need the clipping: with x1
        // of 5, col(1) is 4 - 16 = -12.
        for (int i = std::max(0, std::min(i1, i2)); i <= std::min(pw_ - 1, std::max(i1, i2)); ++i)
            for (int j = std::max(0, std::min(j1, j2)); j <= std::min(ph_ - 1, std::max(j1, j2)); ++j) at(i, j) = 1;
    }
    // The task's cell rectangle.
    int ti1() const { return M; }
    int ti2() const { return M + K * (tw_ - 1); }
    int tj1() const { return M; }
    int tj2() const { return M + K * (th_ - 1); }
    bool in_task(int i, int j) const { return i >= ti1() && i <= ti2() && j >= tj1() && j <= tj2(); }

private:
    TaskRect task_;
    int tw_, th_, pw_, ph_;
    std::vector<char> cells_;
};

bool all_empty(const BoardStones &board, int x1, int y1, int x2, int y2) {
    // An empty range (a stone next to the edge line) has nothing in the way.
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y)
            if (board.at(x, y) != Color::Empty) return false;
    return true;
}

double segment_distance_sq(const BoardPos &p, const Segment &s) {
    const double vx = s.second.x - s.first.x, vy = s.second.y - s.first.y;
    const double len = vx * vx + vy * vy;
    double t = len > 0 ? ((p.x - s.first.x) * vx + (p.y - s.first.y) * vy) / len : 0;
    // Clamping keeps the nearest spot on the segment and not on the line beyond it; a segment of
    // length zero is measured from its first point.
    t = std::clamp(t, 0.0, 1.0);
    const double dx = s.first.x + t * vx - p.x, dy = s.first.y + t * vy - p.y;
    return dx * dx + dy * dy;
}

} // namespace

// Draws stones, their links and their bars to the board edge as occupied cells, floods from the
// task's border to find what is outside, and picks one enclosed pocket. Occupied cells and pocket
// form a mask, from which come the allowed points by vote and the outline. Each step reads the
// cells left by the one before, so all drawing must be done before the flood.
AutoPointsCandidate raster_candidate(const BoardStones &board, const TaskRect &task, int gap) {
    const int W = board.width, H = board.height;
    Raster r(task);
    const int pw = r.pw(), ph = r.ph();
    // Walls: cells off the board.
    for (int i = 0; i < pw; ++i)
        for (int j = 0; j < ph; ++j) {
            const BoardPos p = r.board_pos(i, j);
            // Cells off the board count as occupied, so the flood can't run around a shape beyond
            // the board edge.
            if (p.x < 1 || p.x > W || p.y < 1 || p.y > H) r.at(i, j) = 1;
        }
    const std::vector<Point> stones = stones_in(board, task);
    const std::set<Point> stone_set(stones.begin(), stones.end());
    // Edge bars: a stone joined to the edge when the line between is empty and short enough.
    for (const Point &s : stones) {
        const auto bar = [&](int d, bool line_empty, auto occupy) {
            // d is the distance to the edge line and q the number of points strictly between. A
            // stone at x 4 has d = 3 and q = 2, so points 2 and 3 must be empty and the gap at
            // least 2. A stone on the edge line has d = 0 and needs no bar.
            const int q = d - 1;
            if (d > 0 && q >= 0 && q <= gap && line_empty) occupy();
        };
        bar(s.x - 1, all_empty(board, 2, s.y, s.x - 1, s.y),
            [&] { r.occupy_rect(r.col(1), r.row(s.y) - 1, r.col(s.x), r.row(s.y) + 1); });
        bar(W - s.x, all_empty(board, s.x + 1, s.y, W - 1, s.y),
            [&] { r.occupy_rect(r.col(s.x), r.row(s.y) - 1, r.col(W), r.row(s.y) + 1); });
        bar(s.y - 1, all_empty(board, s.x, 2, s.x, s.y - 1),
            [&] { r.occupy_rect(r.col(s.x) - 1, r.row(1), r.col(s.x) + 1, r.row(s.y)); });
        bar(H - s.y, all_empty(board, s.x, s.y + 1, s.x, H - 1),
            [&] { r.occupy_rect(r.col(s.x) - 1, r.row(s.y), r.col(s.x) + 1, r.row(H)); });
    }
    // Discs.
    for (const Point &s : stones)
        for (int di = -R; di <= R; ++di)
            for (int dj = -R; dj <= R; ++dj)
                if (di * di + dj * dj <= R * R) r.occupy(r.col(s.x) + di, r.row(s.y) + dj);
    // Links between stones up to gap + 1 lines apart with only empty points between them.
    const int k_max = std::max(1, gap + 1);
    static constexpr std::array<std::array<int, 2>, 8> dirs{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    for (const Point &s : stones)
        for (const auto &[dx, dy] : dirs)
            for (int k = 1; k <= k_max; ++k) {
                const Point e{s.x + k * dx, s.y + k * dy};
                if (!on_board(board, e.x, e.y)) break;
                // Only stones of the task are link partners. Their colours aren't compared, so
                // black and white stones link as well.
                if (!stone_set.contains(e)) continue;
                bool between_empty = true;
                for (int t = 1; t < k && between_empty; ++t)
                    between_empty = board.at(s.x + t * dx, s.y + t * dy) == Color::Empty;
                if (!between_empty) continue;
                // K * k cell steps lead from one centre to the other, 8 for stones two lines
                // apart. The three by three brush makes diagonal links thick enough that a
                // four-way flood can't slip through. A pair is drawn from both ends, which changes
                // nothing.
                for (int t = 0; t <= K * k; ++t) {
                    const int ci = r.col(s.x) + t * dx, cj = r.row(s.y) + t * dy;
                    for (int ni = -1; ni <= 1; ++ni)
                        for (int nj = -1; nj <= 1; ++nj) r.occupy(ci + ni, cj + nj);
                }
                break;
            }
    // Outside: flood from the free cells of the task's cell border.
    std::vector<char> outside(static_cast<size_t>(pw * ph), 0);
    const auto idx = [pw](int i, int j) { return static_cast<size_t>(j * pw + i); };
    std::deque<std::pair<int, int>> queue;
    const auto seed = [&](int i, int j) {
        // Marking a cell when it is queued, not when it is taken out, keeps it from entering the
        // queue twice.
        if (r.valid(i, j) && !r.at(i, j) && !outside[idx(i, j)]) {
            outside[idx(i, j)] = 1;
            queue.emplace_back(i, j);
        }
    };
    // Free cells on the task's outermost lines start as outside, so a pocket can't contain them.
    // From there the flood may also spread through the margin.
    for (int i = r.ti1(); i <= r.ti2(); ++i) seed(i, r.tj1()), seed(i, r.tj2());
    for (int j = r.tj1(); j <= r.tj2(); ++j) seed(r.ti1(), j), seed(r.ti2(), j);
    static constexpr std::array<std::array<int, 2>, 4> four{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    while (!queue.empty()) {
        const auto [i, j] = queue.front();
        queue.pop_front();
        for (const auto &[di, dj] : four) seed(i + di, j + dj);
    }
    // The pocket: the enclosed free component with the most contact with occupied cells.
    std::vector<char> visited(static_cast<size_t>(pw * ph), 0);
    std::vector<std::pair<int, int>> best_component;
    int best_contact = -1;
    const auto open = [&](int i, int j) { return r.in_task(i, j) && !r.at(i, j) && !outside[idx(i, j)]; };
    for (int i = r.ti1(); i <= r.ti2(); ++i)
        for (int j = r.tj1(); j <= r.tj2(); ++j) {
            if (!open(i, j) || visited[idx(i, j)]) continue;
            std::vector<std::pair<int, int>> component{{i, j}};
            visited[idx(i, j)] = 1;
            int contact = 0;
            // The list is both result and work queue: it grows while the index walks over it.
            for (size_t n = 0; n < component.size(); ++n) {
                // Taken by value, because emplace_back below may move the list's storage and leave
                // a reference dangling.
                const auto [ci, cj] = component[n];
                for (const auto &[di, dj] : four) {
                    const int ni = ci + di, nj = cj + dj;
                    // Counts touching sides, so one occupied cell can add several. A pocket of a
                    // single cell closed in on all four sides scores 4.
                    if (r.in_task(ni, nj) && r.at(ni, nj)) ++contact;
                    if (open(ni, nj) && !visited[idx(ni, nj)]) {
                        visited[idx(ni, nj)] = 1;
                        component.emplace_back(ni, nj);
                    }
                }
            }
            // Equal contact goes to the larger component, and a full tie keeps the one found
            // first.
            if (contact > best_contact || (contact == best_contact && component.size() > best_component.size())) {
                best_contact = contact;
                best_component = std::move(component);
            }
        }
    std::vector<char> inside(static_cast<size_t>(pw * ph), 0);
    // Stays at -1 only when no enclosed component exists, since even one without contact scores 0.
    if (best_contact >= 0) {
        for (int i = 0; i < pw; ++i)
            for (int j = 0; j < ph; ++j) inside[idx(i, j)] = r.at(i, j);
        for (const auto &[i, j] : best_component) inside[idx(i, j)] = 1;
    } else {
        // Without a pocket the mask is the occupied cells plus free margin cells that the flood
        // didn't reach.
        for (int i = 0; i < pw; ++i)
            for (int j = 0; j < ph; ++j) inside[idx(i, j)] = r.at(i, j) || !outside[idx(i, j)];
    }
    const auto in = [&](int i, int j) { return inside[idx(i, j)] != 0; };
    // Votes over the 5 x 5 block of each empty point's cell.
    AutoPointsCandidate out;
    std::set<Point> voted;
    for (const Point &p : empties_in(board, task)) {
        const int ci = r.col(p.x), cj = r.row(p.y);
        int total = 0, count = 0;
        for (int i = std::max(0, ci - 2); i <= std::min(pw - 1, ci + 2); ++i)
            for (int j = std::max(0, cj - 2); j <= std::min(ph - 1, cj + 2); ++j) {
                ++total;
                count += in(i, j);
            }
        // At least half of the cells must be inside. The margin leaves room for the full block of
        // 25 cells, so 13 are enough (26 >= 25) and 12 are not (24 < 25).
        if (2 * count >= total) voted.insert(p);
    }
    out.allowed = voted;
    // Marching squares over the inside mask.
    for (int i = 0; i + 1 < pw; ++i)
        for (int j = 0; j + 1 < ph; ++j) {
            // One bit per corner of a square of four cells: 1 for (i, j), 2 for the next column, 4
            // for the diagonal cell, 8 for the next row. With 0 or 15 the corners agree and no
            // outline passes.
            const int index = in(i, j) * 1 + in(i + 1, j) * 2 + in(i + 1, j + 1) * 4 + in(i, j + 1) * 8;
            if (index == 0 || index == 15) continue;
            // The middles of the square's four sides, half a cell or an eighth of a line from the
            // cell centres.
            const BoardPos t = r.board_pos(i + 0.5, j), rt = r.board_pos(i + 1, j + 0.5);
            const BoardPos b = r.board_pos(i + 0.5, j + 1), l = r.board_pos(i, j + 0.5);
            // The segments are collected loosely, in scan order; they aren't joined into a loop.
            const auto add = [&](const BoardPos &a, const BoardPos &c) { out.boundary.emplace_back(a, c); };
            switch (index) {
            case 1: add(l, t); break;
            case 2: add(t, rt); break;
            case 3: add(l, rt); break;
            case 4: add(rt, b); break;
            // With two opposite corners inside, here and in case 10, each is cut off on its own.
            // Cells touching only diagonally thus stay apart, as they do in the four-way flood.
            case 5: add(l, t), add(rt, b); break;
            case 6: add(t, b); break;
            case 7: add(l, b); break;
            case 8: add(b, l); break;
            case 9: add(t, b); break;
            case 10: add(t, rt), add(b, l); break;
            case 11: add(rt, b); break;
            case 12: add(l, rt); break;
            case 13: add(t, rt); break;
            case 14: add(l, t); break;
            default: break;
            }
        }
    // Trimming: points on the mixed edge of the mask that the boundary passes within 0.18 lines.
    if (!out.boundary.empty() && !out.allowed.empty()) {
        constexpr double TRIM = 0.18;
        std::set<Point> kept;
        for (const Point &p : out.allowed) {
            const int ci = r.col(p.x), cj = r.row(p.y);
            bool any_in = false, any_out = false;
            for (int i = std::max(0, ci - 1); i <= std::min(pw - 1, ci + 1); ++i)
                for (int j = std::max(0, cj - 1); j <= std::min(ph - 1, cj + 1); ++j)
                    (in(i, j) ? any_in : any_out) = true;
            bool near_boundary = false;
            // An outside cell right beside the point puts the outline 0.125 lines away, and the
            // point is dropped. One that touches only diagonally puts it about 0.27 away, and the
            // point stays.
            if (any_in && any_out) {
                const BoardPos bp = pos(p);
                for (const Segment &s : out.boundary) {
                    // A cheap box test that spares the distance calculation for segments too far
                    // away to matter.
                    if (bp.x < std::min(s.first.x, s.second.x) - TRIM ||
                        bp.x > std::max(s.first.x, s.second.x) + TRIM ||
                        bp.y < std::min(s.first.y, s.second.y) - TRIM || bp.y > std::max(s.first.y, s.second.y) + TRIM)
                        continue;
                    if (segment_distance_sq(bp, s) <= TRIM * TRIM) {
                        near_boundary = true;
                        break;
                    }
                }
            }
            if (!near_boundary) kept.insert(p);
        }
        out.allowed = std::move(kept);
    }
    // When trimming removes all the points, the untrimmed vote is returned, so the outcome is
    // empty only if no point won its vote.
    if (out.allowed.empty() && !voted.empty()) out.allowed = voted;
    return out;
}

} // namespace eklo::problems::input
