/*
 * Holds the state of the problem editor: the node tree, the current node, the board shown for it,
 * and two settings maps, one for the user's settings and one for drawing. Navigation goes through
 * load_node(), which copies the node's position to the board and then brings marks, next colour,
 * move numbers, comment and status into line with it. The tree is owned from root_node, and
 * everything else refers to nodes by raw pointer, so replacing the root means resetting those
 * pointers and the cached numbering. The host is told about changes and does the display.
 */
#include "eklo_problems/input_problems/problem_editor.h"

#include "eklo_problems/input_problems/language_texts.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_problems/input_problems/variant_titles.h"

#include <QRegularExpression>

namespace eklo::problems::input {

namespace {

// A board handed in is moved out and used as it is, with its own size. Otherwise the size comes
// from the settings and is clamped to 1 to 52, the range that SGF's single letters a to z and A to
// Z can address.
shared::GoBoard initial_board(const QVariantMap &settings, std::optional<shared::GoBoard> &board) {
    if (board) return std::move(*board);
    const auto [w, h] = setting_pair(settings, "board_size", {19, 19});
    return shared::GoBoard(std::clamp(w, 1, 52), std::clamp(h, 1, 52),
                           settings.value("board_type", shared::FULL_BOARD).toString());
}

} // namespace

// go_board is built from settings, so settings must be declared before it in the class, as members
// are initialised in declaration order. host_ falls back to null_host_, which is why the methods
// call it without a null test.
ProblemEditor::ProblemEditor(QVariantMap settings_, EditorHost *host, std::optional<shared::GoBoard> board)
    : settings(std::move(settings_)), render_settings(std::make_shared<QVariantMap>()),
      go_board(initial_board(settings, board)), host_(host ? host : &null_host_) {
    fill_setting_defaults(settings);
    selected_tool = initial_diagram_tool(settings);
    current_stone_color = settings.value("first_stone_color", "Black").toString();
    show_next_letters = setting_bool(settings, "show_next_move_hints", true);
    move_counter = coerce_start_number(settings.value("start_move_number"), 1);
    // Remembers the setting, not the size of the board. With a 13x13 board handed in and a setting
    // of 19x19, this holds 19x19, so applying unchanged settings later doesn't resize the board.
    applied_board_size_ = setting_pair(settings, "board_size", {go_board.num_x, go_board.num_y});
    QVariantMap &r = *render_settings;
    r["board_type"] = settings.value("board_type", shared::FULL_BOARD);
    r["board_size"] = QVariantList{go_board.num_x, go_board.num_y};
    r["board_part"] = settings.value("board_part", "Top Left");
    r["corner_size"] = settings.value("corner_size", QVariantList{12, 12});
    r["coordinates_mode"] = settings.value("coordinates_mode", "2 side");
    r["show_coordinates"] = setting_bool(settings, "show_coordinates", true);
    r["show_move_numbers"] = setting_bool(settings, "show_move_numbers", false);
    r["side_width"] = settings.value("side_width", 11);
    r["center_size"] = settings.value("center_size", 9);
    r["cell_size"] = initial_cell_size(settings);
    // The root takes its position from the board, so stones already on a board handed in become
    // the starting position.
    root_node = std::make_unique<ProblemNode>(position_from_grid(go_board.get_board_state()));
    current_node = root_node.get();
    initial_root_state = root_node->board_state;
}

ProblemEditor::~ProblemEditor() = default;

// Built on first use and kept until numbering_ is reset. A change to the tree's structure has to
// reset it, and a reference obtained earlier must not be used after that.
const VariationNumbering &ProblemEditor::numbering() {
    if (!numbering_) numbering_ = variation_numbering(root_node.get());
    return *numbering_;
}

QString ProblemEditor::first_color() const { return settings.value("first_stone_color", "Black").toString(); }

void ProblemEditor::set_modified() {
    diagram_modified = true;
    structure_modified = true;
}

// --- node display -----------------------------------------------------------------------------

std::vector<go::Point> ProblemEditor::next_move_points(const ProblemNode *node) const {
    std::vector<go::Point> points;
    if (!node) return points;
    for (const auto &child : node->children) {
        // Searches below each child level by level for the nearest node with a move, so passes and
        // text-only nodes in between are skipped. Each child gives at most one point, and within a
        // level the leftmost node wins.
        const ProblemNode *candidate = nullptr;
        std::vector<const ProblemNode *> level{child.get()};
        while (!level.empty() && !candidate) {
            std::vector<const ProblemNode *> next;
            for (const ProblemNode *n : level) {
                if (n->move_pt && !n->move_pt->isEmpty()) {
                    candidate = n;
                    break;
                }
                for (const auto &c : n->children) next.push_back(c.get());
            }
            level = std::move(next);
        }
        if (candidate && candidate->move_pt->size() == 2) {
            points.push_back(
                {candidate->move_pt->at(0).unicode() - u'a' + 1, candidate->move_pt->at(1).unicode() - u'a' + 1});
        }
    }
    return points;
}

// Clears the points of the coming moves on go_board only; the node's stored position is not
// changed. At the root nothing is cleared, so its set-up stones stay visible. The range test is
// needed because the points are computed from the letters of a move and may lie off this board.
void ProblemEditor::hide_next_move_stones() {
    if (current_node == root_node.get()) return;
    for (const go::Point &p : next_move_points(current_node)) {
        if (p.x >= 1 && p.y >= 1 && p.x <= go_board.num_x && p.y <= go_board.num_y) go_board.remove_stone(p.x, p.y);
    }
}

void ProblemEditor::show_own_marks(ProblemNode *node) {
    // A root without a list of its own marks takes over all the marks of its position. Other nodes
    // show only the points in markup_points, so further marks in their position stay hidden.
    if (node == root_node.get() && node->markup_points.empty()) {
        for (const auto &[p, mark] : node->board_state.marks) node->markup_points.insert(p);
    }
    for (int x = 1; x <= go_board.num_x; ++x) {
        for (int y = 1; y <= go_board.num_y; ++y) go_board.remove_markup(x, y);
    }
    for (const go::Point &p : node->markup_points) {
        const QString mark = node->board_state.mark_at(p);
        if (!mark.isEmpty()) go_board.set_markup(p.x, p.y, mark);
    }
}

// The order matters: current_node is set first because the helpers below read it, and the position
// is loaded before next-move stones are hidden and marks are drawn, as both work on the board just
// filled.
void ProblemEditor::load_node(ProblemNode *node) {
    if (!node) return;
    current_node = node;
    const int number = variation_number_for_node(numbering(), node, active_variation_number);
    // 0 means that no variation number was found for the node; the last active one is kept so that
    // goto_end() and step_forward() still have a line to follow.
    if (number != 0) active_variation_number = number;
    go_board.set_board_state(get_board_state(node->board_state));
    // The ko test of the next play compares with the position before this node's move.
    if (node->parent) go_board.previous_board = get_board_state(node->parent->board_state);
    else go_board.previous_board.reset();
    go_board.captured_black.clear();
    go_board.captured_white.clear();
    hide_next_move_stones();
    show_own_marks(node);
    recalc_next_color();
    rebuild_move_sequence();
    load_comment();
    update_status();
    host_->refresh_tree_state();
    // Reaching a node that isn't a pass clears the prompt memory, so coming back to a pass asks
    // again, while reloading the same pass does not.
    if (!is_tenuki(*node)) {
        last_tenuki_prompt_node = nullptr;
        requested_tenuki_node = nullptr;
    } else if (setting_bool(settings, "ask_tenuki_move", false) && !auto_play_mode && node != last_tenuki_prompt_node) {
        // Recorded before the question is shown, so a reload of this node, or a "no", doesn't
        // bring the question up again.
        last_tenuki_prompt_node = node;
        const QString who = *node->move_color == QLatin1String("B") ? QStringLiteral("чёрных")
                                                                    : QStringLiteral("белых");
        if (host_->ask_yes_no(QStringLiteral("Тэнуки"),
                              QStringLiteral("Это тэнуки %1. Хотите указать вместо него ход на доске?").arg(who))) {
            requested_tenuki_node = node;
            set_mode("variations");
            // Set explicitly because set_mode() returns early when the mode is already
            // "variations" and otherwise may keep the old tool.
            set_tool("B/W");
            update_status(QStringLiteral("Тэнуки: укажите точку на доске для замены пропущенного хода."));
        }
    }
}

void ProblemEditor::recalc_next_color() {
    if (!current_node) return;
    // PL outranks the move colour, and the last of its values counts. An unreadable value falls
    // through to the rules below: the first colour at the root, else the opposite of the node's
    // own move. A node with neither PL nor a move colour leaves the current colour as it was.
    if (const QStringList *pl = node_property(*current_node, "PL"); pl && !pl->isEmpty()) {
        const QString v = pl->back().trimmed().toUpper();
        if (v == "B" || v == "W") {
            current_stone_color = v == "B" ? "Black" : "White";
            return;
        }
    }
    if (current_node == root_node.get()) {
        current_stone_color = first_color();
        return;
    }
    if (current_node->move_color == QLatin1String("B")) current_stone_color = "White";
    else if (current_node->move_color == QLatin1String("W")) current_stone_color = "Black";
}

void ProblemEditor::rebuild_move_sequence() {
    // A start number belonging to the document goes before the user's setting; both give way to an
    // EKST boundary on the path.
    const int fallback = document_move_sequence_start_number
                             ? *document_move_sequence_start_number
                             : coerce_start_number(settings.value("start_move_number"), 1);
    move_sequence = move_sequence_for(current_node, fallback);
    QVariantList points, numbers;
    for (const QPoint &p : move_sequence.points) points << QVariant(QVariantList{p.x(), p.y()});
    for (int n : move_sequence.numbers) numbers << n;
    settings["move_sequence"] = points;
    settings["move_sequence_numbers"] = numbers;
    // A boundary's start is local to its branch, so it goes to the drawing settings but not to the
    // user's settings. With EKST 5 above the current node and a default of 1, drawing gets 5 and
    // this setting isn't overwritten. The status line passes it on as the start that applies above
    // any boundary.
    if (!move_sequence.has_boundary) settings["move_sequence_start_number"] = move_sequence.start;
    (*render_settings)["move_sequence"] = points;
    (*render_settings)["move_sequence_numbers"] = numbers;
    (*render_settings)["move_sequence_start_number"] = move_sequence.start;
    host_->redraw_board();
}

// --- navigation -------------------------------------------------------------------------------

namespace {
// Only "setup" is left on navigation; in "view" one can move through the tree without a change of
// mode.
void ensure_variations(ProblemEditor &e) {
    if (e.mode == QLatin1String("setup")) e.set_mode("variations");
}
} // namespace

void ProblemEditor::goto_start() {
    ensure_variations(*this);
    load_node(root_node.get());
    // Comes after load_node(), which works out a colour of its own, so here the first-colour
    // setting has the last word.
    current_stone_color = first_color();
    update_status();
}

std::vector<ProblemNode *> ProblemEditor::active_variation_path() {
    const int number = variation_number_for_node(numbering(), current_node, active_variation_number);
    if (number != 0) active_variation_number = number;
    auto path = variation_leaf_path(numbering(), root_node.get(), active_variation_number);
    // Falls back to the root so that the path is never empty; goto_end() takes its last element
    // without a test.
    if (path.empty()) path = {root_node.get()};
    return path;
}

void ProblemEditor::goto_end() {
    ensure_variations(*this);
    load_node(active_variation_path().back());
}

void ProblemEditor::step_back() {
    ensure_variations(*this);
    if (current_node && current_node->parent) load_node(current_node->parent);
}

void ProblemEditor::step_forward() {
    ensure_variations(*this);
    const auto path = active_variation_path();
    const auto at = std::find(path.begin(), path.end(), current_node);
    ProblemNode *target = nullptr;
    // On the active line the next node of that line is taken, and at its end nothing happens. Off
    // the line the first child is used.
    if (at != path.end()) {
        if (at + 1 != path.end()) target = *(at + 1);
    } else if (!current_node->children.empty()) {
        target = current_node->children.front().get();
    }
    if (target) load_node(target);
}

bool ProblemEditor::select_child_by_letter(QChar letter) {
    if (!letter.isLetter() || !current_node) return false;
    // "a" and "A" both select the first child and "C" the third. Letters of other alphabets also
    // pass isLetter(), but their codes give an index outside the list of children, so they are
    // refused.
    const int index = letter.toUpper().unicode() - u'A';
    if (index < 0 || index >= static_cast<int>(current_node->children.size())) return false;
    ensure_variations(*this);
    load_node(current_node->children[static_cast<size_t>(index)].get());
    return true;
}

void ProblemEditor::record_position_if_changed() {
    shared::BoardGrid grid = go_board.get_board_state();
    // Comparing with the last snapshot keeps repeated calls on an unchanged board from filling the
    // history with equal steps.
    if (state_manager.history.isEmpty() || !(state_manager.history.back() == grid)) {
        state_manager.save_state(std::move(grid));
    }
}

// Undo and redo put a snapshot on go_board only; the tree and current_node stay as they are. The
// snapshot remains with state_manager, so it must not be deleted here.
bool ProblemEditor::undo_action() {
    const shared::BoardGrid *snapshot = state_manager.undo();
    if (!snapshot) return false;
    go_board.set_board_state(*snapshot);
    host_->redraw_board();
    return true;
}

bool ProblemEditor::redo_action() {
    const shared::BoardGrid *snapshot = state_manager.redo();
    if (!snapshot) return false;
    go_board.set_board_state(*snapshot);
    host_->redraw_board();
    return true;
}

// --- modes and status -------------------------------------------------------------------------

void ProblemEditor::set_mode(const QString &new_mode, std::optional<bool> reset_tool) {
    // Without an explicit choice the tool is reset unless the user asked to keep it; the value
    // matters only on entering "variations".
    const bool reset = reset_tool.value_or(!setting_bool(settings, "keep_tool_on_next_diagram", false));
    if (new_mode != "setup" && new_mode != "variations" && new_mode != "view") return;
    // Calls for the mode already set end here, without a reset of the tool or a redraw. An unknown
    // name is ignored in the same way above.
    if (new_mode == mode) return;
    mode = new_mode;
    log(QStringLiteral("Mode: %1").arg(mode));
    if (mode == "setup") {
        // Setup edits the starting position, so the root is loaded whatever node was current.
        load_node(root_node.get());
    } else if (mode == "variations") {
        if (reset) set_tool("B/W");
        // Written to both maps: apply_board_settings() copies the user's value over the drawing
        // one, so setting only the drawing map would be undone there.
        settings["show_move_numbers"] = true;
        (*render_settings)["show_move_numbers"] = true;
        rebuild_move_sequence();
    }
    update_status();
    host_->redraw_board();
}

void ProblemEditor::set_tool(const QString &name) {
    selected_tool = name;
    // The host is told only when the remembered tool really changes, but the status is refreshed
    // on every call.
    if (settings.value("last_selected_tool").toString() != name) {
        settings["last_selected_tool"] = name;
        host_->settings_changed();
    }
    update_status();
}

void ProblemEditor::activate_diagram_tool() {
    status_message.clear();
    move_tool_source.reset();
    if (!setting_bool(settings, "keep_tool_on_next_diagram", false)) set_tool("B/W");
}

// Without extra the last message stays and the host only refreshes; an empty extra clears it. Runs
// of blanks and line breaks become one space, so the message fits on one line.
void ProblemEditor::update_status(const std::optional<QString> &extra) {
    if (extra) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        status_message = QString(*extra).replace(blanks, QStringLiteral(" ")).trimmed();
    }
    host_->status_changed();
}

QString ProblemEditor::status_context_text() const {
    if (book_id && !status_file_source) {
        return QStringLiteral("Стр. %1 | Диаграмма %2")
            .arg(page_num ? QString::number(*page_num) : QStringLiteral("—"),
                 dia_position ? QString::number(*dia_position) : QStringLiteral("—"));
    }
    if (!last_sgf_path.isEmpty()) {
        // Both separators are looked for, so Windows paths work too. If neither occurs, both
        // searches give -1 and mid(0) returns the whole name.
        const qsizetype slash = std::max(last_sgf_path.lastIndexOf(u'/'), last_sgf_path.lastIndexOf(u'\\'));
        return QStringLiteral("File: ") + last_sgf_path.mid(slash + 1);
    }
    return {};
}

QString ProblemEditor::tool_label_text() const {
    const QString context = status_context_text();
    return QStringLiteral("Tool: ") + selected_tool + (context.isEmpty() ? QString() : QStringLiteral(" | ") + context);
}

QString ProblemEditor::status_line_text() const {
    if (!current_node) return QStringLiteral("Ready");
    QString base = QStringLiteral("Depth: ") + QString::number(node_depth(current_node));
    if (ProblemNode *parent = current_node->parent) {
        // The place among the siblings counts from 1, so the second of three children at depth 4
        // reads "Depth: 4 var 2/3".
        int place = 1;
        for (const auto &c : parent->children) {
            if (c.get() == current_node) break;
            ++place;
        }
        base += QStringLiteral(" var %1/%2").arg(place).arg(parent->children.size());
    }
    if (mode == "variations" &&
        (selected_tool == "B/W" || selected_tool == "Black Stone" || selected_tool == "White Stone")) {
        base += QStringLiteral(" | Next: ") + current_stone_color.left(1);
    }
    base += QStringLiteral(" | Mode: ") + mode;
    if (is_tenuki(*current_node)) {
        const bool black = *current_node->move_color == QLatin1String("B");
        // The whole path is walked for this one number, so a boundary above the node replaces the
        // start passed here.
        const auto number = variation_move_number(current_node,
                                                  coerce_start_number(settings.value("move_sequence_start_number"), 1));
        base = QStringLiteral("ТЭНУКИ: %1 (%2) | ")
                   .arg(variation_move_token(*current_node, number, false), black ? "чёрные" : "белые") +
               base;
    }
    return status_message.isEmpty() ? base : status_message + QStringLiteral(" | ") + base;
}

// --- texts ------------------------------------------------------------------------------------

void ProblemEditor::save_comment_draft(const QString &box_text) {
    if (!current_node) return;
    ProblemNode &node = *current_node;
    const QString text = box_text.trimmed();
    // With an empty map the plain comment is the text to compare with, so leaving it unchanged
    // stores nothing under the current language.
    const bool per_language = !current_language.isEmpty() && !node.comments_by_lang.empty();
    const QString old = per_language ? node.comments_by_lang.get(current_language) : node.comment;
    if (old.trimmed() == text) return;
    if (!current_language.isEmpty()) {
        if (text.isEmpty()) node.comments_by_lang.remove(current_language);
        else node.comments_by_lang.set(current_language, text);
        // The plain comment follows the map: "en" first, else the first entry, else empty.
        const QString en = node.comments_by_lang.get("en");
        node.comment = !en.isEmpty()                   ? en
                       : node.comments_by_lang.empty() ? QString()
                                                       : node.comments_by_lang.entries().front().second;
        texts_modified[current_language] = true;
    } else {
        node.comment = text;
    }
    diagram_modified = true;
}

void ProblemEditor::save_title_draft(const QString &field_text) {
    // Title drafts are not stored for the root.
    if (!current_node || current_node == root_node.get()) return;
    ProblemNode &node = *current_node;
    const QString text = field_text.trimmed();
    const bool per_language = !current_language.isEmpty() && !node.titles_by_lang.empty();
    const QString old = per_language ? node.titles_by_lang.get(current_language) : node.title.value_or(QString());
    if (old.trimmed() == text) return;
    if (!current_language.isEmpty()) {
        if (text.isEmpty()) node.titles_by_lang.remove(current_language);
        else node.titles_by_lang.set(current_language, text);
        const QString en = node.titles_by_lang.get("en");
        const QString mirrored = !en.isEmpty()                 ? en
                                 : node.titles_by_lang.empty() ? QString()
                                                               : node.titles_by_lang.entries().front().second;
        if (mirrored.isEmpty()) node.title.reset();
        else node.title = mirrored;
        texts_modified[current_language] = true;
    } else {
        if (text.isEmpty()) node.title.reset();
        else node.title = text;
    }
    // A title change also counts as a change of structure and rebuilds the tree, while a comment
    // change sets only diagram_modified.
    diagram_modified = structure_modified = true;
    build_tree();
}

void ProblemEditor::load_comment() {
    host_->show_comment(current_node ? shown_comment(*current_node, current_language) : QString());
}

QString ProblemEditor::suggest_variant_title(const ProblemNode &node) const {
    // The namespace prefix is needed: inside the class the plain name finds this method first and
    // hides the free function.
    return input::suggest_variant_title(node, root_node.get(), variant_counter, go_board.num_x, go_board.num_y);
}

void ProblemEditor::toggle_ask_tenuki_move(bool on) {
    settings["ask_tenuki_move"] = on;
    host_->settings_changed();
}

void ProblemEditor::clear_external_problem_context() {
    for (const QString &key : EXTERNAL_CONTEXT_KEYS) settings.remove(key);
}

int ProblemEditor::get_depth(const ProblemNode *node) const { return node_depth(node); }

// --- board settings ---------------------------------------------------------------------------

void ProblemEditor::update_board() {
    // A failure while applying becomes a status message instead of leaving the editor. Settings
    // applied before the exception stay applied.
    try {
        apply_board_settings();
    } catch (const std::exception &e) {
        update_status(QStringLiteral("Apply settings error: ") + QString::fromUtf8(e.what()));
    }
}

void ProblemEditor::apply_board_settings() {
    QVariantMap &r = *render_settings;
    // The part that doesn't depend on which area of the board is shown. It is shared with the
    // forced full board, which takes this and skips everything else, including the calls to the
    // host. Where a setting is missing, the value already used for drawing is kept.
    auto apply_look = [&] {
        if (settings.contains("cell_size")) r["cell_size"] = settings.value("cell_size");
        r["border_thickness"] = settings.value("border_thickness", r.value("border_thickness", 1));
        if (settings.contains("board_color")) r["board_color"] = settings.value("board_color");
        r["coordinates_mode"] = settings.value("coordinates_mode", r.value("coordinates_mode", "2 side"));
        r["show_coordinates"] = setting_bool(settings, "show_coordinates", true);
        r["show_move_numbers"] = setting_bool(settings, "show_move_numbers", false);
    };
    if (full_board_forced) {
        apply_look();
        return;
    }
    const QString type = settings.value("board_type", shared::FULL_BOARD).toString();
    if (type == shared::FULL_BOARD && !preserve_document_board_size) {
        const auto wanted = setting_pair(settings, "board_size", {19, 19});
        // Only a changed setting resizes: a document of its own size stays when the dialog
        // closes unchanged.
        if (wanted != applied_board_size_ && (wanted.first != go_board.num_x || wanted.second != go_board.num_y) &&
            wanted.first >= 1 && wanted.second >= 1 && wanted.first <= 52 && wanted.second <= 52) {
            // Resizing starts a new problem: the root is rebuilt from the resized board and the
            // old tree is destroyed with it. The node pointers and the cached numbering refer to
            // that old tree, so they are reset before build_tree() runs.
            go_board.resize(wanted.first, wanted.second);
            root_node = std::make_unique<ProblemNode>(position_from_grid(go_board.get_board_state()));
            current_node = root_node.get();
            initial_root_state = root_node->board_state;
            pending_variant_parent = requested_tenuki_node = last_tenuki_prompt_node = nullptr;
            numbering_.reset();
            r["board_size"] = QVariantList{wanted.first, wanted.second};
            build_tree();
        }
        // Recorded even when nothing was resized, for example for a size over 52, so the same
        // setting isn't taken for a new change next time.
        applied_board_size_ = wanted;
    }
    if (settings.contains("first_stone_color")) current_stone_color = settings.value("first_stone_color").toString();
    if (settings.contains("start_move_number")) move_counter = coerce_start_number(settings.value("start_move_number"));
    r["board_type"] = type;
    r["board_part"] = settings.value("board_part", r.value("board_part", "Top Left"));
    if (settings.contains("corner_size")) {
        const auto pair = setting_pair(settings, "corner_size", {12, 12});
        r["corner_size"] = QVariantList{pair.first, pair.second};
    }
    if (settings.contains("side_width")) r["side_width"] = settings.value("side_width").toInt();
    if (settings.contains("center_size")) r["center_size"] = settings.value("center_size").toInt();
    apply_look();
    if (settings.contains("move_sequence")) r["move_sequence"] = settings.value("move_sequence");
    host_->settings_changed();
    host_->redraw_board();
    update_status();
}

} // namespace eklo::problems::input
