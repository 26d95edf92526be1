#pragma once
// What a problem's file says beyond its stones: the position where it starts, the side that plays
// first and the points its answers begin with; and, for each chain, how closely the other colour
// holds it in.
#include "eklo_solver/engine/solver.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::solver {

inline constexpr int RIGHT_LINE_MOVES = 12;

struct ProblemReading {
    go::Position board;
    std::optional<go::Color> to_play; // PL where the problem starts, else the colour of the first answer
    // The first move of each answer below the start, passes left out: first the answer a comment
    // below it calls right, else the main line's.
    std::vector<go::Point> first_moves;
    // The labels (LB) where the problem starts and at the root: the point and its text.
    std::vector<std::pair<go::Point, QString>> labels;
    // The moves of the right answer's line (the first answer's when no comment calls one right),
    // down its first variations, at most RIGHT_LINE_MOVES.
    std::vector<go::Point> right_line;
    // The colour of the first answer, when answers are given.
    std::optional<go::Color> first_colour;
};

// ValueError "SGF contains no game tree".
ProblemReading read_problem(const QString &sgf_text);

// How one chain is held in: the empty points it can reach through its own stones and through
// points the other colour does not close (a point between two stones of the other colour closes,
// unless as many of its own stones touch it), counted until the reach leaves the stones' frame.
struct ChainReach {
    std::vector<go::Point> liberties;
    std::vector<go::Point> reached; // empty points, liberties included
    bool open = false;              // the reach left the frame or passed the size of open board
    int private_points = 0;         // reached points that no stone of the other colour touches
};

std::vector<ChainReach> chain_reaches(const go::Position &board, const std::vector<ChainInfo> &chains);

} // namespace eklo::solver
