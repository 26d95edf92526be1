#pragma once
// SGF text from a game tree. Values are escaped so that the reader gives them back unchanged; a
// node with one child is followed directly by it, several children are each put in parentheses.
// Dialect properties (MN, EKFR, EKST, EKDS, ...) are written like any other. A root's CA is
// written as CA[UTF-8]: the text is Unicode and files are written as UTF-8; a root without CA gets
// CA[UTF-8] after its properties when the text holds a character outside ASCII.
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>

#include <vector>

namespace eklo::shared {

// Backslash and "]" get a backslash before them.
QString escape_sgf_value(QStringView value);
// "B[pd]C[...]": every property with its bracketed values; properties without values are left out.
QString write_sgf_properties(const SgfProperties &properties);
void append_sgf_properties(QString &out, const SgfProperties &properties);
// "(;...)" for the tree below the node; written without recursion.
QString write_sgf(const SgfNodeView &root);
QString write_sgf_collection(const std::vector<std::unique_ptr<SGFNode>> &roots);
// Parts of the text write_sgf gives a tree whose text is all ASCII (in other trees the root gains a
// CA), so that a text can be brought up to date where its tree changed. `ascii`, when given, is set
// to whether the part is. The node (a root when `root`) as it is written: ";" and its properties.
QString write_sgf_node(const SgfNodeView &node, bool root, bool *ascii = nullptr);
// A node that is not a root and its subtree as written when it is its parent's only child: the node
// (";..."), then its child or each of its children in parentheses.
QString write_sgf_line(const SgfNodeView &node, bool *ascii = nullptr);

// The SZ value: "n" for a square board, else "w:h".
QString sgf_size_value(int width, int height);
// The root header the suite writes: "FF[4]GM[1]CA[UTF-8]SZ[...]".
QString sgf_root_header(int width, int height);

} // namespace eklo::shared
