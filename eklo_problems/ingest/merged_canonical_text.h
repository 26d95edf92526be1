#pragma once
// The canonical text of a problem's answer tree after a merge, made from its text before and what
// the merge changed, where that can be shown to be the text writing the merged tree and
// normalising it again would give. A tree of a shared position absorbs hundreds of records: written
// and normalised whole after each merge, a record cost what the tree holds.
#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/problem_normalization.h"

#include <QString>

#include <optional>

namespace eklo::problems {

// `text`: the tree's text before the merge, as the writer wrote it, and its own canonical form
// (normalising it gave `form`, whose sgf is `text`). Nullopt where the merge may have changed what
// normalising decides for the whole (the turn, the setup, the marks before the first move, the
// board turned), where the tree has comments or names, or holds a character outside ASCII: the
// whole tree is then to be written and normalised.
struct ExtendedCanonicalText {
    QString text;
    QString tree_hash; // of `text`, as normalising it would give
};
std::optional<ExtendedCanonicalText> extended_canonical_text(const shared::SGFNode &tree,
                                                             const AnswerTreeMergeReport &report, const QString &text,
                                                             const NormalizedProblem &form);

} // namespace eklo::problems
