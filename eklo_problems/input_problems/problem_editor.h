#pragma once
// The problem editor without its window: one problem tree, the board it shows, the editing mode
// and tool, the commands of the board, the tree, the variations and the files, and the texts of
// the status line. The window (ui/) draws what this holds and forwards clicks and commands; every
// question and notice goes through the EditorHost.
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/input_problems/editor_host.h"
#include "eklo_problems/input_problems/editor_settings.h"
#include "eklo_problems/input_problems/move_numbers.h"
#include "eklo_problems/input_problems/variation_numbering.h"
#include "eklo_shared/board/board_state.h"
#include "eklo_shared/board/go_board.h"

#include <QMap>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace eklo::problems::input {

// A static position: a copy of a node's position without marks and its move count; no position
// when there is nothing to take it from.
struct StaticState {
    std::optional<ProblemPosition> position;
    int moves = 0;
};

class ProblemEditor {
public:
    // `settings` is the merged map (defaults are filled in here); the board is `board_size` large
    // unless a board is given.
    explicit ProblemEditor(QVariantMap settings, EditorHost *host = nullptr,
                           std::optional<shared::GoBoard> board = std::nullopt);
    ~ProblemEditor();
    ProblemEditor(const ProblemEditor &) = delete;
    ProblemEditor &operator=(const ProblemEditor &) = delete;

    void set_host(EditorHost *h) { host_ = h ? h : &null_host_; }

    // --- state -------------------------------------------------------------------------------
    QVariantMap settings;
    // The renderer's own map (board type and size, numbering, ...), shared with the window's renderer.
    std::shared_ptr<QVariantMap> render_settings;
    std::unique_ptr<ProblemNode> root_node;
    ProblemNode *current_node = nullptr;
    ProblemPosition initial_root_state;
    shared::GoBoard go_board;
    shared::BoardState state_manager;
    QString mode = QStringLiteral("setup");
    QString selected_tool;
    std::optional<go::Point> move_tool_source;
    QString current_stone_color = QStringLiteral("Black");
    bool show_last_circle = true;
    bool show_next_letters = true;
    int variant_counter = 1;
    int root_label_counter = 0;
    int var_label_counter = 0;
    bool diagram_modified = false;
    bool structure_modified = false;
    QMap<QString, bool> texts_modified;
    QString current_language = QStringLiteral("en");
    int move_counter = 1;
    MoveSequence move_sequence;
    std::optional<int> document_move_sequence_start_number;
    int active_variation_number = 0;
    ProblemNode *pending_variant_parent = nullptr;
    ProblemNode *requested_tenuki_node = nullptr;
    ProblemNode *last_tenuki_prompt_node = nullptr;
    bool auto_play_mode = false;
    bool engine_just_moved = false;
    // The colour of the next variation move when set ("Black" or "White"): auto-play's moves take
    // the colour the engine was asked for.
    std::optional<QString> next_move_color;
    QString status_message;
    bool status_file_source = false;
    QString last_sgf_path;
    std::optional<QString> last_clean_sgf_snapshot;
    std::optional<int> book_id, page_num, dia_position;
    // True while an imported document's own board size is applied.
    bool preserve_document_board_size = false;
    bool full_board_forced = false;

    int board_width() const { return go_board.num_x; }
    int board_height() const { return go_board.num_y; }
    // The numbering of the tree as of the last structural change.
    const VariationNumbering &numbering();

    // --- node display, navigation and undo -----------------------------------------------------
    void load_node(ProblemNode *node);
    void recalc_next_color();
    void rebuild_move_sequence();
    void goto_start();
    void goto_end();
    void step_back();
    void step_forward();
    // A letter key: "a" the first child, "b" the second ...; true when a child was loaded.
    bool select_child_by_letter(QChar letter);
    void record_position_if_changed();
    bool undo_action();
    bool redo_action();
    // The points of the first moves of the node's child branches, in child order.
    std::vector<go::Point> next_move_points(const ProblemNode *node) const;

    // --- modes, tools and status -------------------------------------------------------------
    void set_mode(const QString &new_mode, std::optional<bool> reset_tool = std::nullopt);
    void set_tool(const QString &name);
    void activate_diagram_tool();
    void update_status(const std::optional<QString> &extra = std::nullopt);
    QString status_context_text() const;
    QString tool_label_text() const;
    QString status_line_text() const;

    // --- editing (board clicks and tools) ----------------------------------------------------
    void on_board_click(int x, int y);
    void apply_tool_setup(int x, int y);
    bool apply_tool_setup_to_variation(int x, int y);
    void apply_tool_variation_markup(int x, int y);
    void new_position_variant();
    void sync_root_baseline();
    void sync_current_node_state();
    void play_variation_move(int x, int y);
    void play_tenuki_move();
    void insert_tenuki_next();
    void handle_insert_move_tool(int x, int y);
    void handle_move_tool(int x, int y);
    void handle_delete_tool(int x, int y);
    void delete_move_node(ProblemNode *node);
    int delete_move_and_children(ProblemNode *node);
    void delete_from_current_move();
    void clear_all();
    void clear_marks();
    // Settings ▸ "При тэнуки запрашивать ход".
    void toggle_ask_tenuki_move(bool on);
    // Removes the outside problem site's keys (the book editor reuses the window for a book diagram).
    void clear_external_problem_context();
    int get_depth(const ProblemNode *node) const;

    // --- variations, frames and continuations ------------------------------------------------
    void navigate_to_variant(int number);
    void navigate_to_variant_end(int number);
    void prev_variant();
    void next_variant();
    std::vector<ProblemNode *> active_variation_path();
    void new_variant_from_current();
    bool apply_pending_variation_metadata(ProblemNode *parent, ProblemNode *node);
    void rename_variant();
    void delete_variant(ProblemNode *node = nullptr);
    void set_display_frame_tag();
    void clear_storyboard_tags();
    void new_static_continuation_here(bool finish_variant);
    void set_static_prefix_tag();
    void end_variant_as_position() { new_static_continuation_here(true); }
    int replace_empty_tree_nodes_with_tenuki();
    // Empty-node clean-up, then the window's tree view.
    void build_tree();

    // --- texts -------------------------------------------------------------------------------
    // The comment box's text into the current node.
    void save_comment_draft(const QString &box_text);
    void load_comment();
    // The title field's text into the current node, by the comment draft's rule (the current
    // language's entry, the single title mirroring "en", else the first entry); not at the root.
    void save_title_draft(const QString &field_text);

    // An empty problem on the board as it is (size and type kept): new root, empty undo history,
    // label counters reset when asked, start number and first colour from the settings, no file.
    // The caller asks about unsaved changes first.
    void new_problem();

    // --- SGF in and out ----------------------------------------------------------------------
    // Replaces the tree; raises core::ValueError "Empty SGF" (the editor unchanged) without a tree.
    void import_sgf_full(const QString &text);
    void import_sgf_content(const QString &text, int symmetry = 0);
    // `language`: that language's texts alone (a node without per-language texts keeps its single
    // ones); `size`: the board size written instead of the board's.
    QString generate_sgf(std::optional<int> symmetry_value = std::nullopt, const QString &language = {},
                         std::optional<std::pair<int, int>> size = std::nullopt);
    bool has_unsaved_file_changes();
    bool confirm_save_before_file_change();
    void load_sgf_file(const QString &path, const QString &title = QStringLiteral("Open SGF"), bool notify = true);
    void open_sgf();
    void open_previous_sgf();
    void open_next_sgf();
    bool save_sgf(bool silent = false, bool allow_auto_open_next = true);
    bool export_sgf(const QString &title = QStringLiteral("Export SGF"),
                    const QString &error_title = QStringLiteral("Export SGF"));
    bool save_sgf_as();
    // Ctrl+S without an outside site's problem (the window saves a 101Weiqi problem into its table):
    // Export.
    void smart_save();
    // After a save, when auto_open_next_after_save is on: the next ".sgf" of the folder in plain
    // name order, with "Auto Open" notices.
    void open_next_sgf_in_directory();
    // The corner-problem window's import: the full import numbered from 1.
    void import_simple_sgf(const QString &text);
    bool confirm_game_save(const QString &destination);
    QString suggest_variant_title(const ProblemNode &node) const;

    // --- whole-tree transforms and static positions -------------------------------------------
    // Turns and mirrors ("rot_cw", "rot_ccw", "rot_180", "flip_h", "flip_v", "diag_main",
    // "diag_anti") of the root, every move, mark and setup value; positions rebuilt from the root.
    void apply_transform(const QString &kind);
    // Only while the root is shown; what falls off the board is lost.
    void shift_position(int dx, int dy) { _apply_position_shift(dx, dy); }
    void reverse_colors() { _reverse_colors(); }
    // The stones into the lower-left corner (on a board whose sides differ, only by the maps that
    // keep its shape); the move sequence, the tree view and a corner view follow.
    void normalize_corner_position();
    void bake_current_position_to_setup();
    // "variant1": the end of variation 1; "current": the current node.
    void convert_to_static(const QString &source);

    // --- board settings ----------------------------------------------------------------------
    // The settings onto the board and the renderer's map: the board is resized (dropping the tree)
    // only when the board_size setting changed since the board was made or last resized.
    // A failure ends it with "Apply settings error: <text>" on the status line.
    void update_board();

private:
    friend class ProblemEditorTestPeer;

    static go::Point _transform_coords(const QString &kind, int x, int y, int w, int h);
    void _transform_tree_coordinates(const QString &kind, int w, int h);
    void _rebuild_all_board_states();
    void _apply_position_shift(int dx, int dy);
    void _reverse_colors();
    StaticState _node_as_static_state(const ProblemNode *node) const;
    StaticState _first_variant_as_static_state(const ProblemNode *root) const;
    std::vector<go::Point> _iter_illegal_root_setup_move_coords() const;

    void apply_board_settings();
    void after_tree_transform(bool refresh_tree);
    void drop_tree_below_root();
    void show_own_marks(ProblemNode *node);
    void hide_next_move_stones();
    QString first_color() const;
    QString move_color_for_click() const;
    void set_modified();
    void node_edited(ProblemNode *node, bool rebuild_below);
    void store_display_edit();
    bool replace_tenuki_with_move(int x, int y, const QString &color);
    ProblemNode *find_node_for_move(int x, int y);
    int clear_move_coord_from_ancestors(ProblemNode *node, const go::Point &p);
    void install_tree(std::unique_ptr<ProblemNode> root, int width, int height);
    void finish_sgf_file_load(const QString &path, const QString &title, bool notify);
    bool write_sgf_file(const QString &path, const QString &text, const QString &error_title);
    void open_adjacent_sgf(int direction);
    std::optional<int> next_continuation_number();
    QString normalized(const QString &text) const;
    void log(const QString &line) const { host_->log(line); }

    EditorHost null_host_;
    EditorHost *host_;
    std::optional<VariationNumbering> numbering_;
    // The board size the board was made for: update_board resizes only when the setting moves off it.
    std::pair<int, int> applied_board_size_;
};

} // namespace eklo::problems::input
