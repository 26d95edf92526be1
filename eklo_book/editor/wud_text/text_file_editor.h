#pragma once
// The generator's text file editor: one work file in a word-wrapping text area with Save and
// Close, and the next step of the chain ("Next: Clean" or "Next: Insert"). Saving a file derived
// from the book's working text hands its page blocks back to that text.
#include "eklo_core/toolkit/top_window.h"

#include <QString>

#include <functional>
#include <utility>

class QPlainTextEdit;
class QPushButton;

namespace eklo::book::editor::wud_text {

// A work file's text; OSError "Cannot read <path>", or ValueError "The file is not valid UTF-8:
// <path>".
QString read_utf8(const QString &path);

struct TextFileEditorOptions {
    QString path;
    QString title = QStringLiteral("Text Editor");
    std::function<void()> next_clean;
    std::function<void()> next_insert;
    // The default next-insert action when the title is "Clean Text" and none is given.
    std::function<void()> default_insert;
    // Called with the path after a save (the window's file field).
    std::function<void(const QString &)> set_file_field;
    // Whether the path derives from the working text, and the hand-back of its page blocks.
    std::function<bool(const QString &)> is_derivative;
    std::function<void(const QList<std::pair<int, QString>> &)> update_working;
    // The window's busy flag of the material workflow, set while a next step runs.
    bool *workflow_busy = nullptr;
};

class TextFileEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Reads the file as UTF-8; ValueError "The file is not valid UTF-8: <path>" otherwise.
    TextFileEditor(TextFileEditorOptions options, QWidget *owner);

    // Writes the text (trailing white space dropped, one line break) atomically.
    void save(bool show_message = true);
    // Saves, closes and runs the next action; the busy flag is put back also when it fails.
    void run_next(const std::function<void()> &action);
    // Asks before closing over unsaved edits; false when the user keeps the window.
    bool close_editor();

    QPlainTextEdit *text = nullptr;
    QPushButton *next_button = nullptr;

private:
    bool _material_text_workflow = true;
    TextFileEditorOptions options_;
};

} // namespace eklo::book::editor::wud_text
