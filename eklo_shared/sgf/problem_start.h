#pragma once
// Where a problem starts in its file. A problem may be written as a game record whose setup comes
// after many moves, or with its stones in the node after an empty root; the problem starts at the
// last node of the main line that holds setup (AB, AW, AE), forks before it included, on the
// position the main line has reached there. A file without setup starts at the root.
#include "eklo_shared/go/position.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <optional>

namespace eklo::shared {

struct ProblemStart {
    go::Position position;             // after the start node (its setup and its move, if any)
    const SgfNodeView *node = nullptr; // the start node
    int depth = 0;                     // of the start node on the main line; 0 for the root
    // The side that plays first after the start: PL of the start node, else the colour of the
    // next move on the main line; nullopt without either.
    std::optional<go::Color> to_play;
};

// Replays the main line from an empty board of the size up to the start node: setup as written
// (AE, then AB, then AW; rectangles expanded; off-board points skipped), moves with captures and
// suicide taking the own chain, "" and "tt" as passes where "tt" names no point; a move that
// cannot be played is skipped.
ProblemStart find_problem_start(const SgfNodeView &root, const go::BoardSize &size);

} // namespace eklo::shared
