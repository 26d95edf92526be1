/*
 * Opens the window's underscore members to tests through a thin wrapper that holds only a
 * reference to the window. A test wraps its window with window_peer() and, usually in the same
 * expression, calls a forwarder or takes a reference to a field. The forwarders add no checks and
 * keep no state, so whatever a call needs or changes is the window's own. The fields come back as
 * references, so a test can prepare state as well as read it. The window has to outlive the
 * wrapper and every reference taken through it.
 */
#pragma once
// What tests reach of the problem editor window beyond its public face: the steps its menus,
// dialogs, geometry and engine lines run, and the state they keep. Calls are forwarded as the
// window itself would make them, default arguments included.
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <utility>

namespace eklo::problems::input {

// Members that the window keeps private can be reached from here only while its class names this
// one as a friend. A member renamed in the window has to be renamed here as well, while the tests
// can keep the peer's name for it.
class VedavAdaredidWindowTestPeer {
public:
    // Binds to the window without owning it. A null pointer must not be dereferenced to get here,
    // and explicit keeps a window from turning into a peer unnoticed.
    explicit VedavAdaredidWindowTestPeer(VedavAdaredidWindow &window) : w_(window) {}

    // The pattern of the forwarders that follow. The pack takes any number of arguments, so a call
    // with none leaves the window's default arguments to fill in. Arguments are matched against
    // the window's method only where a test makes the call, so a wrong one shows up as an error
    // inside the forwarder. A bare braced list cannot be deduced: write std::pair{19, 19}, not
    // {19, 19}. For a null pointer pass nullptr, because a plain 0 arrives as an int.
    template <class... A>
    decltype(auto) apply_view_settings(A &&...a) {
        // Forwarding keeps each argument as the caller gave it: a named variable arrives as a
        // reference the window can change, and a temporary can be moved from. The return type is
        // the window's own, reference or void included, so a test that stores a returned reference
        // with plain auto gets a copy.
        return w_._apply_view_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) ask_convert_to_static_source(A &&...a) {
        return w_._ask_convert_to_static_source(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) attach_katago_tree(A &&...a) {
        return w_._attach_katago_tree(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) auto_close_after_book_save_enabled(A &&...a) {
        return w_._auto_close_after_book_save_enabled(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) book_save_parameters(A &&...a) {
        return w_._book_save_parameters(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) build_menu(A &&...a) {
        return w_._build_menu(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) cancel_pending_widget_callbacks(A &&...a) {
        return w_._cancel_pending_widget_callbacks(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) capture_board_view_state(A &&...a) {
        return w_._capture_board_view_state(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) capture_initial_width(A &&...a) {
        return w_._capture_initial_width(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) clear_move_region_points_overlay(A &&...a) {
        return w_._clear_move_region_points_overlay(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) close_engine(A &&...a) {
        return w_._close_engine(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) compute_diagram_view_settings(A &&...a) {
        return w_._compute_diagram_view_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) configure_canvas_dimensions(A &&...a) {
        return w_._configure_canvas_dimensions(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) cycle_language(A &&...a) {
        return w_._cycle_language(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) delayed_book_load(A &&...a) {
        return w_._delayed_book_load(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) draw_engine_region_overlay(A &&...a) {
        return w_._draw_engine_region_overlay(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) draw_move_region_points_overlay(A &&...a) {
        return w_._draw_move_region_points_overlay(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) edit_move_region_auto_points(A &&...a) {
        return w_._edit_move_region_auto_points(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) enable_auto_resize(A &&...a) {
        return w_._enable_auto_resize(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) ensure_initial_focus(A &&...a) {
        return w_._ensure_initial_focus(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) force_initial_width(A &&...a) {
        return w_._force_initial_width(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) get_book_db_connection(A &&...a) {
        return w_._get_book_db_connection(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) get_move_region_predicate_for_current_position(A &&...a) {
        return w_._get_move_region_predicate_for_current_position(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) get_task_region_bounds_for_state(A &&...a) {
        return w_._get_task_region_bounds_for_state(std::forward<A>(a)...);
    }
    // Needs the saved pane width set first, as the views test does with 600. The call starts the
    // sash monitor. A sash then pulled to 300 is back at 595 or more after 100 virtual
    // milliseconds, so the test has to advance the clock before it looks.
    template <class... A>
    decltype(auto) hold_full_board_width(A &&...a) {
        return w_._hold_full_board_width(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) katago_debug_show_last_payload(A &&...a) {
        return w_._katago_debug_show_last_payload(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) load_diagram_translations(A &&...a) {
        return w_._load_diagram_translations(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) lock_full_board_sash(A &&...a) {
        return w_._lock_full_board_sash(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) menu_engine_settings(A &&...a) {
        return w_._menu_engine_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) menu_save_export_settings(A &&...a) {
        return w_._menu_save_export_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) menu_tools_settings(A &&...a) {
        return w_._menu_tools_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) monitor_sash_position(A &&...a) {
        return w_._monitor_sash_position(std::forward<A>(a)...);
    }
    // Can destroy the window. After a save with no further edit it does so without a question, and
    // the object itself goes when deferred deletes are carried out. From then on the peer, its
    // references and the test's pointer must not be used.
    template <class... A>
    decltype(auto) on_close(A &&...a) {
        return w_._on_close(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) on_paned_configure(A &&...a) {
        return w_._on_paned_configure(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) on_problems_db_pick(A &&...a) {
        return w_._on_problems_db_pick(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) open_enhanced_save_dialog(A &&...a) {
        return w_._open_enhanced_save_dialog(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) open_multi_position_save_dialog(A &&...a) {
        return w_._open_multi_position_save_dialog(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) open_sgf_from_book_db_dialog(A &&...a) {
        return w_._open_sgf_from_book_db_dialog(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) persist_input_settings(A &&...a) {
        return w_._persist_input_settings(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) populate_variant_menu(A &&...a) {
        return w_._populate_variant_menu(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) rebuild_language_buttons(A &&...a) {
        return w_._rebuild_language_buttons(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) remember_last_board_size(A &&...a) {
        return w_._remember_last_board_size(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) run_auto_play(A &&...a) {
        return w_._run_auto_play(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) save_diagram_translations(A &&...a) {
        return w_._save_diagram_translations(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) save_dialog_state(A &&...a) {
        return w_._save_dialog_state(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) save_geometry_debounced(A &&...a) {
        return w_._save_geometry_debounced(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) save_to_book_db_impl(A &&...a) {
        return w_._save_to_book_db_impl(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) save_to_book_db_shortcut(A &&...a) {
        return w_._save_to_book_db_shortcut(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) schedule_geometry_trim(A &&...a) {
        return w_._schedule_geometry_trim(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) set_book_slot_variation(A &&...a) {
        return w_._set_book_slot_variation(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) set_initial_sash(A &&...a) {
        return w_._set_initial_sash(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) sgf_for_book_save(A &&...a) {
        return w_._sgf_for_book_save(std::forward<A>(a)...);
    }
    // Away from the root this shows a message box and returns. At the root it comes back only
    // after the dialog has ended, so the steps that work the dialog have to be queued before the
    // call.
    template <class... A>
    decltype(auto) shift_position_dialog(A &&...a) {
        return w_._shift_position_dialog(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) show_saved_notice(A &&...a) {
        return w_._show_saved_notice(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) show_variant_context_menu(A &&...a) {
        return w_._show_variant_context_menu(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) solver_source_title(A &&...a) {
        return w_._solver_source_title(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) start_thinking_animation(A &&...a) {
        return w_._start_thinking_animation(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) stop_thinking_animation(A &&...a) {
        return w_._stop_thinking_animation(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) toggle_auto_close_after_book_save(A &&...a) {
        return w_._toggle_auto_close_after_book_save(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) toggle_move_region_point(A &&...a) {
        return w_._toggle_move_region_point(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) trim_initial_geometry(A &&...a) {
        return w_._trim_initial_geometry(std::forward<A>(a)...);
    }
    template <class... A>
    decltype(auto) update_width_cap(A &&...a) {
        return w_._update_width_cap(std::forward<A>(a)...);
    }
    // Static like the window's own method, so it is called on the class and needs neither a window
    // nor a peer object.
    template <class... A>
    static decltype(auto) event_from_text_input(A &&...a) {
        return VedavAdaredidWindow::_event_from_text_input(std::forward<A>(a)...);
    }

    // The accessors from here on return the field itself, with the type taken from the window.
    // Writing through one runs no code of the window: the value changes, but nothing is redrawn,
    // rebuilt or scheduled until one of its methods runs. A test that stores the result needs auto
    // &, since plain auto makes a copy that no longer follows the window. Where a field is a
    // pointer, the reference is to the pointer, and it can be null.
    auto &ask_tenuki_move_var() { return w_._ask_tenuki_move_var; }
    auto &auto_close_after_book_save_var() { return w_._auto_close_after_book_save_var; }
    auto &auto_points_dialog() { return w_._auto_points_dialog; }
    auto &base_cell_size() { return w_._base_cell_size; }
    auto &book_replacement_problem_id() { return w_._book_replacement_problem_id; }
    auto &book_replacement_problem_record() { return w_._book_replacement_problem_record; }
    auto &book_save_close_pending() { return w_._book_save_close_pending; }
    auto &book_save_in_progress() { return w_._book_save_in_progress; }
    auto &diagram_view_settings() { return w_._diagram_view_settings; }
    // Its actions have to be read again after a change to the menu; the unified database test
    // finds its save entry only after attaching.
    auto &file_menu() { return w_._file_menu; }
    auto &geometry_trimmed() { return w_._geometry_trimmed; }
    auto &initial_load_complete() { return w_._initial_load_complete; }
    auto &katago_debug_window() { return w_._katago_debug_window; }
    auto &last_book_pdf_redraw_succeeded() { return w_._last_book_pdf_redraw_succeeded; }
    auto &last_normalize_choice() { return w_._last_normalize_choice; }
    auto &last_page_choice() { return w_._last_page_choice; }
    auto &last_position_choice() { return w_._last_position_choice; }
    auto &last_saved_board_size() { return w_._last_saved_board_size; }
    auto &last_symmetry_choice() { return w_._last_symmetry_choice; }
    auto &last_variant_choice() { return w_._last_variant_choice; }
    auto &menu_built() { return w_._menu_built; }
    auto &menu_index_open_book() { return w_._menu_index_open_book; }
    auto &menu_index_save_book() { return w_._menu_index_save_book; }
    auto &menu_index_save_multiple() { return w_._menu_index_save_multiple; }
    auto &menu_recovering() { return w_._menu_recovering; }
    auto &mode_buttons() { return w_._mode_buttons; }
    auto &move_region_edit_active() { return w_._move_region_edit_active; }
    auto &move_region_edit_task_bounds() { return w_._move_region_edit_task_bounds; }
    auto &move_region_last_boundary() { return w_._move_region_last_boundary; }
    auto &move_region_last_boundary_edges() { return w_._move_region_last_boundary_edges; }
    auto &move_region_last_boundary_segments() { return w_._move_region_last_boundary_segments; }
    auto &move_region_points_override() { return w_._move_region_points_override; }
    // Holds nothing until the whole board is first forced, so test it before reading through it. A
    // second force keeps the first snapshot: "Top Right" stays even after the setting has become
    // "Bottom Left".
    auto &original_view_settings() { return w_._original_view_settings; }
    auto &preferred_cell_size() { return w_._preferred_cell_size; }
    auto &problem_db_after_close() { return w_._problem_db_after_close; }
    auto &problem_db_after_save() { return w_._problem_db_after_save; }
    auto &problem_db_problem_id() { return w_._problem_db_problem_id; }
    auto &problem_db_save_callback() { return w_._problem_db_save_callback; }
    auto &problems_db_profile() { return w_._problems_db_profile; }
    auto &right_min_width() { return w_._right_min_width; }
    // Turns true with hold_full_board_width(). Clearing full_board_forced does not reset it at
    // once; the monitor sees the change when the clock next moves, 100 milliseconds in the views
    // test.
    auto &sash_monitor_active() { return w_._sash_monitor_active; }
    // Tests write the width to be held here, before they call hold_full_board_width().
    auto &saved_left_pane_width() { return w_._saved_left_pane_width; }
    auto &skip_initial_trim() { return w_._skip_initial_trim; }
    // The entries are guarded handles, not plain pointers: take the window with data() and check
    // it before use, as the solver button test does with its cast.
    auto &solver_windows() { return w_._solver_windows; }
    auto &suppress_auto_resize() { return w_._suppress_auto_resize; }
    auto &suppress_paned_adjust() { return w_._suppress_paned_adjust; }
    auto &suppress_title_modified() { return w_._suppress_title_modified; }
    auto &title_tree_stale() { return w_._title_tree_stale; }
    auto &translation_store_schema() { return w_._translation_store_schema; }
    auto &tree_progress_window() { return w_._tree_progress_window; }
    auto &variant_tools_menu() { return w_._variant_tools_menu; }

    // These four take the window directly, so no peer has to be made. The bridge is lent: the
    // window's own holder keeps owning it, so a test must not delete it, and the result is null
    // while the holder is empty.
    static lizzie::LizzieBridgeServer *bridge(VedavAdaredidWindow &w) { return w._lizzie_bridge.get(); }
    // Returned by value, so the text stays as it was when the window changes later.
    static QString lizzie_sgf(VedavAdaredidWindow &w) { return w._generate_lizzie_sgf(); }
    // Passes the window's pointer on as it is and takes no ownership of the dialog.
    static CornerSaveDialog *make_save_db_dialog(VedavAdaredidWindow &w) { return w._make_save_db_dialog(); }
    // Read only, and the one access here that accepts a const window. It refers to the live list,
    // so copy it to compare the pages before and after a save.
    static const QList<int> &updated_pages(const VedavAdaredidWindow &w) { return w._book_replacement_updated_pages; }

private:
    // A reference, so a peer stays with one window for life and cannot be assigned another.
    VedavAdaredidWindow &w_;
};

// The peer of a window held by any pointer.
template <class Pointer>
VedavAdaredidWindowTestPeer window_peer(const Pointer &window) {
    // Works with raw and smart pointers alike, since it only needs the * operator; the pointer
    // must not be null. The peer is a temporary that ends with the expression, but references
    // taken from its accessors stay good because they refer to the window.
    return VedavAdaredidWindowTestPeer(*window);
}

} // namespace eklo::problems::input
