// Board clicks and the editing tools: setup of the root and of position variants, marks and
// labels, variation moves, passes, and the Insert Move, Move and Delete tools.
#include "eklo_problems/input_problems/problem_editor.h"

#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_shared/go/sgf_codec.h"

namespace eklo::problems::input {

namespace {

// Turns board clicks and tool commands into changes of the problem tree. on_board_click picks a
// handler by tool and mode; a handler either edits go_board, the displayed board, and stores it in
// a node, or changes nodes and loads one for display. After a position changes,
// rebuild_subtree_states brings the positions below it into line. Each parent owns its children,
// while current_node, pending_variant_parent and the tenuki pointers are plain pointers into the
// tree, so deletion must move or clear them first. numbering_ is reset when nodes or moves change.
const QStringList MARK_TOOLS = {"Triangle", "Square", "Circle", "Cross", "Label", "Auto Label"};
const QStringList STONE_TOOLS = {"B/W", "Black Stone", "White Stone", "Remove Stone"};

QString point_text(int x, int y) { return go::sgf::point_text(go::Point{x, y}); }

// The three helpers below compare with the word Black, and any other text counts as white. They
// take color words, not letters: color_letter("B") would give "W".
QString color_letter(const QString &color) { return color == QLatin1String("Black") ? "B" : "W"; }

QString flip(const QString &color) { return color == QLatin1String("Black") ? "White" : "Black"; }

QString stone_of(const QString &color) {
    return color == QLatin1String("Black") ? shared::BLACK_STONE : shared::WHITE_STONE;
}

} // namespace

// Coordinates count from 1, so on a board of 19 by 19 the values 0 and 20 are ignored.
void ProblemEditor::on_board_click(int x, int y) {
    if (x < 1 || y < 1 || x > go_board.num_x || y > go_board.num_y) return;
    // These tools are tested before the mode and return early, so they do not reach the shared
    // redraw and record_position_if_changed at the end.
    if (selected_tool == "Move" || selected_tool == "Insert Move" || selected_tool == "Delete") {
        if (selected_tool == "Move") handle_move_tool(x, y);
        else if (selected_tool == "Insert Move") handle_insert_move_tool(x, y);
        else handle_delete_tool(x, y);
        return;
    }
    // A click in view mode follows a child already played at that point. Without one, a move is
    // played only after the user agrees and the mode has changed to variations.
    if (mode == "view") {
        const QString pt = point_text(x, y);
        for (const auto &child : current_node->children) {
            if (child->move_pt == pt) {
                load_node(child.get());
                return;
            }
        }
        if (host_->ask_yes_no(QStringLiteral("Create Variant"),
                              QStringLiteral("Create new variation starting here?"))) {
            set_mode("variations");
            play_variation_move(x, y);
        }
        return;
    }
    const bool at_root = current_node == root_node.get();
    // Below the root, stone tools must go to apply_tool_setup_to_variation, because
    // apply_tool_setup copies the displayed board into the root. A tool in neither list reaches
    // apply_tool_setup too, but returns there before that copy.
    if (mode == "setup") {
        if (MARK_TOOLS.contains(selected_tool) && !at_root) apply_tool_variation_markup(x, y);
        else if (!at_root && STONE_TOOLS.contains(selected_tool)) apply_tool_setup_to_variation(x, y);
        else apply_tool_setup(x, y);
    } else if (mode == "variations") {
        if (selected_tool == "B/W" || selected_tool == "Black Stone" || selected_tool == "White Stone") {
            play_variation_move(x, y);
        } else if (MARK_TOOLS.contains(selected_tool)) {
            apply_tool_variation_markup(x, y);
        }
    }
    host_->redraw_board();
    record_position_if_changed();
}

void ProblemEditor::apply_tool_setup(int x, int y) {
    if (MARK_TOOLS.contains(selected_tool)) {
        apply_tool_variation_markup(x, y);
        return;
    }
    if (selected_tool == "Black Stone" || selected_tool == "White Stone" || selected_tool == "B/W") {
        const QString color = selected_tool == "B/W"           ? current_stone_color
                              : selected_tool == "Black Stone" ? QStringLiteral("Black")
                                                               : QStringLiteral("White");
        // Setup writes the stone straight into the grid instead of calling set_stone, so an
        // occupied point is simply overwritten and no move is played.
        go_board.board.at(x, y).stone = stone_of(color);
        go_board.remove_markup(x, y);
        if (selected_tool == "B/W") current_stone_color = flip(current_stone_color);
    } else if (selected_tool == "Remove Stone") {
        go_board.remove_stone(x, y);
    } else {
        return;
    }
    // The root takes over the displayed board first, since the positions below are rebuilt from
    // the root.
    sync_root_baseline();
    rebuild_subtree_states(root_node.get(), [this](const QString &l) { log(l); });
    set_modified();
}

// Accepts only a node that has neither a point nor a color, as made by new_position_variant. A
// move or a pass gets a notice and stays unchanged; the result is true on both paths.
bool ProblemEditor::apply_tool_setup_to_variation(int x, int y) {
    ProblemNode *node = current_node;
    if (node->move_pt || node->move_color) {
        host_->notice(
            QStringLiteral("Setup"),
            QStringLiteral("This variation node is a move: Setup cannot add stones to it. Use Navigation -> "
                           "New Position Variant for a position without a move, or select the base position."));
        return true;
    }
    if (selected_tool == "Remove Stone") {
        go_board.remove_stone(x, y);
    } else {
        const QString color = selected_tool == "B/W"           ? current_stone_color
                              : selected_tool == "Black Stone" ? QStringLiteral("Black")
                                                               : QStringLiteral("White");
        go_board.board.at(x, y).stone = stone_of(color);
        if (selected_tool == "B/W") current_stone_color = flip(current_stone_color);
    }
    go_board.remove_markup(x, y);
    // The display shows only the node's own marks; the stored marks of other points stay.
    ProblemPosition shown = position_from_grid(go_board.get_board_state());
    shown.marks = node->board_state.marks;
    // The clicked point loses its mark in the stored position as well, matching remove_markup on
    // the display.
    shown.marks.erase(go::Point{x, y});
    node->board_state = std::move(shown);
    store_node_setup(*node);
    rebuild_subtree_states(node, [this](const QString &l) { log(l); });
    set_modified();
    return true;
}

void ProblemEditor::apply_tool_variation_markup(int x, int y) {
    QString mark;
    if (selected_tool == "Triangle" || selected_tool == "Square" || selected_tool == "Circle" ||
        selected_tool == "Cross") {
        mark = selected_tool;
    } else if (selected_tool == "Label") {
        const auto text = host_->ask_string(QStringLiteral("Label"), QStringLiteral("Enter label:"), QString());
        if (!text || text->isEmpty()) return;
        // A label is stored as a prefix plus its text, so the answer A becomes "Label:A". A
        // cancelled or empty answer has already returned without touching the node.
        mark = QStringLiteral("Label:") + *text;
    } else if (selected_tool == "Auto Label") {
        const QString mode_name = settings.value("auto_label_mode", "ABCD").toString();
        // The root and the nodes below it count their labels separately. The reference makes the
        // increment below stick: next_auto_label gets 0 for the first label and 1 for the next.
        int &counter = current_node == root_node.get() ? root_label_counter : var_label_counter;
        mark = QStringLiteral("Label:") + next_auto_label(mode_name, counter++);
    } else {
        return;
    }
    go_board.set_markup(x, y, mark);
    // The mark is kept in the position and its point in markup_points, which records the marks
    // this node itself owns. new_position_variant relies on that set to keep them out of a child.
    current_node->board_state.marks[go::Point{x, y}] = mark;
    current_node->markup_points.insert(go::Point{x, y});
    // initial_root_state is a separate copy of the root position, so it has to follow a mark made
    // on the root.
    if (current_node == root_node.get()) initial_root_state = root_node->board_state;
    set_modified();
}

void ProblemEditor::new_position_variant() {
    if (mode != "setup") set_mode("setup");
    ProblemPosition position = current_node->board_state;
    // The child starts with the parent's stones, but marks owned by the parent are removed. Only
    // the local copy is changed, so the parent keeps them.
    for (const go::Point &p : current_node->markup_points) position.marks.erase(p);
    // No point or color is set on the child, which is what lets the Setup tools place stones in
    // it.
    ProblemNode *child = current_node->add_child(std::move(position));
    set_modified();
    numbering_.reset();
    load_node(child);
    // The tree view is rebuilt without splicing the new variant: it must stay to take its stones.
    host_->build_tree();
    host_->refresh_tree_state();
    update_status(QStringLiteral("Position variant: place or remove stones with the Setup tools"));
}

void ProblemEditor::sync_root_baseline() {
    ProblemPosition shown = position_from_grid(go_board.get_board_state());
    root_node->board_state = shown;
    initial_root_state = std::move(shown);
}

// The board shows the root only while the root is current. Copying it into the root at another
// node would replace the starting position with a later one.
void ProblemEditor::sync_current_node_state() {
    if (mode == "setup" && current_node == root_node.get()) sync_root_baseline();
}

// --- moves ------------------------------------------------------------------------------------

QString ProblemEditor::move_color_for_click() const {
    // The first match wins: a color set in next_move_color, then the starting color at the root,
    // then the tool, then the running color. At the root of a problem where White starts, the
    // Black Stone tool therefore still plays White.
    if (next_move_color) return *next_move_color;
    if (current_node == root_node.get()) return first_color();
    if (selected_tool == "Black Stone") return QStringLiteral("Black");
    if (selected_tool == "White Stone") return QStringLiteral("White");
    return current_stone_color;
}

void ProblemEditor::play_variation_move(int x, int y) {
    const QString color = move_color_for_click();
    const QString letter = color_letter(color);
    // A click may fill in a pass instead of adding a node. True means the click has been dealt
    // with, also when the user declined or the move was refused.
    if (replace_tenuki_with_move(x, y, letter)) return;
    if (!shared::GoBoard::is_free_stone(go_board.get_stone(x, y))) {
        if (!auto_play_mode) host_->warning(QStringLiteral("Occupied"), QStringLiteral("Точка уже занята"));
        return;
    }
    const go::Point p{x, y};
    // A mark under the new stone stays with the parent: it is read here, erased from the child's
    // position and entered among the parent's own marks further down.
    const QString kept_mark = current_node->board_state.mark_at(p);
    if (!go_board.set_stone(x, y, stone_of(color))) {
        if (!auto_play_mode) host_->warning(QStringLiteral("Illegal"), QStringLiteral("Illegal move"));
        return;
    }
    set_modified();
    const QString pt = point_text(x, y);
    ProblemNode *parent = current_node;
    // Playing a point that already has a child opens that child instead of adding a duplicate.
    // When pending_variant_parent is this node the search is skipped, so a second variant may
    // start with the same move.
    if (pending_variant_parent != parent) {
        for (const auto &child : parent->children) {
            if (child->move_pt == pt) {
                apply_pending_variation_metadata(parent, child.get());
                load_node(child.get());
                build_tree();
                return;
            }
        }
    }
    // The child's position is read from the board after set_stone has succeeded, so it holds the
    // result of the move and not just the added stone.
    ProblemPosition after = position_from_grid(go_board.get_board_state());
    after.marks.erase(p);
    ProblemNode *child = parent->add_child(std::move(after));
    child->move_pt = pt;
    child->move_color = letter;
    if (!kept_mark.isEmpty()) {
        parent->board_state.marks[p] = kept_mark;
        parent->markup_points.insert(p);
    }
    apply_pending_variation_metadata(parent, child);
    // Only a first move from the root is named here, and only if the pending metadata left it
    // without a title. Auto play takes the suggestion unasked; a cancelled or blank answer falls
    // back to it as well. With the question turned off the title is set but empty.
    if (parent == root_node.get() && !child->title) {
        const QString suggestion = suggest_variant_title(*child);
        if (auto_play_mode) {
            child->title = suggestion;
        } else if (!setting_bool(settings, "ask_variant_name_on_new", true)) {
            child->title = QString();
        } else {
            const auto answer = host_->ask_string(QStringLiteral("Variant name"), QStringLiteral("Название варианта:"),
                                                  suggestion);
            child->title = answer && !answer->trimmed().isEmpty() ? answer->trimmed() : suggestion;
        }
        ++variant_counter;
    }
    numbering_.reset();
    build_tree();
    load_node(child);
    if (mode == "setup") set_mode("variations");
    if (engine_just_moved) engine_just_moved = false;
}

// Turns a pass into a real move in the same node, so its children stay attached. The pass is the
// current node or, failing that, the first child that passes with the color about to play. Only
// false lets play_variation_move go on and add a move.
bool ProblemEditor::replace_tenuki_with_move(int x, int y, const QString &letter) {
    ProblemNode *pass = nullptr;
    QString color = letter;
    if (is_tenuki(*current_node)) {
        pass = current_node;
        color = *current_node->move_color;
    } else {
        for (const auto &child : current_node->children) {
            if (is_tenuki(*child) && child->move_color == letter) {
                pass = child.get();
                break;
            }
        }
    }
    if (!pass) return false;
    const QString pt = point_text(x, y);
    // Auto play and the node held in requested_tenuki_node skip the question. Declining returns
    // true, so the click does not add a move beside the pass.
    if (!auto_play_mode && pass != requested_tenuki_node &&
        !host_->ask_yes_no(QStringLiteral("Replace Tenuki"),
                           QStringLiteral("Заменить тэнуки %1[] на ход %1[%2]?").arg(color, pt))) {
        return true;
    }
    // The move is tried on the position before the pass, because the displayed board may belong to
    // the pass or to its parent.
    const ProblemPosition &base = pass->parent->board_state;
    if (base.stones.color_at(go::Point{x, y}) != go::Color::Empty) {
        host_->warning(QStringLiteral("Occupied"), QStringLiteral("Точка уже занята"));
        return true;
    }
    // Playing on a copy means an illegal move leaves the pass and its continuation as they were.
    auto result = play_on_copy(base, pt, color);
    if (!result) {
        host_->warning(QStringLiteral("Illegal"), QStringLiteral("Illegal move"));
        return true;
    }
    pass->move_pt = pt;
    pass->move_color = color;
    requested_tenuki_node = nullptr;
    // Only the title that play_tenuki_move gives by default is emptied; a title chosen by the user
    // survives.
    if (pass->title == QStringLiteral("Tenuki")) pass->title = QString();
    pass->board_state = std::move(*result);
    // The continuation was built on a board without this stone, so its positions must be worked
    // out again from the new one.
    rebuild_subtree_states(pass, [this](const QString &l) { log(l); });
    set_modified();
    numbering_.reset();
    load_node(pass);
    build_tree();
    record_position_if_changed();
    update_status(QStringLiteral("Tenuki replaced: %1[%2]").arg(color, pt));
    return true;
}

void ProblemEditor::play_tenuki_move() {
    if (mode == "setup") set_mode("variations");
    const QString letter = color_letter(current_node == root_node.get() ? first_color() : current_stone_color);
    ProblemNode *parent = current_node;
    for (const auto &child : parent->children) {
        // A pass of the same color that is already a child is opened, so repeating the command
        // does not pile up equal passes.
        if (is_tenuki(*child) && child->move_color == letter) {
            apply_pending_variation_metadata(parent, child.get());
            load_node(child.get());
            build_tree();
            return;
        }
    }
    // A pass keeps the parent's position, has a color and has a point that is set but empty. A
    // position node differs by having neither value set.
    ProblemNode *pass = parent->add_child(parent->board_state);
    pass->move_color = letter;
    pass->move_pt = QString();
    apply_pending_variation_metadata(parent, pass);
    if (parent == root_node.get() && !pass->title) pass->title = QStringLiteral("Tenuki");
    set_modified();
    numbering_.reset();
    load_node(pass);
    build_tree();
    record_position_if_changed();
    update_status(QStringLiteral("Tenuki: %1[]").arg(letter));
}

void ProblemEditor::insert_tenuki_next() {
    if (mode == "setup") set_mode("variations");
    ProblemNode *node = current_node;
    ProblemNode *continuation = node->children.empty() ? nullptr : node->children.front().get();
    const auto path = active_variation_path();
    const auto at = std::find(path.begin(), path.end(), node);
    // The next node on the active variation is preferred to the first child. With children A and B
    // and an active path through B, the pass goes in front of B and A stays its sibling. If the
    // current node ends the path, the first child, if present, is used.
    if (at != path.end() && at + 1 != path.end()) continuation = *(at + 1);
    const QString letter = color_letter(node == root_node.get() ? first_color() : current_stone_color);
    auto pass = std::make_unique<ProblemNode>(node->board_state);
    pass->move_color = letter;
    pass->move_pt = QString();
    pass->parent = node;
    ProblemNode *raw = pass.get();
    if (continuation) {
        auto slot = std::find_if(node->children.begin(), node->children.end(),
                                 [&](const auto &c) { return c.get() == continuation; });
        // The continuation is moved out before its slot is overwritten. The pass then takes the
        // same place among the siblings, which keeps the order of the variants.
        std::unique_ptr<ProblemNode> owned = std::move(*slot);
        *slot = std::move(pass);
        // Variant titles sit on the first node below the root, so they move to the pass, which now
        // has that place.
        if (node == root_node.get()) {
            raw->title = owned->title;
            raw->titles_by_lang = owned->titles_by_lang;
            owned->title = QString();
            owned->titles_by_lang.clear();
        }
        owned->parent = raw;
        raw->children.push_back(std::move(owned));
    } else {
        node->children.push_back(std::move(pass));
    }
    apply_pending_variation_metadata(node, raw);
    set_modified();
    rebuild_subtree_states(raw, [this](const QString &l) { log(l); });
    numbering_.reset();
    build_tree();
    load_node(raw);
    record_position_if_changed();
    update_status(continuation ? QStringLiteral("Тэнуки вставлено перед продолжением варианта.")
                               : QStringLiteral("Тэнуки добавлено следующим ходом."));
}

void ProblemEditor::handle_insert_move_tool(int x, int y) {
    if (mode == "setup") {
        host_->notice(QStringLiteral("Insert Move"), QStringLiteral("Перейдите в режим Variations для вставки хода."));
        return;
    }
    ProblemNode *node = current_node;
    if (!shared::GoBoard::is_free_stone(go_board.get_stone(x, y))) {
        host_->warning(QStringLiteral("Insert Move"), QStringLiteral("Точка уже занята в текущей позиции."));
        return;
    }
    const QString pt = point_text(x, y);
    // The new move goes in front of the first child, whichever variation is active; the other
    // children keep their places.
    ProblemNode *continuation = node->children.empty() ? nullptr : node->children.front().get();
    // Inserting the same point directly before the move that already uses it would make that next
    // move land on an occupied point.
    if (continuation && continuation->move_pt == pt) {
        host_->warning(QStringLiteral("Insert Move"),
                       QStringLiteral("Следующий ход варианта уже стоит на этой точке."));
        return;
    }
    const QString letter = color_letter(node == root_node.get() ? first_color() : current_stone_color);
    // The result comes from a copy, so the tree is still unchanged if the move turns out to be
    // illegal.
    auto result = play_on_copy(node->board_state, pt, letter);
    if (!result) {
        host_->warning(QStringLiteral("Insert Move"), QStringLiteral("Illegal move"));
        return;
    }
    auto made = std::make_unique<ProblemNode>(std::move(*result));
    made->move_pt = pt;
    made->move_color = letter;
    made->parent = node;
    ProblemNode *raw = made.get();
    if (continuation) {
        // The old first child must leave its slot before the new move is put there, or the
        // assignment would destroy it with its whole subtree. It then becomes the child of the new
        // move.
        std::unique_ptr<ProblemNode> owned = std::move(node->children.front());
        node->children.front() = std::move(made);
        if (node == root_node.get()) {
            raw->title = owned->title;
            if (!owned->titles_by_lang.empty()) raw->titles_by_lang = owned->titles_by_lang;
            owned->title = QString();
            owned->titles_by_lang.clear();
        }
        owned->parent = raw;
        raw->children.push_back(std::move(owned));
    } else {
        node->children.push_back(std::move(made));
        // A move added to a root without children starts a variant, so it gets the suggested title
        // without a question.
        if (node == root_node.get() && !raw->title) raw->title = suggest_variant_title(*raw);
    }
    set_modified();
    // The positions after the inserted move lack its stone, so they are rebuilt from the new node
    // before the tree is shown.
    rebuild_subtree_states(raw, [this](const QString &l) { log(l); });
    numbering_.reset();
    build_tree();
    load_node(raw);
    record_position_if_changed();
    host_->notice(QStringLiteral("Insert Move"),
                  continuation ? QStringLiteral("Вставлен ход %1[%2] перед продолжением варианта.").arg(letter, pt)
                               : QStringLiteral("Вставлен ход %1[%2].").arg(letter, pt));
}

// Walks from the current node towards the root, so if a point was played, captured and played
// again, the later move is found. The root is left out, and a setup stone gives null.
ProblemNode *ProblemEditor::find_node_for_move(int x, int y) {
    const QString pt = point_text(x, y);
    for (ProblemNode *n = current_node; n && n != root_node.get(); n = n->parent) {
        if (n->move_pt == pt) return n;
    }
    return nullptr;
}

// Empties the point in each position above the node and in the root baseline, leaving the node
// itself alone. The result counts changed positions: a stone found in two ancestors and in the
// baseline gives 3.
int ProblemEditor::clear_move_coord_from_ancestors(ProblemNode *node, const go::Point &p) {
    int changed = 0;
    for (ProblemNode *n = node ? node->parent : nullptr; n; n = n->parent) {
        if (n->board_state.stones.color_at(p) != go::Color::Empty) {
            n->board_state.stones.set(p, go::Color::Empty);
            ++changed;
        }
    }
    if (initial_root_state.stones.color_at(p) != go::Color::Empty) {
        initial_root_state.stones.set(p, go::Color::Empty);
        ++changed;
    }
    return changed;
}

// Callers edit go_board and the node's markup_points first, then store the display here. The
// positions below are rebuilt because they depend on the stored one.
void ProblemEditor::store_display_edit() {
    if (mode == "setup" && current_node == root_node.get()) {
        sync_root_baseline();
        rebuild_subtree_states(root_node.get(), [this](const QString &l) { log(l); });
    } else {
        current_node->board_state = position_from_grid(go_board.get_board_state());
        rebuild_subtree_states(current_node, [this](const QString &l) { log(l); });
    }
    set_modified();
}

// Works in two clicks: the first remembers a point that holds a stone or a mark, the second names
// the target.
void ProblemEditor::handle_move_tool(int x, int y) {
    const QString title = QStringLiteral("Move");
    auto items_at = [&](int px, int py) {
        QStringList items;
        const QString stone = go_board.get_stone(px, py);
        const QString mark = go_board.get_markup(px, py);
        if (!shared::GoBoard::is_free_stone(stone)) items << QStringLiteral("камень ") + stone;
        if (!mark.isEmpty()) items << QStringLiteral("метка '") + mark + QStringLiteral("'");
        return items;
    };
    if (!move_tool_source) {
        const QStringList items = items_at(x, y);
        if (items.isEmpty()) {
            host_->notice(title, QStringLiteral("На этой позиции нет камня или метки для перемещения"));
            return;
        }
        move_tool_source = go::Point{x, y};
        host_->notice(
            title,
            QStringLiteral("Выбрано: %1 на (%2,%3)\nКликните на целевую позицию").arg(items.join(", ")).arg(x).arg(y));
        return;
    }
    const go::Point src = *move_tool_source;
    // The source is forgotten before any check, so each refusal or declined question below ends
    // the operation and the next click chooses a new source.
    move_tool_source.reset();
    const QString stone = go_board.get_stone(src.x, src.y);
    const QString mark = go_board.get_markup(src.x, src.y);
    const bool has_stone = !shared::GoBoard::is_free_stone(stone);
    if (!has_stone && mark.isEmpty()) {
        host_->notice(title, QStringLiteral("Исходная позиция больше не содержит элементов"));
        return;
    }
    if (src == go::Point{x, y}) {
        host_->notice(title, QStringLiteral("Целевая позиция совпадает с исходной. Операция отменена."));
        return;
    }
    // A stone played on the way to the current node is moved by changing that move. A stone
    // without such a move, for example from setup, is moved only in the current position.
    ProblemNode *tree_move = has_stone ? find_node_for_move(src.x, src.y) : nullptr;
    const QString target_stone = go_board.get_stone(x, y);
    const QString target_mark = go_board.get_markup(x, y);
    const bool target_has_stone = !shared::GoBoard::is_free_stone(target_stone);
    // A tree move may not replace another stone, while a plain stone or a mark may do so after the
    // question below.
    if (tree_move && target_has_stone) {
        host_->notice(title,
                      QStringLiteral("Нельзя перенести ход на точку, где уже стоит другой камень в текущей позиции."));
        return;
    }
    if (target_has_stone || !target_mark.isEmpty()) {
        QString text = QStringLiteral("Целевая позиция (%1,%2) занята:\n").arg(x).arg(y);
        if (target_has_stone) text += QStringLiteral("  - ") + target_stone + u'\n';
        if (!target_mark.isEmpty()) text += QStringLiteral("  - метка '") + target_mark + QStringLiteral("'\n");
        text += QStringLiteral("\nЗаменить содержимое целевой позиции?");
        if (!host_->ask_yes_no(QStringLiteral("Move - Подтверждение"), text)) return;
    }
    // The target can be empty now and still have been occupied when the move was played, for
    // example by a stone captured since. The parent's position shows this.
    if (tree_move && tree_move->parent->board_state.stones.color_at(go::Point{x, y}) != go::Color::Empty) {
        host_->notice(title, QStringLiteral("Нельзя перенести ход на точку, которая была занята до этого хода."));
        return;
    }
    // The list is made before the board changes, because the closing notice names what stood on
    // the source point.
    QStringList items = items_at(src.x, src.y);
    if (has_stone) {
        go_board.board.at(x, y).stone = stone;
        go_board.remove_stone(src.x, src.y);
    }
    if (tree_move) {
        log(QStringLiteral("[MOVE] cleared %1 positions").arg(clear_move_coord_from_ancestors(tree_move, src)));
        tree_move->move_pt = point_text(x, y);
        // The move's own position is rebuilt first, and its descendants follow only if that
        // succeeded, since they start from it.
        if (rebuild_move_node_state(tree_move)) rebuild_subtree_states(tree_move, [this](const QString &l) { log(l); });
    }
    if (!mark.isEmpty()) {
        go_board.set_markup(x, y, mark);
        go_board.remove_markup(src.x, src.y);
    }
    if (tree_move) {
        set_modified();
        // The moved stone is already in the tree positions here, so the current node is loaded
        // again instead of the display being stored into it.
        ProblemNode *keep = current_node;
        numbering_.reset();
        load_node(keep);
    } else {
        ProblemNode *receiver = mode == "setup" && current_node == root_node.get() ? root_node.get() : current_node;
        // A root whose markup_points is empty keeps it empty. In the other cases the source point
        // is exchanged for the target, so ownership follows the mark.
        if (!mark.isEmpty() && !(receiver == root_node.get() && receiver->markup_points.empty())) {
            receiver->markup_points.erase(src);
            receiver->markup_points.insert(go::Point{x, y});
        }
        store_display_edit();
    }
    record_position_if_changed();
    host_->redraw_board();
    host_->notice(title, QStringLiteral("Перемещено: %1\nИз (%2,%3) в (%4,%5)")
                             .arg(items.join(", "))
                             .arg(src.x)
                             .arg(src.y)
                             .arg(x)
                             .arg(y));
}

// The first match decides: the current move, then a child's move at the point, then a stone or
// mark on the display. The first two remove a node with everything after it, the last only edits
// the current position.
void ProblemEditor::handle_delete_tool(int x, int y) {
    const QString pt = point_text(x, y);
    if (current_node->parent && current_node->move_pt == pt) {
        delete_move_node(current_node);
        return;
    }
    for (const auto &child : current_node->children) {
        if (child->move_pt == pt) {
            // Deleting erases from the children being looped over, so the loop must be left right
            // after this call.
            const int removed = delete_move_and_children(child.get());
            update_status(QStringLiteral("Удалено ходов: %1").arg(removed));
            return;
        }
    }
    const QString stone = go_board.get_stone(x, y);
    const QString mark = go_board.get_markup(x, y);
    const bool has_stone = !shared::GoBoard::is_free_stone(stone);
    if (!has_stone && mark.isEmpty()) {
        host_->notice(QStringLiteral("Delete"),
                      QStringLiteral("Нет камня, метки или хода для удаления на этой позиции."));
        return;
    }
    bool remove_stone = has_stone;
    if (has_stone && !mark.isEmpty()) {
        // The answer has three outcomes: no value cancels, true removes stone and mark, false
        // removes only the mark.
        const auto answer = host_->ask_yes_no_cancel(
            QStringLiteral("Delete"),
            QStringLiteral("На позиции (%1,%2) есть %3 и метка \"%4\".\n\nYes - Удалить всё (камень и метку)\nNo - "
                           "Удалить только метку\nCancel - Отменить")
                .arg(x)
                .arg(y)
                .arg(stone, mark));
        if (!answer) return;
        remove_stone = *answer;
    }
    if (remove_stone) go_board.remove_stone(x, y);
    go_board.remove_markup(x, y);
    ProblemNode *receiver = mode == "setup" && current_node == root_node.get() ? root_node.get() : current_node;
    if (!mark.isEmpty()) receiver->markup_points.erase(go::Point{x, y});
    store_display_edit();
    record_position_if_changed();
    host_->redraw_board();
}

void ProblemEditor::delete_move_node(ProblemNode *node) { (void)delete_move_and_children(node); }

// Removes the node with its subtree and makes its parent current. Null, the root and a node not
// found among its parent's children give 0 and change nothing.
int ProblemEditor::delete_move_and_children(ProblemNode *node) {
    if (!node || !node->parent) return 0;
    ProblemNode *parent = node->parent;
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](const auto &c) { return c.get() == node; });
    if (it == parent->children.end()) return 0;
    // Counting has to come before the erase, which destroys the node.
    const int removed = count_nodes(*node);
    // Pointers into the doomed subtree are cleared and current_node moves to the parent before the
    // erase, so load_node and build_tree do not meet a destroyed node. Pointers to other branches
    // stay valid and are kept.
    if (is_at_or_below(pending_variant_parent, node)) pending_variant_parent = nullptr;
    if (is_at_or_below(requested_tenuki_node, node)) requested_tenuki_node = nullptr;
    if (is_at_or_below(last_tenuki_prompt_node, node)) last_tenuki_prompt_node = nullptr;
    current_node = parent;
    parent->children.erase(it);
    numbering_.reset();
    load_node(parent);
    build_tree();
    set_modified();
    host_->redraw_board();
    return removed;
}

void ProblemEditor::delete_from_current_move() {
    if (current_node == root_node.get() || !current_node->parent) {
        host_->notice(QStringLiteral("Tools"),
                      QStringLiteral("Выберите ход варианта, начиная с которого нужно удалить хвост."));
        return;
    }
    // The text is built while the node still exists. A white pass reads W[], and a node without a
    // color shows a question mark.
    const QString move = current_node->move_color.value_or("?") + QStringLiteral("[") +
                         current_node->move_pt.value_or("") + QStringLiteral("]");
    if (!host_->ask_yes_no(
            QStringLiteral("Delete From Current Move"),
            QStringLiteral("Удалить текущий ход %1 и все продолжения/подварианты после него?").arg(move))) {
        return;
    }
    const int removed = delete_move_and_children(current_node);
    // A result of 0 means nothing was deleted, so neither the position record nor the status text
    // is updated.
    if (removed) {
        record_position_if_changed();
        update_status(QStringLiteral("Удалено ходов: %1").arg(removed));
    }
}

// Works on the displayed board only; the positions stored in the nodes are not changed.
void ProblemEditor::clear_all() {
    go_board.clear_tools();
    host_->redraw_board();
}

// Removes marks from the display alone, point by point from 1. The nodes keep their stored marks
// and markup_points, and the problem is not flagged as modified.
void ProblemEditor::clear_marks() {
    for (int x = 1; x <= go_board.num_x; ++x) {
        for (int y = 1; y <= go_board.num_y; ++y) go_board.remove_markup(x, y);
    }
    host_->redraw_board();
}

} // namespace eklo::problems::input
