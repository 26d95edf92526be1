#pragma once
// The problem editor window: the mode, tool and status rows, the board canvas drawn by the board
// renderer, and the right pane with the variants tree, the title and the comment box. Everything
// it shows and every command it runs belongs to the window-free ProblemEditor; the window draws,
// forwards clicks and keys, and answers the editor's questions with the toolkit's dialogs.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/database_config.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/input_problems/diagram_view.h"
#include "eklo_problems/input_problems/editor_settings.h"
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/engine/move_region.h"
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/variants_tree_rows.h"
#include "eklo_problems/input_problems/window_geometry.h"
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/book_save_dialog_model.h"
#include "eklo_problems/input_window/corner_problem_save.h"
#include "eklo_problems/input_window/lizzie_mixin.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <set>
#include <unordered_map>

#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTreeWidgetItem;

namespace eklo::shared {
class GoBoardRenderer;
class SceneBoardCanvas;
} // namespace eklo::shared

namespace eklo::problems::katago_debug {
class KataGoDebugWindow;
}

namespace eklo::toolkit {
class SplitPane;
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::problems::input {
struct SgfMergeItem;
class CornerSaveDialog;

class AutoPlayDialog;
class EngineSettingsDialog;
class AutoPointsDialog;
class TreeProgressWindow;

// The book slot an opener passes: identifiers as integers, numeric texts, "" or none.
struct EditorBookSlot {
    QVariant book_id, dia_id, n_var, page_num, dia_position;
    bool autoload_book_diagram = true;
};

// The book database connection of one operation: the caller closes it; empty after a failure
// that has been shown.
struct BookDbConnection {
    book::ConnectionPtr connection;
    QString source; // the SQLite file or the PostgreSQL database
    QString schema; // PostgreSQL: the books schema
};

class VedavAdaredidWindow : public toolkit::TopWindow, private EditorHost, public input_window::LizzieIntegrationMixin {
public:
    // `settings` is the opener's map, merged over the saved one; `where` chooses the settings
    // file (tests pass a temporary folder).
    using BookSlot = EditorBookSlot;
    explicit VedavAdaredidWindow(QWidget *master, std::optional<QVariantMap> settings = std::nullopt,
                                 std::optional<SettingsLocation> where = std::nullopt, BookSlot slot = {});
    ~VedavAdaredidWindow() override;

    ProblemEditor &editor() { return *editor_; }

    // Every pending timer of this window and its widgets, then the toplevel (once).
    void destroy();
    void redraw_board() override;
    void draw_view_overlays();
    std::optional<go::Point> canvas_to_board_coords(double cx, double cy) const;
    void build_tree() override;
    void refresh_tree_state() override;
    void update_status_widgets();
    bool save_settings_to_file();
    // Settings ▸ Board settings: the board settings window over the live map, then update_board.
    void open_settings();
    QString settings_file_path() const { return where_.path(); }
    void show_auto_close_info(const QString &title, const QString &message, int delay_ms = 1000);
    void _sync_book_context_flag() { has_book_context = editor_->book_id.has_value(); }
    // Drops the outside problem ids; a built menu bar is rebuilt without their entries.
    void clear_external_problem_context();
    void on_canvas_resize(const QSize &size);
    void on_mouse_click(double x, double y);
    void on_mouse_move();
    // `from_text`: the key was pressed in a text input, whose keys board shortcuts leave alone.
    bool on_key_press(QKeyEvent *e, bool from_text);

    std::optional<int> dia_id, n_var;
    // The unified-problem attachment: the save callback writes (problem id, SGF) and raises when
    // the write fails; the after-close callback is queued once the window is gone.
    using ProblemDbSaveCallback = std::function<void(qint64, const QString &)>;
    // Attaches the window to one problem of the unified database (again: replaces the attachment):
    // the File entry and Ctrl+Shift+S save to it, the title names it.
    void configure_unified_problem_edit(qint64 problem_id, ProblemDbSaveCallback save_callback,
                                        std::function<void()> after_save = nullptr,
                                        std::function<void()> after_close = nullptr);
    // True when the SGF was handed over; every refusal and failure is reported here.
    bool save_to_unified_problem_db();
    bool has_book_context = false;

    // Geometry: the canvas asks for the board's size, the sash sits right of it, a delayed fitting
    // sizes the window to the board, the widest width seen is the cap.
    PixelSize _desired_canvas_dimensions() const;
    void _apply_pane_width_constraints();
    int _recommended_window_width() const;
    int _target_left_width = 0;
    std::optional<int> _width_cap;

    // Keys: window-wide, board shortcuts guarded against keys typed into a text input.
    void bind_events();
    // Enables the three book entries in a book context only ("Open SGF from DB..." is added when
    // missing).
    void refresh_book_menu_items();
    // For an opener that has just given or changed the book id.
    void ensure_book_file_menu();
    // A menu entry's label without its accelerator text.
    static QString menu_entry_label(const QAction *action);
    QMenuBar *menu_bar = nullptr;

    // The book database side.
    void open_sgf_from_book_db();
    // File ▸ "Save to Book DB" and F10: one save at a time; every outcome is reported here.
    void save_to_book_db();
    // File ▸ "Save multiple variations…": one SGF into several marked slots of the book.
    void save_to_book_db_multiple();
    bool _close_after_book_db_save = false;
    std::function<void()> _after_book_db_save;
    bool _update_book_pdf_immediately = true;
    bool _defer_book_pdf_rebuild = false;
    // The connection settings an opener hands over; without them the bookshelf file.
    std::optional<book::DatabaseConfig> db_config;
    // One diagram into the editor: its SGF (a new problem when it has none), the slot's variant,
    // the book's open mode, the title; the editor's slot is kept with `preserve_placement`.
    void load_from_book_db(qint64 diagram_id, int variant, bool preserve_placement = false);
    // A fresh problem of the current board size (asks first about unsaved changes).
    void new_problem();
    // The language of the loaded diagram's texts becomes the editor's; none when they do not tell.
    std::optional<QString> detect_diagram_language();

    // Texts per language (the row of the "Language & Title" frame, Ctrl+L, the two dialogs).
    QStringList enabled_languages;
    std::map<QString, QPushButton *> lang_buttons; // the languages enabled when the window was built
    QMap<QString, QString> lang_display_map, lang_internal_map;
    void set_language(const QString &code);
    void update_language_buttons();
    void load_current_comment();
    void load_current_title();
    void save_current_comment();
    void save_current_title();
    void open_edit_all_languages();
    void open_language_settings();
    // File ▸ "Export SGF by Language…": the tree with one language's texts into a file.
    void export_sgf_by_language();

    // File ▸ "Open from Problems DB...": the unified problems browser (an open one raised); none
    // when refused or failed. The pick replaces the book's task at the next book save.
    QWidget *open_from_problems_db();

    bool apply_diagram_view(bool recompute = true);
    void force_full_board_view(std::optional<std::pair<int, int>> board_size = std::nullopt);
    void restore_original_board_view();
    // The duplicate check of the root position against the corner problem database.
    void auto_check_duplicates();
    void update_dup_label(const std::optional<QString> &text);
    QString dup_status_text;
    QCheckBox *auto_dup_var = nullptr;
    QLabel *dup_status_label = nullptr;
    // The corner problem window's metadata: the source's name and the question for an empty root
    // comment.
    void apply_prefill_meta();
    std::optional<QVariantMap> prefill_meta;
    // The corner problem this editor was opened on (the corner problems window's Edit): a save to
    // the corner database updates that problem instead of adding one.
    std::optional<qint64> editing_problem_id;
    QString source_var;
    // File ▸ "Save to Problem DB…": the prefill applied, then the "Save Problem" dialog.
    void save_db();
    std::optional<qint64> _book_db_loaded_dia_id;
    std::optional<QVariantMap> _book_db_source_reference;
    std::optional<QVariantMap> _recognition_book_save_target;
    QString window_title;

    // Engine assistance (engine/): the engine settings built at construction, the engine move of
    // the toolbar and the Navigation menu, the thinking indicator, closing the engine.
    QVariantMap engine_settings;
    EngineAssist &engine_assist() { return *engine_assist_; }
    void editor_engine_move();
    // Tests start the stand-in engine in a folder of their own.
    void set_engine_factory(EngineAssist::EngineFactory factory);
    // Engine lines (ui/vedav_adaredid_engine_tree.cpp): auto-play, the answer tree grown on a
    // worker over a copy of the base position, the Auto Points dialog and its overlay.
    AutoPlayDialog *auto_play_variants();
    void generate_katago_tree_now();
    // The allowed-move predicate of a base position with the current override; none when building
    // it fails.
    MovePredicate make_move_region_predicate_safely(const BoardStones &base) const;
    // Navigation ▸ KataGo Debug…: the debug window (made anew once closed) with the engine's last
    // candidates; the engine move, auto-play and the answer tree feed it while it is open.
    katago_debug::KataGoDebugWindow *open_katago_debug();
    void convert_first_variant_to_static();
    // File ▸ "Open DGR…", "Open DGR (dynamic)…", "Open DGR tree…": the diagram converted to SGF and
    // read as any SGF is, after the unsaved-change question; tied to the ".sgf" path beside it.
    void open_dgr();
    void open_dgr_dynamic();
    void open_dgr_tree();
    // Tools ▸ "Merge SGF Files...": the choice dialog, then the chosen flow (sgf_merge.h).
    void merge_sgf_files_dialog();
    toolkit::TopWindow *open_in_tsumego_solver();
    QPushButton *engine_move_button = nullptr;
    QPushButton *solver_button = nullptr;
    QComboBox *control_box = nullptr;

    // Widgets (for openers and tests).
    toolkit::TagCanvas *canvas = nullptr;
    toolkit::TreeTable *tree = nullptr;
    QLabel *mode_label = nullptr;
    QLabel *status_tool_label = nullptr;
    QLabel *status_line = nullptr;
    QLabel *variant_path_status = nullptr;
    QPlainTextEdit *comment_box = nullptr;
    QLineEdit *title_entry = nullptr;
    QCheckBox *v_show_numbers = nullptr;
    QSpinBox *move_start_spin = nullptr;
    QComboBox *first_color_box = nullptr;
    toolkit::SplitPane *_paned = nullptr;
    QWidget *_left_pane = nullptr;
    QWidget *_right_pane = nullptr;
    std::vector<QPushButton *> path_buttons;
    const VariantRows &rows() const { return rows_; }

private:
    friend class VedavAdaredidWindowTestPeer;
    // A right click in the variants tree: the row's node becomes current, then the current-variant
    // menu opens at the pointer.
    void _show_variant_context_menu(const QString &iid, const QPoint &global);
    // Settings ▸ Tools settings… and Save/export settings…: modal dialogs; OK stores and persists.
    // They return the dialog so that tests can drive it; `run` false leaves it open unshown.
    QDialog *_menu_tools_settings(bool run = true);
    QDialog *_menu_save_export_settings(bool run = true);
    // The settings file, then the owning window's own save when it offers one.
    void _persist_input_settings();
    void _cancel_pending_widget_callbacks();
    // The diagram of `dia_id` is loaded once the window is viewable (retried every 100 ms).
    void _delayed_book_load();

    std::optional<qint64> _problem_db_problem_id;
    ProblemDbSaveCallback _problem_db_save_callback;
    std::function<void()> _problem_db_after_save;
    std::function<void()> _problem_db_after_close;
    // What the book save dialogs propose first: the last saved board size, the slot and the choices
    // of the last save.
    std::optional<std::pair<int, int>> _last_saved_board_size;
    std::optional<int> _last_variant_choice;
    int _last_symmetry_choice = 0;
    bool _last_normalize_choice = false;
    std::optional<int> _last_page_choice;
    std::optional<int> _last_position_choice;
    int _base_cell_size = 30;
    int _preferred_cell_size = 30;
    int _right_min_width = RIGHT_PANE_MIN_WIDTH;

    void _configure_canvas_dimensions();
    void _force_initial_width();
    void _capture_initial_width();
    void _update_width_cap(const QVariant &width);
    void _enable_auto_resize() { _suppress_auto_resize = false; }
    void _schedule_geometry_trim(int delay_ms = DEFAULT_TRIM_DELAY_MS);
    void _trim_initial_geometry();
    void _set_initial_sash();
    void _on_paned_configure();
    // The board type's geometry key and "input_geometry", then the settings file.
    void _save_geometry_debounced();
    bool _geometry_trimmed = false;
    bool _initial_load_complete = false;
    bool _skip_initial_trim = false;
    bool _suppress_auto_resize = false;
    bool _suppress_paned_adjust = false;

    static bool _event_from_text_input(const QWidget *widget);
    void _save_to_book_db_shortcut();
    void _ensure_initial_focus();
    // The menu bar: built once, rebuilt on request when the book or outside context changes.
    void _build_menu();
    void _populate_variant_menu(QMenu *menu);
    bool _auto_close_after_book_save_enabled() const;
    void _toggle_auto_close_after_book_save(bool on);
    QMenu *_file_menu = nullptr;
    std::optional<int> _menu_index_open_book, _menu_index_save_book, _menu_index_save_multiple;
    bool _menu_built = false;
    bool _menu_recovering = false;
    QMenu *_variant_tools_menu = nullptr;
    QAction *_auto_close_after_book_save_var = nullptr;
    QAction *_ask_tenuki_move_var = nullptr;

    // The dialog itself, for tests (`run` false leaves it open unshown); none when it is refused.
    QDialog *_open_sgf_from_book_db_dialog(bool run = true);
    // The slot's variant in the book (RuntimeError/ValueError with the reason when refused).
    void _set_book_slot_variation(int page, int position, qint64 diagram_id, int variation);
    void _save_to_book_db_impl();
    // The nine values of a save; none when the user stopped it. The save dialog asks for them when
    // the setting wants it, the slot lacks a page or position or the SGF came from another slot.
    std::optional<input_window::BookSaveParameters> _book_save_parameters();
    std::optional<input_window::BookSaveParameters> _open_enhanced_save_dialog();
    input_window::SaveDialogState _save_dialog_state() const;
    std::optional<QList<input_window::MultipleSaveRow>> _open_multi_position_save_dialog();
    // The SGF a save writes: the export settings set for the call and restored after it.
    // With `language`, that language's texts alone; with `size`, that board size written.
    QString _sgf_for_book_save(int symmetry, bool normalise, int first_move_number, const QString &language = {},
                               std::optional<std::pair<int, int>> size = std::nullopt);
    // The per-language SGF of a saved diagram, and the check of the stored ones after a load.
    void _save_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id, const QString &base_sgf,
                                    const input_window::BookSaveParameters &parameters, int width, int height);
    void _load_diagram_translations(const book::ConnectionPtr &connection, qint64 diagram_id, const QString &base_sgf);
    // Where the per-language store's table is on PostgreSQL.
    QString _translation_store_schema = QStringLiteral("users_schema");
    void _remember_last_board_size(const QVariant &width, const QVariant &height);
    // A save's notice goes to the status line (its line breaks and runs of spaces collapsed).
    void _show_saved_notice(const QString &title, const QString &text);
    bool _book_save_in_progress = false;
    bool _book_save_close_pending = false;
    bool _last_book_pdf_redraw_succeeded = false;
    BookDbConnection _get_book_db_connection();

    void _cycle_language();
    void _rebuild_language_buttons();
    bool _suppress_title_modified = false;
    bool _title_tree_stale = false; // a title was typed since the tree's rows were named

    void _on_problems_db_pick(qint64 problem_id, const QVariantMap &record);
    std::optional<qint64> _book_replacement_problem_id;
    std::optional<QVariantMap> _book_replacement_problem_record;
    // The profile the browser connects with; none: the active profile.
    std::optional<book::DatabaseConfig> _problems_db_profile;

    // Views: fitted to the diagram, or the whole board forced (by the book editor) and restored.
    BoardViewSnapshot _capture_board_view_state() const;
    std::optional<BoardViewSnapshot> _compute_diagram_view_settings() const;
    void _apply_view_settings(const BoardViewSnapshot &view);
    std::optional<BoardViewSnapshot> _original_view_settings, _diagram_view_settings;
    // While the whole board is forced the board pane keeps its width: locked after a load and
    // watched every 100 ms.
    void _lock_full_board_sash();
    void _hold_full_board_width();
    void _monitor_sash_position();
    std::optional<int> _saved_left_pane_width;
    bool _sash_monitor_active = false;
    // File ▸ Close and the close box.
    void _on_close();

    void _close_engine();
    // The engine region over the board while the engine plays here ("engine_region" items).
    void _draw_engine_region_overlay();
    void _start_thinking_animation(const QString &color);
    void _stop_thinking_animation();
    // The move region (engine/move_region.h) of the board's position; none while the region filter
    // is off. The Auto Points dialog's edited set stands for the automatic points while it is set.
    std::function<bool(int, int)> _get_move_region_predicate_for_current_position() const;
    std::optional<std::set<go::Point>> _move_region_points_override;
    // Starts the run on a worker; false when other engine work runs.
    bool _run_auto_play(AutoPlayDialog *dialog, int number, int depth, const QString &first_color, double temperature,
                        const std::shared_ptr<std::atomic<bool>> &running);
    // The worker's answer tree below `base`, or the error box; dropped with a status when the base
    // left the tree or the current position moved on meanwhile.
    void _attach_katago_tree(ProblemNode *base, const BoardStones &base_stones, bool from_current, bool overwrite,
                             std::unique_ptr<ProblemNode> generated, const QString &failure);
    bool _edit_move_region_auto_points(const ProblemPosition &base_state);
    void _draw_move_region_points_overlay(const std::set<go::Point> &points);
    void _clear_move_region_points_overlay();
    // A board click while the Auto Points dialog is open: the point joins or leaves the set.
    void _toggle_move_region_point(int x, int y);
    // The engine's last candidates into the debug window when it is open.
    void _katago_debug_show_last_payload();
    bool _move_region_edit_active = false;
    std::optional<TaskRect> _move_region_edit_task_bounds;
    std::optional<std::vector<Segment>> _move_region_last_boundary_segments;
    // Set to none by every automatic computation: the boundary is kept as segments only.
    std::optional<std::vector<Segment>> _move_region_last_boundary, _move_region_last_boundary_edges;
    // The task region of a position (engine/move_region.h); changes nothing.
    TaskRect _get_task_region_bounds_for_state(const ProblemPosition &position) const;
    QPointer<AutoPointsDialog> _auto_points_dialog;
    QPointer<TreeProgressWindow> _tree_progress_window;
    QPointer<katago_debug::KataGoDebugWindow> _katago_debug_window;
    // Tools ▸ "Shift Position..." (only at the start of the problem) and "Convert to Static".
    void _shift_position_dialog();
    std::optional<QString> _ask_convert_to_static_source(bool has_first_variant);
    // Settings ▸ Engine settings…: the dialog, shown with the input grab.
    EngineSettingsDialog *_menu_engine_settings();
    // Open in Tsumego Solver… and the Solver button: the current document, unsaved edits
    // included, in a new solver window; the window, or none.
    QString _solver_source_title() const;
    std::vector<QPointer<toolkit::TopWindow>> _solver_windows;

    std::map<QString, QPushButton *> _mode_buttons;

    // The "Save Problem" dialog of the corner problem database, run modally; the dialog owns the
    // database it opened. Made apart from running it, for the tests.
    void _open_save_db_dialog();
    CornerSaveDialog *_make_save_db_dialog();
    bool _save_db_dialog_values(corner::CornerProblemDB &db, const CornerSaveTexts &texts, QWidget *dialog);
    CornerSaveLocation _corner_save_location() const;
    // The root position's stones over the whole board.
    std::pair<corner::Coords, corner::Coords> _root_stones() const;
    // The edited SGF into the outside site's mirror table the editor was opened on (File menu,
    // Ctrl+S for 101Weiqi, closing); true when a row holds it.
    bool _save_to_weiqi101();
    bool _save_to_goproblems();
    // The DGR opens' common end: the text imported and tied beside the diagram.
    void _import_dgr_sgf(const QString &text, const QString &dgr_path);
    // The four merge flows and their common steps.
    void _merge_current_sgf_with_selected_files();
    void _merge_current_sgf_auto();
    void _merge_sgf_files_manual();
    void _merge_sgf_files_auto();
    void _merge_sgf_files_with_current(const QStringList &paths, bool auto_match);
    void _merge_sgf_files(const QStringList &paths, bool auto_match);
    void _merge_sgf_items(std::vector<SgfMergeItem> &items, std::optional<size_t> base, bool auto_match);
    SgfMergeItem _merge_current_sgf_item();
    QString _merge_sgf_initial_dir() const;
    QString _ask_merged_sgf_output_path(const QString &base_path);
    std::optional<QStringList> _merge_sgf_candidates(const QString &base_path, const QString &folder);
    // The pages whose texts the last book save's replacement rewrote: redrawn after the save.
    QList<int> _book_replacement_updated_pages;

    void _build_ui();
    QWidget *build_mode_row();
    QWidget *build_tool_row();
    QWidget *build_status_row();
    QWidget *build_right_pane();
    void build_language_row(QWidget *frame, QBoxLayout *row);
    void on_tree_select();
    void fill_path_strip();
    void _set_book_open_mode();
    bool eventFilter(QObject *watched, QEvent *event) override;
    int screen_height() const;

    // EditorHost
    bool ask_yes_no(const QString &title, const QString &text) override;
    std::optional<bool> ask_yes_no_cancel(const QString &title, const QString &text) override;
    std::optional<QString> ask_string(const QString &title, const QString &prompt, const QString &initial) override;
    std::optional<int> ask_integer(const QString &title, const QString &prompt, int initial, int min, int max) override;
    std::optional<int> ask_continuation_number(int next) override;
    void notice(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    QString ask_open_sgf_path(const QString &title, const QString &folder) override;
    QString ask_save_sgf_path(const QString &title) override;
    void show_comment(const QString &text) override;
    void content_imported() override;
    void status_changed() override;
    void settings_changed() override;
    void log(const QString &line) override;

    // LizzieIntegrationMixin (ui/vedav_adaredid_lizzie.cpp)
    ProblemEditor &lizzie_editor() override { return *editor_; }
    LizzieContext lizzie_context() const override;
    bool lizzie_post(std::function<void()> call) override;
    void lizzie_persist_settings(bool owner) override;
    void lizzie_error(const QString &text) override;
    bool lizzie_ask_yes_no(const QString &title, const QString &text) override;
    QString lizzie_ask_open_file(const QString &title, const QList<QPair<QString, QString>> &types,
                                 const QString &initial_dir) override;
    std::optional<QString> lizzie_ask_string(const QString &title, const QString &prompt,
                                             const QString &initial) override;
    QString lizzie_ask_directory(const QString &title, const QString &initial_dir) override;
    void lizzie_log(const QString &line) override { log(line); }
    std::optional<input_window::LizziePlayerChoice> _ask_lizzie_player_to_play() override;

    void make_engine_assist(EngineAssist::EngineFactory factory);
    void thinking_step(const QString &color);
    // After a user's variation move: the engine answers 30 ms later when it controls the colour to
    // move.
    void schedule_engine_reply();

    SettingsLocation where_;
    // The pool behind db_config, kept while the configuration stays: each operation still takes
    // and closes (gives back) its own connection, without the cost of a new one.
    std::unique_ptr<book::ConnectionManager> book_db_manager_;
    std::unique_ptr<ProblemEditor> editor_;
    std::unique_ptr<ProblemEditorEngineHost> engine_host_;
    std::unique_ptr<EngineAssist> engine_assist_;
    quint64 _thinking_animation_id = 0; // the indicator's pending step
    int thinking_frame_ = 0;
    std::unique_ptr<shared::SceneBoardCanvas> scene_canvas_;
    std::unique_ptr<shared::GoBoardRenderer> renderer_;
    VariantRows rows_;
    QString expanded_chain_;
    std::vector<QString> move_row_iids_;
    std::unordered_map<const ProblemNode *, QString> move_row_of_;
    // The move rows of chains folded since the last rebuild, out of the view (owned here).
    struct FoldedMoveRows {
        QList<QTreeWidgetItem *> items;
        std::vector<QString> iids;
        std::unordered_map<const ProblemNode *, QString> row_of;
    };
    std::unordered_map<QString, FoldedMoveRows> folded_move_rows_;
    void _discard_folded_move_rows();
    QString tagged_move_row_;
    std::vector<ProblemNode *> path_nodes_;
    QPushButton *disabled_path_button_ = nullptr;
    std::unordered_map<QString, ProblemNode *> iid_to_node_;
    bool suppress_tree_select_ = false;
    bool suppress_comment_ = false;
    bool writing_start_spin_ = false;
    bool destroyed_ = false;
    QWidget *path_inner_ = nullptr;
    std::vector<int> path_button_x_{0}; // the left edge of each button of the strip, and where the next goes
    QScrollArea *path_scroll_ = nullptr;
};

} // namespace eklo::problems::input
