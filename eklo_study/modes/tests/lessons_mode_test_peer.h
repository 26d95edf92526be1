#pragma once
// What tests and benchmarks reach of the lessons mode beyond its public face: the operations its buttons, list and board clicks call.
#include "eklo_study/modes/lessons_mode.h"

namespace eklo::study {

class LessonsModeTestPeer {
public:
    explicit LessonsModeTestPeer(LessonsMode &window) : w_(window) {}

    void final_lesson() { w_._final_lesson(); }
    void nav_end() { w_._nav_end(); }
    void nav_prev() { w_._nav_prev(); }
    void nav_start() { w_._nav_start(); }
    void next_stage() { w_._next_stage(); }
    void on_canvas_click(double px, double py) { w_._on_canvas_click(px, py); }
    void on_lesson_double_click(int row) { w_._on_lesson_double_click(row); }
    void prev_stage() { w_._prev_stage(); }
    void show_settings_dialog() { w_._show_settings_dialog(); }
    void standard_lesson() { w_._standard_lesson(); }
    void start_lesson(qint64 lesson_id) { w_._start_lesson(lesson_id); }
    void start_repetition() { w_._start_repetition(); }
    void start_variation() { w_._start_variation(); }

private:
    LessonsMode &w_;
};

} // namespace eklo::study
