#pragma once
// Merging the answer trees of one problem from several sources: equal moves are merged, different
// continuations become variations, the comments of both sides stay. Trees of any depth are read,
// merged and written without recursion.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace eklo::shared {
class SGFNode;
}

namespace eklo::problems {

// SZ's values (or "19"), then the sorted values of AB, AE and AW.
struct StaticPositionKey {
    QStringList size;
    QStringList black;
    QStringList empty;
    QStringList white;
    bool operator==(const StaticPositionKey &) const = default;
};

// Throws core::ValueError "cannot merge an empty or invalid SGF", "at least one SGF is required",
// "automatic merging of empty initial positions is not allowed" or
// "SGF files do not have the same static position" or, for starts that both mark points and mark
// different ones (two questions on one position), "SGF files mark different points of the position".
QString merge_sgf_answer_trees(const std::vector<QString> &sgfs);
// One side of a merge: the text's first tree with the setup before its first move folded into the
// root, as merge_sgf_answer_trees reads each; nullptr for an empty or unreadable text.
std::unique_ptr<shared::SGFNode> read_answer_tree(const QString &sgf);
// What a merge did to the tree merged into, so that what is kept of the tree (its count of move
// sequences) can be brought up to date from what was added alone.
struct AnswerTreeMergeReport {
    // A child the merge appended, with the node of the tree it went under. A child appended within
    // another appended child is not listed: it is part of that one's subtree.
    struct Branch {
        shared::SGFNode *parent = nullptr;
        shared::SGFNode *child = nullptr;
        bool parent_was_leaf = false; // `parent` had no children before
    };
    std::vector<Branch> branches;
    // A node of the tree gained a B or W it had none of: the move sequences through it changed.
    bool moves_changed = false;
    // The nodes of the tree that gained a property or a value, with the names of those properties.
    struct Changed {
        shared::SGFNode *node = nullptr;
        QStringList names;
    };
    std::vector<Changed> changed_nodes;
    bool changed() const { return !branches.empty() || !changed_nodes.empty(); }
};

// What merge_sgf_answer_trees does to two trees, done to `merged` in place (the tree of the first
// text) with `other` (of the second): written, `merged` is then merge_sgf_answer_trees({first,
// second}). Throws its failures before `merged` is changed.
AnswerTreeMergeReport merge_answer_tree_into(shared::SGFNode &merged, const shared::SGFNode &other);
// Throws core::ValueError "cannot read SGF static position".
StaticPositionKey sgf_static_position_key(const QString &sgf);

} // namespace eklo::problems
