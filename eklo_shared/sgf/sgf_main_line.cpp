/*
 * Follows first children from the root in a loop, so depth costs no call stack, and gathers moves
 * and setup stones into one result that no longer needs the tree.
 */
#include "eklo_shared/sgf/sgf_main_line.h"

#include "eklo_shared/sgf/sgf_read_core.h"

namespace eklo::shared {

SgfMainLine sgf_main_line(const SgfNodeView &root) {
    static const QString BLACK = QStringLiteral("B");
    static const QString WHITE = QStringLiteral("W");
    SgfMainLine line;
    line.has_game = true;
    for (const SgfNodeView *node = &root; node; node = node->child_count() > 0 ? &node->child_view(0) : nullptr) {
        const SgfProperties &props = node->node_properties();
        // Tested before this node's own move is added, so setup on the node of the first move
        // still counts.
        if (line.moves.isEmpty()) {
            line.black_setup.append(props.value(u"AB"));
            line.white_setup.append(props.value(u"AW"));
        }
        const QStringList *move = props.find(u"B");
        const bool black = move != nullptr;
        // A node holding both B and W yields just the black move.
        if (!move) move = props.find(u"W");
        if (move) line.moves.append({black ? BLACK : WHITE, move->value(0), static_cast<int>(line.moves.size()) + 1});
    }
    return line;
}

SgfMainLine read_sgf_main_line(QStringView sgf_text) {
    const auto roots = read_sgf_trees(sgf_text, {}, 1);
    if (roots.empty() || !roots.front()) return {};
    return sgf_main_line(*roots.front());
}

} // namespace eklo::shared
