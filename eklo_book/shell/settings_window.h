#pragma once
// The modal settings window of the book editor over its settings store.
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace eklo::book {

class BookEditorSettingsWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // book_id: the main window's book ("Current book:" is disabled without one);
    // reapply_text_language: makes an open book text window apply its language rule again.
    BookEditorSettingsWindow(QWidget *master, BookEditorSettings *settings_manager,
                             std::optional<qint64> book_id = std::nullopt,
                             std::function<void()> reapply_text_language = {});

    // Modal over the main window; returns once the window is closed.
    void run();
    QComboBox *language_combo = nullptr;
    QLineEdit *directory_entry = nullptr;
    QComboBox *backend_combo = nullptr;
    QComboBox *viewer_mode_combo = nullptr;
    QCheckBox *full_sequence_check = nullptr;
    QCheckBox *reuse_window_check = nullptr;
    QLineEdit *min_width_entry = nullptr;
    QLineEdit *min_height_entry = nullptr;
    QLineEdit *zoom_step_entry = nullptr;
    QLineEdit *max_zoom_entry = nullptr;
    QLineEdit *min_zoom_entry = nullptr;
    QComboBox *default_language_combo = nullptr;
    QComboBox *book_language_combo = nullptr;

protected:
    // "Save": checks the numbers, writes every key and closes; false (window open) on an error.
    bool _save();
    // "Reset to Defaults" after the question: the defaults into the controls, nothing written.
    void _reset_defaults();

private:
    QJsonValue value(const char *key) const;
    BookEditorSettings *settings_;
    std::optional<qint64> book_id_;
    std::function<void()> reapply_text_language_;
};

// "Use default" and the labels of TEXT_LANGUAGES: the code of a label; nothing for "Use default".
std::optional<QString> language_code_of_label(const QString &label);
QString language_label_of_code(const QString &code, const QString &missing);

} // namespace eklo::book
