// Static positions: a node's position baked into the root's setup, or turned into a static
// problem of its own (the end of variation 1 or the current node), the tree's moves removed.
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/tree_edits.h"

#include <exception>

namespace eklo::problems::input {

namespace {

// Makes one node's position the starting position of the problem and removes the tree below the
// root. Baking copies the current node's whole board_state, marks included, after a yes/no
// question; converting takes a copy without marks through the StaticState helpers and asks
// nothing. Both hold their own copy of the position before drop_tree_below_root destroys the
// nodes, then refresh the root baseline, the next color, the move sequence and the tree view.
ProblemPosition without_marks(const ProblemPosition &position) {
    ProblemPosition out = position;
    out.marks.clear();
    return out;
}

} // namespace

StaticState ProblemEditor::_node_as_static_state(const ProblemNode *node) const {
    if (!node) return {std::nullopt, 0};
    int moves = 0;
    // Counts the nodes up to the root that carry a color, so a pass counts and a position node
    // without a move does not: root, two moves and a position variant give 2.
    for (const ProblemNode *n = node; n; n = n->parent)
        if (n->move_color) ++moves;
    return {without_marks(node->board_state), moves};
}

// Follows the first child at each level down to a leaf. A root without children gives no position,
// and convert_to_static then stops with a notice before changing anything.
StaticState ProblemEditor::_first_variant_as_static_state(const ProblemNode *root) const {
    if (!root || root->children.empty()) return {std::nullopt, 0};
    const ProblemNode *node = root->children.front().get();
    int moves = node->move_color ? 1 : 0;
    while (!node->children.empty()) {
        node = node->children.front().get();
        if (node->move_color) ++moves;
    }
    return {without_marks(node->board_state), moves};
}

// current_node goes back to the root and the other node pointers are cleared before the children
// are destroyed, so none of them is left pointing into the removed tree.
void ProblemEditor::drop_tree_below_root() {
    current_node = root_node.get();
    pending_variant_parent = nullptr;
    requested_tenuki_node = nullptr;
    last_tenuki_prompt_node = nullptr;
    root_node->children.clear();
    numbering_.reset();
}

void ProblemEditor::bake_current_position_to_setup() {
    if (!current_node) return;
    if (current_node == root_node.get()) {
        host_->notice(QStringLiteral("Tools"), QStringLiteral("Текущая позиция уже является начальной."));
        return;
    }
    if (!host_->ask_yes_no(QStringLiteral("Bake Current Position"),
                           QStringLiteral("Превратить текущую позицию на доске в статическую начальную позицию?\n\n"
                                          "Все ходы и варианты дерева будут удалены.")))
        return;
    try {
        const ProblemPosition baked = current_node->board_state;
        root_node->board_state = baked;
        // The root needs its new position before this call, and the baseline below is copied from
        // the root, so it matches what was baked.
        drop_tree_below_root();
        initial_root_state = root_node->board_state;
        current_stone_color = first_color();
        set_modified();
        rebuild_move_sequence();
        build_tree();
        load_node(root_node.get());
        record_position_if_changed();
        update_status(QStringLiteral("Текущая позиция превращена в статическую."));
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        log("[TOOLS] Failed to bake current position: " + text);
        host_->error(QStringLiteral("Bake Current Position"), "Не удалось выполнить операцию:\n" + text);
    }
}

void ProblemEditor::convert_to_static(const QString &source) {
    const QString title = QStringLiteral("Convert to Static");
    const bool variant = source == "variant1";
    const StaticState chosen = variant ? _first_variant_as_static_state(root_node.get())
                                       : _node_as_static_state(current_node);
    const QString label = variant ? QStringLiteral("Конечная позиция варианта 1") : QStringLiteral("Текущая позиция");
    if (!chosen.position) {
        host_->notice(title, QStringLiteral("Выбранная позиция отсутствует."));
        return;
    }
    try {
        root_node->board_state = *chosen.position;
        drop_tree_below_root();
        root_node->markup_points.clear();
        initial_root_state = root_node->board_state;
        go_board.set_board_state(get_board_state(root_node->board_state));
        // The captures and the previous board belong to play that is no longer in the tree, so a
        // static start begins without them.
        go_board.captured_black.clear();
        go_board.captured_white.clear();
        go_board.previous_board.reset();
        current_stone_color = first_color();
        set_modified();
        if (mode != "variations") set_mode(QStringLiteral("variations"));
        else load_node(root_node.get());
        rebuild_move_sequence();
        build_tree();
        load_comment();
        record_position_if_changed();
        host_->redraw_board();
        update_status(
            QStringLiteral("%1 преобразована в статическую позицию (%2 ходов).").arg(label).arg(chosen.moves));
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        log("[TOOLS] Convert to Static failed: " + text);
        host_->error(title, "Не удалось выполнить операцию:\n" + text);
    }
}

std::vector<go::Point> ProblemEditor::_iter_illegal_root_setup_move_coords() const {
    return illegal_root_setup_move_points(root_node.get());
}

} // namespace eklo::problems::input
