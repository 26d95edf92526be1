#pragma once
// The one lexer and tree builder behind every SGF reader of the suite. The readers differ only in
// the rules of SgfReadOptions; everything else is shared:
// - text before the first "(" is skipped unless it holds property text and either no game tree
//   follows or it is plain node text continued by variations (sgf_reads_leading_nodes); then it is
//   a sequence of nodes read as if a "(" stood before it; empty game trees ("()") are skipped;
// - ";" starts a node, "(" opens a variation under the current node, ")" closes it; a node after a
//   variation becomes a further child of the node before it;
// - property text where no node is open (right after "(" or ")") starts a node of its own, so a
//   slip of hand such as "(B[aa])" keeps its place in the tree; other stray text is skipped;
// - values run to the next unescaped "]"; a backslash and a line break after it (LF, CR, CRLF or
//   LFCR) are removed together, any other escaped character is kept without its backslash;
// - a property without values is dropped, a repeated identifier gathers its values in order.
// Trees of any depth are read with an explicit stack. Nothing here throws.
#include "eklo_shared/sgf/sgf_node.h"

#include <QByteArrayView>
#include <QStringView>

#include <memory>
#include <vector>

namespace eklo::shared {

enum class SgfNameRule {
    // ASCII letters; lower-case letters inside an identifier are ignored (old "AddBlack" is AB);
    // blanks may stand before and between values.
    Lenient,
    // A run of upper-case letters of any script; its values follow it directly, a blank ends them.
    UpperCaseRun,
    // An identifier starts with an upper-case letter of any script and is named by its upper-case
    // letters, lower-case ASCII letters inside it being dropped (old "AddBlack" is AB, "VieW" is VW);
    // blanks may stand before and between its values.
    UpperCaseSpaced,
};

struct SgfReadOptions {
    // Kept for callers: property text right after "(" (such as "(B[aa]") always starts a node now.
    bool implicit_move_nodes = false;
    SgfNameRule names = SgfNameRule::Lenient;
    // Game trees nested deeper than this make the whole text read linearly (read_sgf_linear);
    // 0 reads any depth as a tree.
    int max_tree_depth = 0;
};

// A value's text with its escapes and soft line breaks removed.
QString unescape_sgf_value(QStringView raw);

// The properties of one node's text ("B[pd]C[...]"); structure characters in it are stray.
SgfProperties read_sgf_properties(QStringView node_text, SgfNameRule names = SgfNameRule::Lenient);

// Whether the text before the first "(" is read as nodes, the first of them the root: it holds
// property text, and either no "(" follows or it is nothing but ";", blanks and properties and the
// node after the "(" holds none of a root's identifiers (GM, FF, SZ, CA, AP, ST). Otherwise it is
// skipped, so a note or header line such as "Event [Club game]" before a game tree is left out.
bool sgf_reads_leading_nodes(QStringView text, SgfNameRule names = SgfNameRule::Lenient);
bool sgf_reads_leading_nodes(QByteArrayView text, SgfNameRule names = SgfNameRule::Lenient);

// The game trees of the text in file order, at most `max_trees` of them (-1: all).
std::vector<std::unique_ptr<SGFNode>> read_sgf_trees(QStringView text, const SgfReadOptions &options = {},
                                                     qsizetype max_trees = -1);

// The linear reading of a text nested too deeply: one line of nodes. An outer pair of parentheses
// is dropped; the text is cut at every ";" outside values and outside parentheses (backslashes are
// not looked at), so a variation's properties join the node of the piece it stands in. Each
// non-blank piece is a node; null without one.
std::unique_ptr<SGFNode> read_sgf_linear(QStringView text, SgfNameRule names = SgfNameRule::UpperCaseRun);

} // namespace eklo::shared
