#pragma once
// The stones a problem's question names: a vertex as problem texts write it ("capture B6",
// "K15": a column letter without I, the row counted from the bottom), an SGF point ("[bn]", or
// "bn" standing alone), or a label of the board that the question quotes ("('a')", "marked A").
#include "eklo_solver/engine/problem_reading.h"

#include <QString>

#include <vector>

namespace eklo::solver {

struct NamedPoints {
    std::vector<go::Point> labelled; // stones under the labels the question quotes
    std::vector<go::Point> written;  // stones at the vertices and SGF points it writes
};

// Only points that hold a stone, each once, in the order the question names them.
NamedPoints question_points(const QString &question, const ProblemReading &problem);

// The stones the board's labels mark where no question names anything: every labelled stone, when
// they are all of one colour.
std::vector<go::Point> labelled_stones(const ProblemReading &problem);

} // namespace eklo::solver
