#pragma once
// The "Problems" settings dialog: covering answers, wrong moves before the answer, training size,
// the book's progress summary and the reset of the book's progress.
#include "eklo_core/toolkit/top_window.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace eklo::reader {

class ProblemController;
class ProblemHost;

class ProblemSettingsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemSettingsDialog(ProblemHost &parent, ProblemController &controller);

    QCheckBox *hide_answers = nullptr;
    QSpinBox *attempts = nullptr;
    QSpinBox *training_size = nullptr;

protected:
    friend class ProblemSolverTestPeer;
    void _save();
    void _reset_progress();
    void keyPressEvent(QKeyEvent *event) override;

private:
    ProblemHost &parent_;
    ProblemController &controller_;
};

} // namespace eklo::reader
