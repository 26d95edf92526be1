#pragma once
// Merging SGF files of one position: the first-level variations of a base tree followed by the
// new ones of every other tree whose setup stones are the base's, possibly shifted on the board;
// duplicated variations dropped. Window-free: the editor's flows (dialogs, questions) are built on
// these.
//
// Beyond the plain rules: files are decoded by their declared charset; the start number is the
// first MN property the reader found (an "MN[...]" inside a comment is text, not a property), and
// MN is dropped from the parsed nodes; a first-level variation whose shifted moves would leave the
// base board is dropped and counted, since its moves would no longer fit its positions; every
// walk is iterative, so lines of 10^4 moves merge.
#include "eklo_problems/domain/problem_node.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace eklo::problems::input {

struct SgfMergeItem {
    QString path;
    QString display_name;              // only for the editor's own tree
    std::unique_ptr<ProblemNode> root; // none when the file was unreadable
    int size_x = 0;
    int size_y = 0;
    int move_start = 1;
    std::optional<QString> error;
    std::optional<go::Point> offset; // the shift into base coordinates, once the item matches
};

struct StaticSignature {
    int width = 0;
    int height = 0;
    std::vector<go::Point> black; // sorted, 1-based
    std::vector<go::Point> white;
};

// The digit runs of the file name without its extension, as numbers; none without a digit.
std::optional<std::vector<qint64>> sgf_merge_file_number_key(const QString &path);
// The shown name of an item: its display name, else its file name, else "current editor state".
QString sgf_merge_display_name(const SgfMergeItem &item);

StaticSignature sgf_merge_static_signature(const ProblemNode *root, int width, int height);
// The shift (dx, dy) that lays the source's stones exactly on the target's, translations only.
std::optional<go::Point> sgf_merge_find_static_offset(const StaticSignature &source, const StaticSignature &target);

// Nodes below the root that carry a move colour.
int count_problem_tree_moves(const ProblemNode &root);
// Moves, titles and comments (single and per language) of the node and its whole subtree.
QString problem_subtree_signature(const ProblemNode &node);

// Moves the subtree's positions, moves, own marks and AB/AW/AE values by (dx, dy) onto a board
// of `width` x `height`; what falls off is dropped. False when a move would leave the board (the
// subtree is then only partly shifted and is to be dropped).
bool shift_problem_subtree_to_board(ProblemNode &node, int dx, int dy, int width, int height);

// An item of one file: read, decoded by its charset, imported; failures give an item with the
// error, no root, size 0 x 0 and start 1.
SgfMergeItem parse_sgf_file_for_merge(const QString &path);

struct MergedTree {
    std::unique_ptr<ProblemNode> root;
    int dropped_duplicates = 0;
    int dropped_off_board = 0;
};
// `matching` is the base first, then the other matching items with their offsets.
MergedTree build_merged_sgf_root(const std::vector<const SgfMergeItem *> &matching);

// The base by the manual rule: the readable item with the fewest moves, then the fewest
// first-level variations, then the smallest lower-cased file name; none without a readable item.
std::optional<size_t> choose_manual_merge_base(const std::vector<SgfMergeItem> &items);

struct SgfMergeCandidates {
    QStringList paths;
    int skipped_before = 0;
    int skipped_without_number = 0;
    std::optional<std::vector<qint64>> base_key;
};
// The ".sgf" files of the folder after the base by number key (every other one when the base has
// no number); core::OSError when the folder cannot be listed.
SgfMergeCandidates sgf_merge_candidates(const QString &base_path, const QString &folder);
// The information text for no candidate.
QString no_sgf_merge_candidates_text(const SgfMergeCandidates &candidates);

// The outcome of matching: the matching items (base first), the skipped and failed ones.
struct SgfMergeMatch {
    std::vector<const SgfMergeItem *> matching;
    std::vector<const SgfMergeItem *> skipped;
    std::vector<const SgfMergeItem *> errors;
};
SgfMergeMatch match_sgf_merge_items(std::vector<SgfMergeItem> &items, size_t base);

// The detail text of a manual merge where nothing matched.
QString format_sgf_merge_skip_summary(const SgfMergeItem &base, const std::vector<const SgfMergeItem *> &skipped,
                                      const std::vector<const SgfMergeItem *> &errors);
// The summary question after a write.
QString sgf_merge_summary_text(const SgfMergeMatch &match, const QString &output_path, int dropped_off_board);
// The merged file's text: the problem writer with normalisation off and the base's start number.
QString merged_sgf_text(const MergedTree &merged, const SgfMergeItem &base, const QVariantMap &settings);

} // namespace eklo::problems::input
