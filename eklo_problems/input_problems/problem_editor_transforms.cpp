// Whole-tree transforms of the editor: turns and mirrors, shifts, colour reversal and the
// normalisation into the lower-left corner, each followed by the refreshed display.
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_problems/input_problems/tree_transforms.h"

#include <exception>

namespace eklo::problems::input {

// Applies a geometric map, a shift or a colour swap to the whole tree, not just to the node on
// show. A map moves the points by the old board size first; the board and view settings then take
// any new size or corner, and after_tree_transform refreshes the editor last. The transform,
// shift, colour swap and normalisation all return early when there is no root or the board has no
// width.
go::Point ProblemEditor::_transform_coords(const QString &kind, int x, int y, int w, int h) {
    return transform_coords(kind, x, y, w, h);
}

void ProblemEditor::_rebuild_all_board_states() {
    rebuild_subtree_states(root_node.get(), [this](const QString &l) { log(l); });
}

void ProblemEditor::_transform_tree_coordinates(const QString &kind, int w, int h) {
    const bool swap = transform_swaps_sides(kind);
    // Points are mapped from the old board, so the callback gets the old w and h, while the last
    // two arguments give the size after the map.
    map_tree(
        *root_node,
        [&](const go::Point &p) { return std::optional<go::Point>(transform_coords(kind, p.x, p.y, w, h)); },
        swap ? h : w, swap ? w : h);
}

void ProblemEditor::after_tree_transform(bool refresh_tree) {
    // The stored root state has to follow the changed root, or it would still describe the
    // position before the transform.
    initial_root_state = root_node->board_state;
    pending_variant_parent = nullptr;
    load_node(current_node ? current_node : root_node.get());
    set_modified();
    if (refresh_tree) {
        rebuild_move_sequence();
        build_tree();
    }
    host_->redraw_board();
}

void ProblemEditor::apply_transform(const QString &kind) {
    const int w = board_width(), h = board_height();
    if (w <= 0 || h <= 0 || !root_node) return;
    const bool swap = transform_swaps_sides(kind);
    // A kind that swaps sides turns a 13 x 9 board into 9 x 13; other kinds keep 13 x 9.
    const int nw = swap ? h : w, nh = swap ? w : h;
    try {
        _transform_tree_coordinates(kind, w, h);
        _rebuild_all_board_states();
    } catch (const std::exception &error) {
        log(QStringLiteral("[TRANSFORM] Failed to transform tree coordinates: ") + QString::fromUtf8(error.what()));
    }
    go_board.resize(nw, nh);
    go_board.board_type = shared::FULL_BOARD;
    QVariantMap &view = *render_settings;
    view["board_size"] = QVariantList{nw, nh};
    if (view.value("board_type").toString() == "Corner") {
        view["board_part"] = transformed_corner(kind, view.value("board_part", "Top Left").toString());
        // The corner's extent turns with the board: a stored 7, 5 becomes 5, 7. Equal sides or a
        // list without exactly two entries stay untouched.
        const QVariantList corner = view.value("corner_size").toList();
        if (swap && corner.size() == 2 && corner[0] != corner[1])
            view["corner_size"] = QVariantList{corner[1], corner[0]};
    }
    after_tree_transform(true);
}

void ProblemEditor::_apply_position_shift(int dx, int dy) {
    // A shift moves the complete tree, so it is accepted only while the root is the selected node.
    if (!root_node || current_node != root_node.get() || board_width() <= 0) return;
    shift_tree(*root_node, dx, dy);
    after_tree_transform(true);
}

void ProblemEditor::_reverse_colors() {
    if (!root_node || board_width() <= 0) return;
    reverse_tree_colors(*root_node);
    _rebuild_all_board_states();
    after_tree_transform(true);
}

void ProblemEditor::normalize_corner_position() {
    if (!root_node || board_width() <= 0) return;
    const ProblemPosition &root = root_node->board_state;
    bool any = false;
    for (int x = 1; x <= root.width() && !any; ++x)
        for (int y = 1; y <= root.height() && !any; ++y) any = root.stones.color_at({x, y}) != go::Color::Empty;
    // With no stone in the root position there is nothing to normalise, and the tree is not marked
    // as modified.
    if (!any) return;
    // Only maps that keep the board's shape take part, so the size stays.
    const QString kind = normalizing_transform(root);
    const int w = root.width(), h = root.height();
    map_tree(
        *root_node,
        [&](const go::Point &p) { return std::optional<go::Point>(transform_coords(kind, p.x, p.y, w, h)); }, w, h);
    // A corner view follows the stones.
    QVariantMap &view = *render_settings;
    if (view.value("board_type").toString() == "Corner")
        view["board_part"] = transformed_corner(kind, view.value("board_part", "Top Left").toString());
    after_tree_transform(true);
}

} // namespace eklo::problems::input
