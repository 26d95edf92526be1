#pragma once
// Tree rules of the problem editor that need no window: the rebuild of stored positions below an
// edited node, position-variant setup values, empty-node clean-up, leaked root setup stones, and a
// deep copy of a tree. Every walk is iterative.
#include "eklo_problems/domain/problem_node.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace eklo::problems::input {

using TreeLogger = std::function<void(const QString &line)>;

// The board model's play on a copy of `parent`: captures taken, suicide refused, a stone on the
// point replaced, no ko test. Nullopt when the point is no board point or the play is refused.
std::optional<ProblemPosition> play_on_copy(const ProblemPosition &parent, const QString &sgf_point,
                                            const QString &color);

// Every position below `start` again from its parent's: moves replayed (a refused one keeps the
// parent's position and is logged), passes and position variants copy the parent and apply their
// own AB/AW/AE; each node's own marks are written back.
void rebuild_subtree_states(ProblemNode *start, const TreeLogger &log = {});
// Replays only this node on its parent's position; false (node unchanged) without a two-letter
// move or when the play is refused.
bool rebuild_move_node_state(ProblemNode *node);

// AB/AW/AE of a position variant from its stone differences to the parent (columns outer).
void store_node_setup(ProblemNode &node);
// Applies AB, then AW, then AE (points and "aa:cc" rectangles) to the position.
void apply_node_setup(ProblemPosition &position, const ProblemNode &node);

// A node that carries nothing: no move, texts, flags, marks or properties, and its parent's position.
bool is_empty_tree_node(const ProblemNode &child, const ProblemNode &parent);
struct SplicedNodes {
    int count = 0;
    // Removed node -> the node that took its place (still in the tree).
    std::unordered_map<const ProblemNode *, ProblemNode *> replacements;
};
// Splices empty nodes out bottom-up; `keep` is spared (a position variant just created).
SplicedNodes splice_empty_nodes(ProblemNode &root, const ProblemNode *keep = nullptr);

// Points of moves whose parent's position already holds a stone there.
std::vector<go::Point> illegal_root_setup_move_points(ProblemNode *root);
// Empties those points in the root's position and in the baseline; the number of stones emptied
// (root and baseline counted separately). The baseline becomes a copy of the root when any went.
int prune_tree_moves_from_root_state(ProblemNode *root, ProblemPosition &baseline, const TreeLogger &log = {});

// A deep copy of the tree (positions, texts, marks, properties); `map` receives original -> copy.
std::unique_ptr<ProblemNode> clone_tree(const ProblemNode &root,
                                        std::unordered_map<const ProblemNode *, ProblemNode *> *map = nullptr);

// Number of nodes at and below the node.
int count_nodes(const ProblemNode &node);

} // namespace eklo::problems::input
