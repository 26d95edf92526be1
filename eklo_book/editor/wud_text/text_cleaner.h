#pragma once
// The text cleaner window of the Tools menu: a start screen that says what it does, then the
// settings of one run (file, page numbers, short-line patterns) and "Обработать", which cleans the
// file into a new "...Clean.txt" beside it (text_cleaner_rules.h). The window speaks Russian.
#include "eklo_book/editor/wud_text/text_cleaner_rules.h"
#include "eklo_core/toolkit/top_window.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace eklo::book::editor::wud_text {

// The question of a falling page number: modal, four answers; closing it counts as Cancel.
class PageSequenceDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    PageSequenceDialog(QWidget *owner, const SequenceBreak &at);
    SequenceAction result() const { return result_; }

    // Ignore, Delete, DeleteAuto, Cancel.
    std::array<QPushButton *, 4> buttons{};

private:
    SequenceAction result_ = SequenceAction::Cancel;
};

class TextCleanerWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit TextCleanerWindow(QWidget *parent = nullptr);

    // "Start": the start screen gives way to the settings screen.
    void start();
    // "Обзор...": a text file chosen in the file dialog goes into the path field.
    void browse();
    // "Обработать": checks the input, cleans it, says how it went; the window closes on success.
    void run();
    CleanerSettings settings() const;

    // The start screen (gone after start()).
    QTextEdit *description = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *cancel_button = nullptr;
    // The settings screen.
    QLineEdit *path_entry = nullptr;
    QCheckBox *page_numbers_check = nullptr;
    // "DD DD", "A DD", "символы = символы".
    std::array<QCheckBox *, 3> preset_checks{};
    QSpinBox *max_length_spin = nullptr;
    QPlainTextEdit *custom_patterns_text = nullptr;
    QPushButton *run_button = nullptr;

private:
    SequenceAction ask_sequence(const SequenceBreak &at);
};

// Opens the cleaner over the parent; nothing when it cannot be made, after logging the failure
// and showing it in an "Ошибка" box.
TextCleanerWindow *show_text_cleaner(QWidget *parent = nullptr);

// The start screen's description, line by line.
QString text_cleaner_description();

} // namespace eklo::book::editor::wud_text
