#pragma once
// "Merge SGF Files": the choice among the four ways of merging; the window runs the chosen one
// after the dialog has closed.
#include "eklo_core/toolkit/top_window.h"

class QPushButton;

namespace eklo::problems::input {

class MergeSgfDialog : public toolkit::TopWindow {
public:
    // `current_name`: the tied file's name, or "current editor state".
    MergeSgfDialog(QWidget *owner, const QString &current_name);
    // "select", "auto", "manual", "base_folder", or empty for Cancel and the close box.
    QString result() const { return result_; }

    QPushButton *select_button = nullptr;
    QPushButton *auto_button = nullptr;
    QPushButton *cancel_button = nullptr;
    QPushButton *manual_button = nullptr;
    QPushButton *base_folder_button = nullptr;

private:
    void choose(const QString &choice);
    QString result_;
};

} // namespace eklo::problems::input
