#pragma once
// Comments and names put into an SGF text through the one reader and writer: the text is read into
// its game trees, the root, the ends of the variations or the first move of a variation get their
// C (or GN) value, and the trees are written again, so every other property value comes back as it
// was. The reader does not tell "(;a;b)" from "(;a(;b))": a line of moves after the root position
// counts as its one variation.
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace eklo::book {

struct SgfDocument {
    std::vector<std::unique_ptr<shared::SGFNode>> trees;
    bool trailing_newline = false;

    shared::SGFNode &root() const { return *trees.front(); }
    QString text() const;
};

// The text read when it begins (after blanks) with "(" and ";" and holds a game tree; nullopt
// otherwise, and such a text is left alone by every edit.
std::optional<SgfDocument> read_sgf_document(const QString &text);

// The first C value of the node, or an empty text.
QString node_comment(const shared::SGFNode &node);
void set_node_comment(shared::SGFNode &node, const QString &comment);

// The old and the new text trimmed and joined by an empty line; the one that is not empty when the
// other is.
QString merge_comment_texts(const QString &existing, const QString &added);

// Adds `text` to the node's comment after an empty line, unless the comment already holds the
// text or is part of it. Returns whether the node changed.
bool add_comment_unless_present(shared::SGFNode &node, const QString &text);

// Whether a line of play follows the root position.
bool has_variation(const shared::SGFNode &root);
// The variations of the first branching along the main line (the one line after the root when
// nothing branches), in file order.
std::vector<shared::SGFNode *> _find_main_variants(shared::SGFNode &root);
// The last node in file order of the subtree (the end of its last variation).
shared::SGFNode &last_node_in_file_order(shared::SGFNode &start);

// The first variation without sub-variations, in file order: the nodes from its first to its leaf.
std::vector<shared::SGFNode *> first_plain_variation(shared::SGFNode &root);
// The nodes of the main line after the root, up to the first branching (inclusive).
std::vector<shared::SGFNode *> main_line_nodes(shared::SGFNode &root);

} // namespace eklo::book
