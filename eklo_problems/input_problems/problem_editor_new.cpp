// A new, empty problem in the editor.
#include "eklo_problems/input_problems/problem_editor.h"

namespace eklo::problems::input {

// Resets the editor to a blank problem: the board is cleared first, a fresh root is built from it,
// and the counters, file state, tree view and status follow.
void ProblemEditor::new_problem() {
    activate_diagram_tool();
    go_board.clear_board();
    state_manager = shared::BoardState();
    // These point at nodes of the old tree, so they are cleared before the assignment to root_node
    // destroys that tree.
    pending_variant_parent = requested_tenuki_node = last_tenuki_prompt_node = nullptr;
    move_tool_source.reset();
    current_node = nullptr;
    root_node = std::make_unique<ProblemNode>(position_from_grid(go_board.get_board_state()));
    current_node = root_node.get();
    initial_root_state = root_node->board_state;
    numbering_.reset();
    active_variation_number = 0;
    if (setting_bool(settings, "auto_label_reset_on_new", true)) root_label_counter = var_label_counter = 0;
    move_counter = coerce_start_number(settings.value("start_move_number"), 1);
    current_stone_color = first_color();
    last_sgf_path.clear();
    last_clean_sgf_snapshot.reset();
    status_file_source = false;
    diagram_modified = structure_modified = false;
    texts_modified.clear();
    host_->show_comment(QString());
    build_tree();
    host_->redraw_board();
    update_status();
}

} // namespace eklo::problems::input
