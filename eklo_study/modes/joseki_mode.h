#pragma once
// The joseki study frame: one 19x19 board over the joseki tree (through the position walker),
// labelled continuations of the position under the board symmetry the player chose by clicking,
// navigation, a study clock and counts, the guess and replay training modes, its own settings
// file and menus. Built inside a container frame of the start window; every timer callback of the
// mode is owned by it and ends with it. Files by concern: joseki_mode.cpp (construction, layout,
// menus, settings toggles, return), joseki_mode_dialogs.cpp, joseki_mode_walk.cpp (tree walk,
// labels, navigation), joseki_mode_training.cpp (guess and replay).
#include "eklo_core/ordered_json.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_study/db/joseki_database_v2.h"
#include "eklo_study/db/joseki_sgf_parser.h"
#include "eklo_study/db/lessons_database.h"
#include "eklo_study/modes/joseki_admin_panel.h"
#include "eklo_study/modes/mode_host.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

class QDialog;
class QLabel;
class QMenuBar;
class QPushButton;
class QTextEdit;

namespace eklo::toolkit {
class TopWindow;
}

namespace eklo::toolkit {
class TagCanvas;
struct CanvasHit;
} // namespace eklo::toolkit

namespace eklo::joseki_admin {
class JosekiAdminEditor;
class LessonsEditor;
} // namespace eklo::joseki_admin

namespace eklo::study {

using MoveList = QList<JosekiEntry>;
class LessonForm;

struct JosekiModeOptions {
    // Where the walker's tree and the lessons file are; empty: their default locations.
    QString joseki_db_path;
    QString lessons_db_path;
    // Empty: "~/.eklo/joseki_settings.json".
    QString settings_path;
};

class JosekiMode : public QWidget {
    // The admin editor wires its panel to the mode's handlers; the lessons editor opens the mode's lesson form.
    friend class joseki_admin::JosekiAdminEditor;
    friend class joseki_admin::LessonsEditor;
    friend class JosekiModeTestPeer;

public:
    JosekiMode(QWidget *parent, std::shared_ptr<QVariantMap> settings, bool admin_mode = false,
               ModeHost *study_window = nullptr, JosekiModeOptions options = {});
    ~JosekiMode() override;

    // Construction arguments and files
    std::shared_ptr<QVariantMap> settings;
    bool admin_mode;
    core::OrderedJson joseki_settings;
    std::unique_ptr<JosekiDatabaseV2> db;
    JosekiSGFParser sgf_parser;
    std::unique_ptr<LessonsDatabase> lessons_db;

    // Position
    std::optional<QVariantMap> current_pattern;
    JosekiNode *current_pattern_tree = nullptr;
    MoveList current_moves;
    MoveList available_next_moves;
    int tenuki_count = 0;
    int current_symmetry = 0;
    bool teacher_input_mode = false;
    bool add_move_mode = false;
    std::set<MoveList> session_history;
    std::map<MoveList, JosekiEntry> viewed_variations;
    int total_moves = 0;
    QDateTime start_time;

    // Replay
    MoveList replay_target_sequence;
    int replay_current_step = 0;
    int replay_attempts = 0;
    std::optional<int> replay_selected_corner;
    std::optional<QString> replay_play_as_color;

    // Board and widgets
    shared::GoBoard board{19, 19};
    toolkit::TagCanvas *board_canvas = nullptr;
    std::unique_ptr<shared::GoBoardRenderer> board_renderer;
    QLabel *timer_label = nullptr;
    QLabel *stats_label = nullptr;
    // Which study mode is in force, and for a replay what is to be replayed.
    QLabel *mode_line = nullptr;
    QTextEdit *comment_text = nullptr;
    QPushButton *start_button = nullptr, *prev_button = nullptr, *next_button = nullptr, *tenuki_button = nullptr;
    QMenuBar *menu_bar = nullptr;
    QPointer<QDialog> settings_dialog;
    QPointer<QDialog> first_move_dialog;
    QPointer<QDialog> loading_window;

    // The menu's own values.
    toolkit::StringVar mode_var;
    toolkit::StringVar label_style_var;
    toolkit::BoolVar coords_var;
    toolkit::BoolVar last_move_var;

    // Replay choices, guess answers and hint offsets; seeded from the system, reseeded by tests.
    std::mt19937 random_engine;

    bool flag(const QString &key) const;
    QString text(const QString &key) const;
    // The study mode the settings choose; an editing host (admin mode) always walks the tree, with
    // its labels, whatever a student last chose.
    bool replaying() const;
    bool guessing() const;
    void set_setting(const QString &key, core::OrderedJson value);

    // The displayed point of a tree point under the display symmetry.
    QPoint displayed(int x, int y) const;
    QString statistics_text() const;

    // The editing panel of an outside host (admin mode)
    JosekiAdminPanel *admin_editor = nullptr;

    // Lessons
    QList<Lesson> lessons_list_data;
    std::optional<Lesson> current_lesson;
    int current_variation_index = 0;
    QPointer<toolkit::TopWindow> lessons_list_window;
    QPointer<toolkit::TopWindow> lessons_editor_window;
    QPointer<LessonForm> lesson_form;
    // The signed-in user of the study accounts, set by the host (none: nobody or unknown).
    std::function<std::optional<QString>()> signed_in_user;
    // The lessons editor frame comes from the teacher's package above this one; the program
    // installs how it is built.
    struct LessonsEditorFrame {
        QWidget *widget = nullptr;
        std::function<void()> cleanup;
    };
    using LessonsEditorOpener = std::function<LessonsEditorFrame(QWidget *window, JosekiMode &mode)>;
    static LessonsEditorOpener &lessons_editor_opener();

    // How many moves the list has seen change (a scheduled automatic move checks it is still
    // meant for this position).
    int position_serial = 0;

private:
    // Settings and menus
    void _save_settings();
    void _toggle_label_style();
    void _toggle_coordinates();
    void _toggle_last_move();
    void _reset_settings();
    void _switch_mode(const QString &mode);
    void _show_settings_dialog();
    void _show_first_move_dialog();
    void _back_to_main();

    // Tree walk, labels and navigation
    void _on_board_click(double canvas_x, double canvas_y);
    void _play_move(const QString &color, int x, int y);
    void _load_next_layer();
    void _refresh_board();
    void _go_to_start();
    void _reset_board() { _go_to_start(); }
    void _prev_move();
    void _next_move();
    void _tenuki();
    // (continuation, symmetry index of the match) for a clicked board point.
    std::optional<std::pair<JosekiEntry, int>> _find_move_with_symmetry(int x, int y) const;
    static QPoint _apply_symmetry(int x, int y, int index);
    static QList<QPoint> _get_symmetric_positions(int x, int y);
    std::optional<JosekiEntry> _get_preferred_next_move() const;
    bool _is_move_viewed(const JosekiEntry &entry) const;
    void _start_timer();
    void _update_statistics();
    void _load_pattern(const QVariantMap &record);
    void _select_corner(const QString &corner_type);
    void _show_next_moves();
    void _play_next_labeled_move();
    void _undo_move();

    // Guess and replay
    void _enable_guess_mode();
    void _disable_guess_mode();
    void _validate_guess_move(const JosekiEntry &entry);
    void _auto_play_opponent_move();
    void _show_incorrect_guess_hint(int x, int y);
    void _enable_replay_mode();
    void _disable_replay_mode();
    void _show_loading_message();
    void _select_replay_variation();
    void _select_random_sequence();
    void _handle_replay_click(double canvas_x, double canvas_y);
    void _auto_play_replay_opponent();
    void _replay_auto_play_move(const JosekiEntry &entry);
    void _show_replay_hint();
    void _show_replay_wrong_click(int x, int y);
    void _show_exact_position_hint(int x, int y);

    // Teacher input and the editing panel's handlers (admin mode)
    void _handle_teacher_input_click(double canvas_x, double canvas_y);
    void _toggle_add_move_mode();
    void _sync_admin_panel_fields();
    void _on_quality_changed();
    void _on_eval_changed();
    void _on_tenuki_changed();
    void _on_shicho_changed();
    void _on_source_changed();
    void _on_short_comment_changed();
    void _on_full_comment_changed();

    // Lessons: the list, details, lesson start, the lessons editor window and the lesson form
    void _show_lessons_list();
    QList<Lesson> _load_lessons_from_db();
    void _start_lesson_by_data(const Lesson &record);
    void _view_lesson_details_by_data(const Lesson &record);
    void _replay_variation(const QList<VariationMove> &moves);
    void _open_lessons_editor();
    void _show_lessons_editor_window();
    void _show_lesson_form(QWidget *parent, std::optional<qint64> lesson_id, const QString &creator,
                           const QStringList &difficulty_levels, const QStringList &categories,
                           std::function<void()> refresh_callback);
    bool _save_lesson_to_db(LessonData record);

    void build_menu();
    void build_layout();
    void draw_labels();
    void draw_last_move_marker();
    void refresh_comment();
    void show_end_of_variant();
    void record_viewed();
    void play_walker_step(int x, int y);
    void common_replay_start(int symmetry);
    void update_mode_line();
    // The tree move being edited, or none at the root or outside admin mode.
    std::optional<qint64> admin_move(const char *handler) const;
    void write_comment(qint64 move_id, const QString &text, bool short_text);
    void sync_admin_panel_if_admin();
    // Places the right of the mode's window beside which a lesson window opens, or none.
    std::optional<QPoint> beside_window() const;
    double cell() const;

    JosekiModeOptions options_;
    QPointer<QWidget> host_widget_;
    ModeHost *host_ = nullptr;
    bool refreshing_ = false;
    // Per entry of current_moves: whether it moved the walker (a tenuki with no tenuki child in
    // the tree does not), so Prev steps the walker back only over entries that moved it.
    QList<bool> walker_moved_;
    std::optional<toolkit::TimerId> end_of_variant_timer_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
};

} // namespace eklo::study
