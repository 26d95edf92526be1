/*
 * Reads SGF text into node trees, finds the nodes that are to carry comments, edits their C
 * property and writes the trees back as text. The search functions return pointers into the tree
 * they were given, so these are usable only as long as the document lives.
 */
#include "eklo_book/generator/pipeline/sgf_comment_tree.h"

#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

namespace eklo::book {

using shared::SGFNode;

QString SgfDocument::text() const {
    QString out = trees.size() == 1 ? shared::write_sgf(*trees.front()) : shared::write_sgf_collection(trees);
    if (trailing_newline) out += u'\n';
    return out;
}

std::optional<SgfDocument> read_sgf_document(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    // Checks for "(" and ";" first, so text that does not open a game tree never reaches the
    // reader.
    if (i >= text.size() || text[i] != u'(') return std::nullopt;
    ++i;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i >= text.size() || text[i] != u';') return std::nullopt;
    // A file cut off before its last parenthesis is not written back in a shortened form.
    if (!text.trimmed().endsWith(u')')) return std::nullopt;
    SgfDocument doc;
    doc.trees = shared::read_sgf_trees(text);
    if (doc.trees.empty()) return std::nullopt;
    // Remembered so that text() can end the output the way the input ended.
    doc.trailing_newline = text.endsWith(u'\n');
    return doc;
}

QString node_comment(const SGFNode &node) { return node.properties.first(QStringLiteral("C")); }

void set_node_comment(SGFNode &node, const QString &comment) {
    QStringList *values = node.properties.find(QStringLiteral("C"));
    // Only the first value is replaced; any further values of the property stay.
    if (!values || values->isEmpty()) node.properties.set(QStringLiteral("C"), {comment});
    else (*values)[0] = comment;
}

QString merge_comment_texts(const QString &existing, const QString &added) {
    const QString a = existing.trimmed();
    const QString b = added.trimmed();
    if (!a.isEmpty() && !b.isEmpty()) return a + QStringLiteral("\n\n") + b;
    return a.isEmpty() ? b : a;
}

bool add_comment_unless_present(SGFNode &node, const QString &text) {
    const QString existing = node_comment(node);
    if (existing.isEmpty()) {
        set_node_comment(node, text);
        return true;
    }
    // Containment counts in both directions: a comment that already includes the text, or is
    // itself a part of it, is left as it stands. This makes a repeated merge change nothing.
    if (existing.contains(text) || text.contains(existing)) return false;
    set_node_comment(node, existing + QStringLiteral("\n\n") + text);
    return true;
}

bool has_variation(const SGFNode &root) { return !root.children.empty(); }

namespace {

// The first node along the main line from `start` with more than one child, or null.
SGFNode *first_branching(SGFNode &start) {
    for (SGFNode *n = &start; n; n = n->children.empty() ? nullptr : n->children.front().get())
        if (n->children.size() > 1) return n;
    return nullptr;
}

} // namespace

// Returns the children of the first fork on the main line: for root, A, then B with children C and
// D, these are C and D. Without a fork the root's children are used, so a single line counts as
// one variation.
std::vector<SGFNode *> _find_main_variants(SGFNode &root) {
    std::vector<SGFNode *> out;
    SGFNode *branch = first_branching(root);
    if (!branch) branch = &root;
    for (auto &child : branch->children) out.push_back(child.get());
    return out;
}

// SGF writes siblings one after another, so taking the last child at each step ends at the node
// written last.
SGFNode &last_node_in_file_order(SGFNode &start) {
    SGFNode *n = &start;
    while (!n->children.empty()) n = n->children.back().get();
    return *n;
}

// Takes the first branch at each fork and starts the line afresh whenever it forks again. If A has
// children B and C, and B runs on unforked, the line starts at B without A. The result is empty
// only for a root without children.
std::vector<SGFNode *> first_plain_variation(SGFNode &root) {
    SGFNode *branch = first_branching(root);
    if (!branch) branch = &root;
    while (!branch->children.empty()) {
        std::vector<SGFNode *> line;
        SGFNode *n = branch->children.front().get();
        for (;;) {
            line.push_back(n);
            if (n->children.size() != 1) break;
            n = n->children.front().get();
        }
        if (n->children.empty()) return line;
        branch = n;
    }
    return {};
}

// The nodes after the root up to and including the first fork; empty when there is no fork or the
// root itself is the fork.
std::vector<SGFNode *> main_line_nodes(SGFNode &root) {
    std::vector<SGFNode *> out;
    SGFNode *branch = first_branching(root);
    if (!branch || branch == &root) return out;
    for (SGFNode *n = root.children.empty() ? nullptr : root.children.front().get(); n;
         n = n->children.empty() ? nullptr : n->children.front().get()) {
        out.push_back(n);
        if (n == branch) break;
    }
    return out;
}

} // namespace eklo::book
