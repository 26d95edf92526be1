#pragma once
// The reader's own reader of diagram SGF text. It keeps the board core's result records and node
// type (so the frame replay walks nodes of either parser through SgfNodeView), but scans values and
// collects variations its own way:
// - a property name is a run of upper-case letters and its values must follow it directly ("B [aa]"
//   is no move); a name without values is dropped; repeated names gather their values in order;
// - size, setup stones, marks and the move-number start come from scans of the raw text, so they
//   see every node (and text inside comments);
// - the main line ends at the first branching, and every branch gives a line of its own, sub-branches
//   before the branch's own entry.
// The tree comes from the suite's reading core with these identifier rules; game trees nested
// deeper than MAX_TREE_DEPTH make the text read linearly. Nothing here throws.
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QString>

namespace eklo::reader {

using shared::SgfComment;
using shared::SgfMark;
using shared::SgfMove;
using shared::SGFNode;
using shared::SgfParseResult;
using shared::SgfVariation;

// Deeper nesting of game trees than this is read linearly instead (read_sgf_linear).
inline constexpr int MAX_TREE_DEPTH = 10000;

class SGFParser {
public:
    explicit SGFParser(QString language_ = QStringLiteral("en")) : language(std::move(language_)) {}

    QString language; // content language; only chooses comment text

    SgfParseResult parse(const QString &sgf_text) const;
    // 0 (or a text without variations): the main line; 1..count: that variation; otherwise empty.
    QList<SgfMove> get_variation_moves(const QString &sgf_text, int variation_num = 0) const;

    // The root of the first game tree of the text, or null.
    static std::unique_ptr<SGFNode> read_tree(QStringView sgf_text);
    // The properties of one node text ("B[aa]C[...]").
    static shared::SgfProperties parse_properties(QStringView node_text);
};

} // namespace eklo::reader
