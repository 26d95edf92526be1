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
// What merge_sgf_answer_trees does to two trees, done to `merged` in place (the tree of the first
// text) with `other` (of the second): written, `merged` is then merge_sgf_answer_trees({first,
// second}). Throws its failures before `merged` is changed.
void merge_answer_tree_into(shared::SGFNode &merged, const shared::SGFNode &other);
// Throws core::ValueError "cannot read SGF static position".
StaticPositionKey sgf_static_position_key(const QString &sgf);

} // namespace eklo::problems
