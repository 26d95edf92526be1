#pragma once
// What window tests reach of the problem solver and the settings dialog beyond their public face.
#include "eklo_reader/problems/settings_dialog.h"
#include "eklo_reader/problems/solver_window.h"

#include <QLabel>

namespace eklo::reader {

class ProblemSolverTestPeer {
public:
    explicit ProblemSolverTestPeer(ProblemSolverWindow &w) : w(w) {}
    ProblemSolverWindow &w;

    // A left click on the board point (column, row).
    void click(int column, int row) {
        const DiagramGeometry g = *w._geometry;
        w._on_click(QPointF(g.x0 + (column - w.start_x) * g.step, g.y0 + (row - w.start_y) * g.step));
    }
    const DiagramGeometry &geometry() const { return *w._geometry; }
    QSize canvas_size() const { return w.canvas_size(); }
    void show_answer() { w._show_answer(); }
    void retry() { w._retry(); }
    void review(int step) { w._review(step); }
    void go(int step) { w._go(step); }
    void open_answer_page() { w._open_answer_page(); }
    QString feedback_line() const { return w.feedback_label ? w.feedback_label->text() : QString(); }
    static void save(ProblemSettingsDialog &d) { d._save(); }
    static void reset_progress(ProblemSettingsDialog &d) { d._reset_progress(); }
};

} // namespace eklo::reader
