#pragma once
// The tsumego solver's reading of a position: the chains with their liberties, the eyes each
// chain makes, and the region each chain holds (the empty points and own stones it reaches without
// crossing the other colour) judged against the frame of the stones. With `use_katago` off it
// reads the board alone; the engine is asked for nothing.
#include "eklo_shared/go/position.h"

#include <QList>
#include <QString>

#include <vector>

namespace eklo::solver {

struct SolverConfig {
    bool use_katago = false;
};

struct ChainInfo {
    go::Color color = go::Color::Empty;
    std::vector<go::Point> stones; // search order; stones.front() names the chain
    int liberties = 0;
    int eyes = 0;          // empty points whose every neighbour on the board is this chain
    int region_points = 0; // empty points of the chain's region
    bool enclosed = false; // the region stays inside the stones' frame and is no open board
    QList<int> neighbours; // indexes of touching chains of the other colour
};

// More empty points than this in a chain's region is open board, frame or not: on a board whose
// stones reach every edge (a whole-board problem) the frame is the board, and nothing would leave it.
inline constexpr int OPEN_REGION_POINTS = 30;

// The stones' bounding box with two lines of open board around it, clamped to the board.
struct StonesFrame {
    int x0, y0, x1, y1;
    bool contains(const go::Point &p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};
StonesFrame stones_frame(const go::Position &position);

class TsumegoSolver {
public:
    explicit TsumegoSolver(SolverConfig config = {});
    const SolverConfig &config() const { return config_; }

    // Every chain of the position, in the order of their first stone (row by row from the top).
    std::vector<ChainInfo> chains(const go::Position &position) const;

private:
    SolverConfig config_;
};

} // namespace eklo::solver
