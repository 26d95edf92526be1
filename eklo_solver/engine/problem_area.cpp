#include "eklo_solver/engine/problem_area.h"

#include <algorithm>
#include <numeric>

namespace eklo::solver {

namespace {

// Stones this far apart (in lines, either way) belong to one gathering.
constexpr int GATHERING_GAP = 2;
// An area's points: its stones and the points this close to them.
constexpr int AREA_MARGIN = 2;
// A gathering this near an edge is at a side (or, near two, at a corner).
constexpr int EDGE_LINES = 4;

int find(std::vector<int> &parent, int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

} // namespace

ProblemArea problem_area(const go::Position &board) {
    const go::BoardSize &size = board.size();
    std::vector<go::Point> stones;
    for (int y = 1; y <= size.height(); ++y)
        for (int x = 1; x <= size.width(); ++x)
            if (board.color_at({x, y}) != go::Color::Empty) stones.push_back({x, y});
    ProblemArea area;
    area.holds.assign(size_t(size.cell_count()), 0);
    if (stones.empty()) {
        std::fill(area.holds.begin(), area.holds.end(), 1);
        return area;
    }
    std::vector<int> parent(stones.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < stones.size(); ++i) {
        for (size_t j = i + 1; j < stones.size(); ++j) {
            if (std::abs(stones[i].x - stones[j].x) > GATHERING_GAP) continue;
            if (std::abs(stones[i].y - stones[j].y) > GATHERING_GAP) continue;
            parent[size_t(find(parent, int(i)))] = find(parent, int(j));
        }
    }
    struct Gathering {
        int stones = 0, edges = 0;
        int x0 = 1 << 20, y0 = 1 << 20, x1 = 0, y1 = 0;
    };
    std::vector<Gathering> gatherings(stones.size());
    for (size_t i = 0; i < stones.size(); ++i) {
        Gathering &g = gatherings[size_t(find(parent, int(i)))];
        ++g.stones;
        g.x0 = std::min(g.x0, stones[i].x);
        g.y0 = std::min(g.y0, stones[i].y);
        g.x1 = std::max(g.x1, stones[i].x);
        g.y1 = std::max(g.y1, stones[i].y);
    }
    int best = -1;
    for (size_t i = 0; i < gatherings.size(); ++i) {
        Gathering &g = gatherings[i];
        if (g.stones == 0) continue;
        g.edges = (g.x0 <= EDGE_LINES) + (g.y0 <= EDGE_LINES) + (size.width() - g.x1 < EDGE_LINES) +
                  (size.height() - g.y1 < EDGE_LINES);
        // A gathering at an edge counts as if it had a few stones more: a reader looks there first.
        const auto weight = [](const Gathering &h) { return h.stones + 2 * std::min(h.edges, 2); };
        if (best < 0 || weight(g) > weight(gatherings[size_t(best)])) best = int(i);
    }
    for (size_t i = 0; i < stones.size(); ++i) {
        if (find(parent, int(i)) != best) continue;
        ++area.stones;
        for (int dy = -AREA_MARGIN; dy <= AREA_MARGIN; ++dy)
            for (int dx = -AREA_MARGIN; dx <= AREA_MARGIN; ++dx) {
                const go::Point q{stones[i].x + dx, stones[i].y + dy};
                if (size.contains(q)) area.holds[size_t(size.index(q))] = 1;
            }
    }
    return area;
}

} // namespace eklo::solver
