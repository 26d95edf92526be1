#pragma once
// The lessons mode: a joseki lesson of the lessons file taught variation by variation in fixed
// stages (shown, practised, played as Black, as White and as both, then three stages on randomly
// drawn variations), each guess stage repeated until a count of successful repetitions with one
// penalty repetition per error, every repetition in a random corner and orientation. Ukrainian
// fixed texts. Files by concern: lessons_mode.cpp (frame, list, clock, settings dialog),
// lessons_mode_stages.cpp (stages, playback, guessing, finish).
//
// Every delayed step of a stage is owned by that stage: changing stage, starting a lesson or
// destroying the frame drops it, so no callback acts on a later stage or a gone frame.
#include "eklo_shared/board/go_board.h"
#include "eklo_study/db/lessons_database.h"
#include "eklo_study/modes/lesson_transform.h"
#include "eklo_study/modes/mode_host.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <random>

class QDialog;
class QLabel;
class QListWidget;
class QTextEdit;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::study {

inline const QString STAGE_SHOW_VARIATION = QStringLiteral("show_variation");
inline const QString STAGE_PRACTICE_MOVES = QStringLiteral("practice_moves");
inline const QString STAGE_PLAY_BLACK = QStringLiteral("play_black");
inline const QString STAGE_PLAY_WHITE = QStringLiteral("play_white");
inline const QString STAGE_PLAY_BOTH = QStringLiteral("play_both");
inline const QString STAGE_RANDOM_BLACK = QStringLiteral("random_black");
inline const QString STAGE_RANDOM_WHITE = QStringLiteral("random_white");
inline const QString STAGE_RANDOM_BOTH = QStringLiteral("random_both");

// "mm:ss", both at least two digits (minutes may grow beyond two).
QString lesson_clock_text(qint64 seconds);

class LessonsMode : public QWidget {
    friend class LessonsModeTestPeer;

public:
    // lessons_db_path empty: the default lessons file.
    LessonsMode(QWidget *parent_frame, QVariantMap settings, ModeHost *study_window = nullptr,
                const QString &lessons_db_path = {});
    ~LessonsMode() override;

    QWidget *parent = nullptr;
    QVariantMap settings;
    ModeHost *study_window = nullptr;
    std::unique_ptr<LessonsDatabase> lessons_db;
    shared::GoBoard board{19, 19};
    toolkit::TagCanvas *board_canvas = nullptr;

    QList<Lesson> all_lessons;
    std::optional<Lesson> current_lesson;
    int current_variation_index = 0;
    std::optional<QString> current_stage;
    QList<LessonMove> current_moves;
    int current_move = 0;
    QList<LessonMove> target_variation;
    bool guess_mode_active = false;
    QString guess_color_to_play;
    int guess_corner = 0;
    int guess_symmetry = 0;
    int auto_move_counter = 0;
    int L1 = 3;
    int L1_current = 3;
    int L1_counter = 0;
    int errors_count = 0;
    int variation_errors_count = 0;
    QDateTime lesson_start_time;
    bool timer_running = false;
    QDateTime variation_start_time;
    QList<int> variation_times;
    QList<int> variation_errors;
    // Set when a lesson run has finished: the stage buttons wait for a new start.
    bool lesson_finished = false;

    // Widgets
    QTextEdit *message_text = nullptr;
    QTextEdit *comment_text = nullptr;
    QListWidget *lessons_listbox = nullptr;
    QLabel *timer_label = nullptr;
    QPointer<QDialog> settings_dialog;

    // Corner and symmetry draws; seeded from the system, reseeded by tests.
    std::mt19937 random_engine;
    // The clock of lesson and variation times; tests replace it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QList<LessonMove> expected_moves() const;

    // The variation being taught (or guessed in a random stage).
    const LessonVariation *variation() const;
    // Display number of the variation in messages.
    int variation_number() const;

private:
    // Frame and list
    void _load_lessons();
    void _on_lesson_double_click(int row);
    void _standard_lesson();
    void _final_lesson();
    void _show_settings_dialog();
    void _draw_board();
    void _on_canvas_click(double px, double py);
    void _show_message(const QString &text);
    void _start_timer();
    void _stop_timer();

    // Stages
    void _start_lesson(qint64 lesson_id);
    void _restart_lesson();
    void _start_variation();
    void _start_practice_stage();
    void _start_guess_stage(const QString &stage);
    void _start_repetition();
    void _next_stage();
    void _prev_stage();
    void _finish_lesson();
    void _nav_start();
    void _nav_prev();
    void _nav_next();
    void _nav_end();
    void _handle_practice_click(int x, int y);
    void _handle_guess_click(int x, int y);
    // Places the opponent's due moves; true when that completed the repetition.
    bool _auto_play_opponent();
    void _complete_repetition();
    bool _place_stone(const LessonMove &move);

    void build_layout();
    void reset_stage_timers();
    void after_in_stage(int ms, std::function<void()> fn);
    void begin_lesson(const Lesson &lesson);
    void play_back(int index);
    void place_expected(const LessonMove &move);
    void rebuild_practice_board();
    void show_repetition_message();
    QString variation_header() const;
    void record_variation_result();
    void draw_cross(int x, int y);
    void clock_tick();

    QPointer<QWidget> host_widget_;
    // Owner of the current stage's delayed steps; replaced on every stage change.
    QObject *stage_timers_ = nullptr;
    QObject *clock_timers_ = nullptr;
    // Practice: the variation moves the navigation shows under the student's clicks.
    int practice_base_ = 0;
    // The variation drawn for a random stage.
    int random_variation_index_ = 0;
};

} // namespace eklo::study
