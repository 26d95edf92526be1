#pragma once
// The canonical text of a problem's answer tree after a merge, made from its text before and what
// the merge changed, where that can be shown to be the text writing the merged tree and
// normalising it again would give. A tree of a shared position absorbs hundreds of records: written
// and normalised whole after each merge, a record cost what the tree holds.
#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/problem_normalization.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace eklo::problems {

// The length of each node's part of a kept text, so that a merge finds where its lines go by adding
// up lengths instead of reading the text up to there (a shared position's tree holds hundreds of
// kilobytes). It belongs to one text, the string it was made for (its characters' address and
// size), and follows that text's tree merge by merge.
struct KeptTextLayout {
    struct Part {
        qsizetype node = 0;    // ";" and the node's properties
        qsizetype subtree = 0; // the node and what is written below it
    };
    const shared::SGFNode *root = nullptr;
    const QChar *text = nullptr; // null once it stands for no text
    qsizetype size = 0;
    std::unordered_map<const shared::SGFNode *, Part> parts;
    // The root's properties as written: each one's identifier, where its values end and how many it
    // has (a root gains a game name per record merged into it). Empty until read from the text.
    struct RootProperty {
        QString name;
        qsizetype end = 0;
        qsizetype values = 0;
    };
    std::vector<RootProperty> root_properties;
};

// `text`: the tree's text before the merge, as the writer wrote it, and its own canonical form
// (normalising it gave `form`, whose sgf is `text`). Nullopt where the merge may have changed what
// normalising decides for the whole (the turn, the setup, the marks before the first move, the
// board turned), where the tree has comments or names, or holds a character outside ASCII: the
// whole tree is then to be written and normalised.
struct ExtendedCanonicalText {
    QString text;
    QString tree_hash; // of `text`, as normalising it would give; empty where left to the caller
    // Where `text` writes each node, for the next merge (as the form's sgf_layout).
    std::shared_ptr<KeptTextLayout> layout;
};
// `form.sgf_layout`, where it stands for `text` and `tree`, is brought up to date with the text
// (and stands for no text after a nullopt); else the text is read for a layout of its own.
std::optional<ExtendedCanonicalText> extended_canonical_text(const shared::SGFNode &tree,
                                                             const AnswerTreeMergeReport &report, const QString &text,
                                                             const NormalizedProblem &form, bool leave_hash = false);

} // namespace eklo::problems
