/*
 * Reads a position into chains and judges the region around each one. `chains` works in two
 * passes: the first gathers the chains and numbers every stone with its chain's index, the second
 * uses those numbers to find touching enemies, eyes and enclosure. The second pass needs the
 * numbering complete, because a chain may touch one found later. `stones_frame` gives the limit
 * beyond which a region counts as open.
 */
#include "eklo_solver/engine/solver.h"

#include <algorithm>
#include <deque>

namespace eklo::solver {

namespace {

constexpr int FRAME_MARGIN = 2; // lines of open board the frame keeps around the stones

std::vector<go::Point> neighbours(const go::BoardSize &size, const go::Point &p) {
    std::vector<go::Point> out;
    for (const go::Point &n :
         {go::Point{p.x - 1, p.y}, go::Point{p.x + 1, p.y}, go::Point{p.x, p.y - 1}, go::Point{p.x, p.y + 1}}) {
        if (size.contains(n)) out.push_back(n);
    }
    return out;
}

} // namespace

StonesFrame stones_frame(const go::Position &position) {
    const go::BoardSize &size = position.size();
    // Starts inside out so that the first stone sets all four sides. Stones in columns 1 to 4 of a
    // 19-line board give columns 1 to 6: the left margin is clamped, the right one is kept. An
    // empty 19-line board stays inverted, 18 to 2, and contains no point.
    StonesFrame f{size.width() + 1, size.height() + 1, 0, 0};
    for (int y = 1; y <= size.height(); ++y) {
        for (int x = 1; x <= size.width(); ++x) {
            if (position.color_at({x, y}) == go::Color::Empty) continue;
            f.x0 = std::min(f.x0, x);
            f.y0 = std::min(f.y0, y);
            f.x1 = std::max(f.x1, x);
            f.y1 = std::max(f.y1, y);
        }
    }
    return {std::max(1, f.x0 - FRAME_MARGIN), std::max(1, f.y0 - FRAME_MARGIN),
            std::min(size.width(), f.x1 + FRAME_MARGIN), std::min(size.height(), f.y1 + FRAME_MARGIN)};
}

TsumegoSolver::TsumegoSolver(SolverConfig config) : config_(config) {}

std::vector<ChainInfo> TsumegoSolver::chains(const go::Position &position) const {
    const go::BoardSize &size = position.size();
    std::vector<int> chain_of(static_cast<size_t>(size.cell_count()), -1);
    std::vector<ChainInfo> out;
    for (int y = 1; y <= size.height(); ++y) {
        for (int x = 1; x <= size.width(); ++x) {
            const go::Point p{x, y};
            const go::Color c = position.color_at(p);
            if (c == go::Color::Empty || chain_of[static_cast<size_t>(size.index(p))] >= 0) continue;
            ChainInfo info;
            info.color = c;
            info.stones = position.chain(p);
            info.liberties = position.liberties(p);
            // The chain is appended just after this, so the current size of `out` is the index it
            // will get.
            for (const go::Point &s : info.stones) chain_of[static_cast<size_t>(size.index(s))] = int(out.size());
            out.push_back(std::move(info));
        }
    }
    const StonesFrame frame = stones_frame(position);
    for (size_t i = 0; i < out.size(); ++i) {
        ChainInfo &info = out[i];
        QList<int> touching;
        for (const go::Point &s : info.stones) {
            for (const go::Point &n : neighbours(size, s)) {
                // Empty points hold -1, so only stones pass the test below. A chain touched at
                // several points is listed once.
                const int other = chain_of[static_cast<size_t>(size.index(n))];
                if (other >= 0 && out[size_t(other)].color != info.color && !touching.contains(other))
                    touching << other;
            }
        }
        std::sort(touching.begin(), touching.end());
        info.neighbours = touching;

        // The region: empty points and own stones reached from the chain without crossing the
        // other colour. Leaving the frame means open board: the chain is not enclosed.
        std::vector<char> seen(static_cast<size_t>(size.cell_count()), 0);
        std::deque<go::Point> queue(info.stones.begin(), info.stones.end());
        for (const go::Point &s : info.stones) seen[static_cast<size_t>(size.index(s))] = 1;
        bool escaped = false;
        while (!queue.empty()) {
            const go::Point p = queue.front();
            queue.pop_front();
            const bool empty = position.color_at(p) == go::Color::Empty;
            if (empty) {
                ++info.region_points;
                // An empty neighbour or a stone of another chain, even of the same colour, spoils
                // the eye. Only single-point eyes count, and a corner point needs just its two
                // neighbours.
                bool eye = true;
                for (const go::Point &n : neighbours(size, p)) {
                    if (chain_of[static_cast<size_t>(size.index(n))] != int(i)) eye = false;
                }
                if (eye) ++info.eyes;
            }
            for (const go::Point &n : neighbours(size, p)) {
                const size_t k = static_cast<size_t>(size.index(n));
                if (seen[k]) continue;
                const go::Color nc = position.color_at(n);
                if (nc != go::Color::Empty && nc != info.color) continue;
                // A point outside the frame is noted but not entered, and the walk goes on.
                // `region_points` and `eyes` therefore cover the whole region inside the frame
                // even when the chain is not enclosed.
                if (!frame.contains(n)) {
                    escaped = true;
                    continue;
                }
                seen[k] = 1;
                queue.push_back(n);
            }
        }
        // Exactly 30 empty points still count as enclosed; 31 do not, even if the walk never left
        // the frame.
        info.enclosed = !escaped && info.region_points <= OPEN_REGION_POINTS;
    }
    return out;
}

} // namespace eklo::solver
