// Variations, display frames and static continuations of the problem editor.
#include "eklo_problems/input_problems/problem_editor.h"

#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/tree_edits.h"

namespace eklo::problems::input {

namespace {
// Manages the numbered variations of the problem tree: moving between them, starting, naming and
// deleting them, and marking nodes with EKFR and EKST numbers. Edits to tags or structure mark the
// problem as modified, then call build_tree, which splices out empty nodes and resets numbering_
// before the host redraws, and usually reload a node afterwards. A new variation takes two steps:
// new_variant_from_current remembers the parent, and apply_pending_variation_metadata uses that
// once the first move's node exists.
const QString EKFR = QStringLiteral("EKFR");
const QString EKST = QStringLiteral("EKST");
} // namespace

int ProblemEditor::replace_empty_tree_nodes_with_tenuki() {
    const SplicedNodes spliced = splice_empty_nodes(*root_node);
    if (!spliced.count) return 0;
    auto follow = [&](ProblemNode *n) {
        // A replacement can itself have been replaced, so the chain is followed to its end: with A
        // to B and B to C, a selection on A lands on C. The guard bounds the walk should the map
        // contain a cycle.
        for (int guard = 0; n && guard < 1000000; ++guard) {
            const auto it = spliced.replacements.find(n);
            if (it == spliced.replacements.end()) break;
            n = it->second;
        }
        return n;
    };
    if (spliced.replacements.count(current_node)) current_node = follow(current_node);
    // Unlike the selection, these remembered nodes are not carried over to the replacement; they
    // are cleared so that none keeps pointing at a spliced node.
    for (ProblemNode **held : {&pending_variant_parent, &requested_tenuki_node, &last_tenuki_prompt_node}) {
        if (*held && spliced.replacements.count(*held)) *held = nullptr;
    }
    set_modified();
    numbering_.reset();
    return spliced.count;
}

void ProblemEditor::build_tree() {
    replace_empty_tree_nodes_with_tenuki();
    // Reset even when nothing was spliced, because callers arrive here after changing titles, tags
    // or branches themselves.
    numbering_.reset();
    host_->build_tree();
    host_->refresh_tree_state();
}

void ProblemEditor::navigate_to_variant(int number) {
    const auto path = variation_leaf_path(numbering(), root_node.get(), number);
    if (path.empty()) {
        log(QStringLiteral("[NAVIGATE_VARIANT] Variant %1 not found").arg(number));
        return;
    }
    // Zero and negative numbers are stored as 0 and lead to the root; a positive number leads to
    // the start node of its path.
    active_variation_number = std::max(0, number);
    load_node(number <= 0 ? root_node.get() : variation_path_start_node(path));
}

void ProblemEditor::navigate_to_variant_end(int number) {
    const auto path = variation_leaf_path(numbering(), root_node.get(), number);
    if (path.empty()) {
        log(QStringLiteral("[NAVIGATE_VARIANT] Variant %1 not found").arg(number));
        return;
    }
    active_variation_number = std::max(0, number);
    load_node(path.back());
}

void ProblemEditor::prev_variant() {
    if (mode == "setup") set_mode("variations");
    (void)active_variation_path();
    if (active_variation_number > 1) navigate_to_variant(active_variation_number - 1);
}

void ProblemEditor::next_variant() {
    if (mode == "setup") set_mode("variations");
    (void)active_variation_path();
    const auto &n = numbering();
    // This is the number of the last endpoint, not how many there are: endpoints 1, 2 and 5 give
    // 5.
    const int count = n.endpoints.empty() ? 0 : n.endpoints.rbegin()->first;
    if (active_variation_number < count) navigate_to_variant(std::max(1, active_variation_number + 1));
}

void ProblemEditor::new_variant_from_current() {
    if (!current_node) return;
    QString color = first_color();
    if (current_node != root_node.get() && has_move_color(*current_node)) {
        // The side to move alternates from the selected move, so after a black move the variation
        // opens with White. At the root, or on a node without a move colour, first_color()
        // decides.
        color = *current_node->move_color == QLatin1String("B") ? "White" : "Black";
    }
    const int start = coerce_start_number(
        settings.value("move_sequence_start_number", settings.value("start_move_number", 1)), 1);
    settings["move_sequence_start_number"] = start;
    (*render_settings)["move_sequence_start_number"] = start;
    current_stone_color = color;
    // No node is created yet; only the branching point is remembered until a move is placed.
    pending_variant_parent = current_node;
    set_mode("variations");
    update_status(QStringLiteral("New variation: place its first move (or use Tenuki)"));
}

bool ProblemEditor::apply_pending_variation_metadata(ProblemNode *parent, ProblemNode *node) {
    if (!pending_variant_parent) return false;
    // The remembered parent is good for one node only. A node placed under another parent cancels
    // it and returns false, so a later move cannot pick it up by accident.
    if (pending_variant_parent != parent) {
        pending_variant_parent = nullptr;
        return false;
    }
    // First moves directly under the root get no suggested title, and an existing title is kept;
    // variant_counter advances only when a title is suggested.
    if (parent != root_node.get() && (!node->title || node->title->isEmpty())) {
        node->title = suggest_variant_title(*node).trimmed();
        ++variant_counter;
    }
    pending_variant_parent = nullptr;
    return true;
}

void ProblemEditor::rename_variant() {
    if (current_node == root_node.get()) return;
    const auto answer = host_->ask_string(QStringLiteral("Rename"), QStringLiteral("Новое название:"),
                                          current_node->title.value_or(QString()));
    if (!answer) return;
    const QString t = answer->trimmed();
    // A blank answer removes the title, whereas a cancelled dialog has already returned and leaves
    // it alone.
    if (t.isEmpty()) current_node->title.reset();
    else current_node->title = t;
    set_modified();
    build_tree();
}

void ProblemEditor::delete_variant(ProblemNode *node) {
    if (!node) node = current_node;
    if (node == root_node.get()) {
        update_status(QStringLiteral("Root cannot be deleted; select a variant node"));
        return;
    }
    if (!host_->ask_yes_no(QStringLiteral("Delete"), QStringLiteral("Удалить вариант и все подветви?"))) return;
    delete_move_and_children(node);
}

void ProblemEditor::set_display_frame_tag() {
    if (current_node == root_node.get()) return;
    // A node that already has a frame number is offered that number again; otherwise the next one
    // is proposed, 5 when the highest is 4.
    const int proposed = node_property_int(*current_node, EKFR).value_or(highest_frame_number(root_node.get()) + 1);
    const auto n = host_->ask_integer(QStringLiteral("Display frame"), QStringLiteral("Variant/frame number:"),
                                      std::max(1, proposed), 1, 9999);
    if (!n) return;
    std::vector<ProblemNode *> stack{root_node.get()};
    while (!stack.empty()) {
        ProblemNode *x = stack.back();
        stack.pop_back();
        // A frame number belongs to one node, so any other node holding the chosen number loses it
        // before the selected node takes it.
        if (x != current_node && node_property_int(*x, EKFR) == *n) remove_node_property(*x, EKFR);
        for (auto &c : x->children) stack.push_back(c.get());
    }
    set_node_property(*current_node, EKFR, {QString::number(*n)});
    set_modified();
    active_variation_number = *n;
    build_tree();
    load_node(current_node);
}

void ProblemEditor::clear_storyboard_tags() {
    // Both removals run before the test; joined directly with || the second would be skipped
    // whenever the first succeeded.
    const bool had_fr = remove_node_property(*current_node, EKFR);
    const bool had_st = remove_node_property(*current_node, EKST);
    if (had_fr || had_st) {
        set_modified();
        build_tree();
        load_node(current_node);
        update_status(QStringLiteral("EKFR/EKST cleared on the selected node. Existing move branches are preserved."));
        return;
    }
    update_status(
        QStringLiteral("No EKFR/EKST on the selected node. ") +
        (current_node->children.size() >= 2
             ? QStringLiteral("This is a branch point shared by multiple variants, not an end-of-variant marker.")
             : QStringLiteral("Select the node carrying the end-of-variant or static-position marker.")));
}

std::optional<int> ProblemEditor::next_continuation_number() {
    rebuild_move_sequence();
    // Numbering continues after the last shown move, so 12 gives 13. Without numbered moves the
    // node's own EKST is used, or 1, and never less than 1.
    if (!move_sequence.numbers.isEmpty()) return move_sequence.numbers.back() + 1;
    return std::max(1, node_property_int(*current_node, EKST).value_or(1));
}

namespace {
// Every leaf takes its plain number as EKFR, so numbering stays as it was once frames exist.
void freeze_plain_numbers(ProblemNode *root, const VariationNumbering &numbering) {
    for (const auto &[number, node] : numbering.endpoints) {
        if (!node_property_int(*node, EKFR)) set_node_property(*node, EKFR, {QString::number(number)});
    }
    (void)root;
}
} // namespace

void ProblemEditor::new_static_continuation_here(bool finish_variant) {
    if (!current_node) return;
    if (finish_variant && current_node == root_node.get()) {
        update_status(QStringLiteral("Select the last move of the variant first."));
        return;
    }
    const auto next = next_continuation_number();
    const auto chosen = host_->ask_continuation_number(next.value_or(1));
    if (!chosen) return;
    if (finish_variant && !node_property_int(*current_node, EKFR)) {
        // Must happen before the child is added, while the selected node can still be a leaf. With
        // plain leaves 1 to 3, a selected leaf 2 keeps 2, while a selected inner node gets none
        // here and takes 4 below.
        if (!numbering().framed) freeze_plain_numbers(root_node.get(), numbering());
        if (!node_property_int(*current_node, EKFR)) {
            set_node_property(*current_node, EKFR, {QString::number(highest_frame_number(root_node.get()) + 1)});
        }
    }
    ProblemNode *cont = current_node->add_child(current_node->board_state);
    cont->title = QStringLiteral("Continuation");
    set_node_property(*cont, EKST, {QString::number(*chosen)});
    set_modified();
    build_tree();
    load_node(cont);
    update_status(QStringLiteral("Static continuation created after the selected node; next move %1").arg(*chosen));
}

void ProblemEditor::set_static_prefix_tag() {
    if (current_node == root_node.get()) return;
    const auto s = host_->ask_integer(QStringLiteral("End variant / Continue existing moves"),
                                      QStringLiteral("The selected move remains numbered in the finished variant.\n"
                                                     "First move number in the continuation after it:"),
                                      node_property_int(*current_node, EKST).value_or(1), 1, 9999);
    if (!s) return;
    ProblemNode *node = current_node;
    remove_node_property(*node, EKST);
    if (!node_property_int(*node, EKFR)) {
        set_node_property(*node, EKFR, {QString::number(highest_frame_number(root_node.get()) + 1)});
    }
    ProblemNode *boundary = nullptr;
    // A single move-free child with EKST already is the boundary, so it is reused and only its
    // number changes, instead of stacking a second one.
    if (node->children.size() == 1 && !node->children.front()->move_color && !node->children.front()->move_pt &&
        node_property(*node->children.front(), EKST)) {
        boundary = node->children.front().get();
    } else {
        auto cont = std::make_unique<ProblemNode>(node->board_state);
        cont->title = QStringLiteral("Continuation");
        cont->parent = node;
        // The existing branches move below the boundary with their subtrees intact; each child's
        // parent pointer has to change along with its owner.
        for (auto &c : node->children) {
            c->parent = cont.get();
            cont->children.push_back(std::move(c));
        }
        // Moving out the children leaves null pointers behind, which must go before the boundary
        // becomes the only child.
        node->children.clear();
        // The raw pointer is taken before ownership moves into the tree, as cont is null
        // afterwards.
        boundary = cont.get();
        node->children.push_back(std::move(cont));
    }
    set_node_property(*boundary, EKST, {QString::number(*s)});
    numbering_.reset();
    for (const auto &[number, endpoint] : numbering().endpoints) {
        // The boundary is itself an endpoint when the selected node had no children; it is left
        // out because the finished variant's number sits on the selected node.
        if (endpoint != boundary && !node_property_int(*endpoint, EKFR)) {
            set_node_property(*endpoint, EKFR, {QString::number(number)});
        }
    }
    // The EKFR tags just written affect the numbering, so the one computed for the loop is
    // dropped.
    numbering_.reset();
    active_variation_number = node_property_int(*node, EKFR).value_or(0);
    set_modified();
    build_tree();
    load_node(node);
}

} // namespace eklo::problems::input
