#pragma once
// The engine answer tree of the editor: the generator's settings from the engine settings, the
// generation over a detached root (so that it may run on a worker over a copy of the base
// position, with an engine no one else uses meanwhile), and the attachment of the result below
// the base node on the window's thread.
#include "eklo_problems/domain/katago_variants_tree.h"
#include "eklo_problems/input_problems/engine/move_region.h"

#include <QVariantMap>

#include <memory>

namespace eklo::problems::input {

// The tree keys of the engine settings with their bounds: an empty, missing or unreadable value
// takes the default, and so does a stored 0 where the allowed range starts above 0.
KataGoTreeSettings tree_settings_from(const QVariantMap &engine_settings);

struct TreeGenerationRequest {
    KataGoTreeSettings settings;
    int board_w = 19;
    int board_h = 19;
    MovePredicate predicate;                           // none: no move region
    std::optional<std::array<int, 4>> position_bounds; // the task region of the base position
    bool debug_log = false;
    std::function<void(const QString &)> progress;
    std::function<void(const std::vector<TreeCandidate> &, const QVariantMap &)> debug;
    ProblemLogger log;
};

// A root holding a copy of `base_position` with the generated lines below it.
std::unique_ptr<ProblemNode> generate_detached_tree(katago::EngineInterface &engine,
                                                    const ProblemPosition &base_position,
                                                    const TreeGenerationRequest &request);

// The generated lines below `base`: in place of its children (and its stored position replaced by
// the generated root's) when `overwrite`, else after them.
void attach_generated_tree(ProblemNode &base, std::unique_ptr<ProblemNode> generated, bool overwrite);

// The stones of a stored position, for the region geometry.
BoardStones stones_of(const ProblemPosition &position);

// The debug payload's records of the generator's candidates (board points).
std::vector<katago::CandidateRecord> tree_candidate_records(const std::vector<TreeCandidate> &candidates);

} // namespace eklo::problems::input
