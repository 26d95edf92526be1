/*
 * Forwards each call to the JosekiMode member of the same name with a leading underscore, adding
 * no checks, waiting or state of its own. Any effect a test sees therefore comes from the mode
 * itself.
 */
#pragma once
// What tests and benchmarks reach of the joseki mode beyond its public face: the operations its buttons, menus, admin panel and board clicks call.
#include "eklo_study/modes/joseki_mode.h"

namespace eklo::study {

// Cheap enough to build for a single call, as the tests do with
// JosekiModeTestPeer(*mode).prev_move().
class JosekiModeTestPeer {
public:
    // The mode must outlive the peer. After a window is reopened, a new peer is needed for the new
    // mode.
    explicit JosekiModeTestPeer(JosekiMode &window) : w_(window) {}

    void back_to_main() { w_._back_to_main(); }
    void enable_replay_mode() { w_._enable_replay_mode(); }
    void go_to_start() { w_._go_to_start(); }
    void handle_teacher_input_click(double canvas_x, double canvas_y) {
        w_._handle_teacher_input_click(canvas_x, canvas_y);
    }
    void load_next_layer() { w_._load_next_layer(); }
    void next_move() { w_._next_move(); }
    // Takes canvas coordinates, not board points such as (3, 4).
    void on_board_click(double canvas_x, double canvas_y) { w_._on_board_click(canvas_x, canvas_y); }
    void on_eval_changed() { w_._on_eval_changed(); }
    void on_full_comment_changed() { w_._on_full_comment_changed(); }
    void on_quality_changed() { w_._on_quality_changed(); }
    void on_shicho_changed() { w_._on_shicho_changed(); }
    void on_short_comment_changed() { w_._on_short_comment_changed(); }
    void on_source_changed() { w_._on_source_changed(); }
    void on_tenuki_changed() { w_._on_tenuki_changed(); }
    void play_move(const QString &color, int x, int y) { w_._play_move(color, x, y); }
    void prev_move() { w_._prev_move(); }
    void refresh_board() { w_._refresh_board(); }
    void reset_settings() { w_._reset_settings(); }
    // The record is the peer's own copy, so whatever the member does to it does not reach the
    // caller's object.
    bool save_lesson_to_db(LessonData record) { return w_._save_lesson_to_db(record); }
    void show_lesson_form(QWidget *parent, std::optional<qint64> lesson_id, const QString &creator,
                          const QStringList &difficulty_levels, const QStringList &categories,
                          std::function<void()> refresh_callback) {
        w_._show_lesson_form(parent, lesson_id, creator, difficulty_levels, categories, std::move(refresh_callback));
    }
    void show_lessons_list() { w_._show_lessons_list(); }
    void show_settings_dialog() { w_._show_settings_dialog(); }
    void start_lesson_by_data(const Lesson &record) { w_._start_lesson_by_data(record); }
    // The tests pass "view", "guess" and "replay".
    void switch_mode(const QString &mode) { w_._switch_mode(mode); }
    void tenuki() { w_._tenuki(); }
    void toggle_coordinates() { w_._toggle_coordinates(); }

private:
    // A reference, not ownership: destroying the peer leaves the mode untouched.
    JosekiMode &w_;
};

} // namespace eklo::study
