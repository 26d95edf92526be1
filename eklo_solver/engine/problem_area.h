#pragma once
// Where a position-only problem is: the stones gathered as a reader sees them (stones a line or
// two apart belong together), and of those gatherings the one the problem is about: the most
// stones, a gathering at a corner or a side before one in the middle.
#include "eklo_shared/go/position.h"

#include <vector>

namespace eklo::solver {

struct ProblemArea {
    std::vector<char> holds; // by board index: the point lies within the area's stones' reach
    int stones = 0;
    bool contains(const go::Position &board, const go::Point &p) const {
        return board.size().contains(p) && holds[size_t(board.size().index(p))] != 0;
    }
};

// The area of a board with stones; an area holding the whole board for an empty one.
ProblemArea problem_area(const go::Position &board);

} // namespace eklo::solver
