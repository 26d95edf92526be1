#pragma once
// The three windows of "Generate Text Markups": the settings of a run (pages, diagram numbers and
// counts, type, answer merging and its separator), the pasted answer text, and the generated
// markup for editing, copying and saving.
#include "eklo_core/toolkit/top_window.h"

#include <QDialog>
#include <QSpinBox>
#include <QVariantMap>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace eklo::book {

// A spin box whose arrows stay within their range while a typed number is taken as typed.
class TypedSpinBox : public QSpinBox {
    Q_OBJECT
public:
    TypedSpinBox(int minimum, int maximum, int value);
    void stepBy(int steps) override;

private:
    int minimum_, maximum_;
};

// "Сгенерировать" or Return checks the fields and closes with `result` (the settings record);
// "Отмена" or Escape closes without one.
class GenerateTextMarkupsDialog : public QDialog {
    Q_OBJECT
    friend class GenerateTextMarkupsDialogTestPeer;

public:
    explicit GenerateTextMarkupsDialog(QWidget *parent);
    // Shows the dialog modally and gives its settings, or nothing when it was cancelled.
    static std::optional<QVariantMap> ask(QWidget *parent);

    // The preset names and patterns, in their order.
    static const QList<std::pair<QString, QString>> &SEPARATOR_PRESETS();

    std::optional<QVariantMap> result;
    TypedSpinBox *start_page_var = nullptr, *start_diagram_var = nullptr, *first_page_diagrams_var = nullptr,
                 *other_pages_diagrams_var = nullptr, *diagram_total_var = nullptr;
    QComboBox *markup_type_var = nullptr, *preset_var = nullptr;
    QCheckBox *merge_answers_var = nullptr;
    QLineEdit *separator_var = nullptr;

private:
    void _generate();
    void _update_state();

    void keyPressEvent(QKeyEvent *event) override;
};

// The pasted answers; "Слить" (Control+Return) keeps the trimmed text in `result_text`, an empty
// one is refused with a notice.
class AnswerMergeDialog : public QDialog {
    Q_OBJECT
    friend class AnswerMergeDialogTestPeer;

public:
    AnswerMergeDialog(QWidget *parent, int expected_count, const QString &pattern);
    // Shows the dialog modally; the trimmed text, or nothing when cancelled.
    static std::optional<QString> ask(QWidget *parent, int expected_count, const QString &pattern);

    std::optional<QString> result_text;
    QLabel *explanation = nullptr;
    QPlainTextEdit *text_var = nullptr;

private:
    void _merge();
};

// The generated markup, editable, beside its parent; "Copy All" and "Save to File" take the
// trimmed text. `on_closed` runs when the window is closed (the parent forgets it).
class TextMarkupEditorWindow : public toolkit::TopWindow {
    Q_OBJECT
    friend class TextMarkupEditorWindowTestPeer;

public:
    TextMarkupEditorWindow(QWidget *parent, const QString &markup_text, const QVariantMap &params,
                           std::function<void()> on_closed = {});

    // "Страницы: 1-3 | Стр. всего: 3 | ..." from the settings record.
    static QString summary_text(const QVariantMap &params);

    QLabel *summary_var = nullptr;
    QPlainTextEdit *text_var = nullptr;

private:
    void _copy_all();
    void _save_to_file();

    void place_beside_parent(QWidget *parent);
    std::function<void()> on_closed_;
};

} // namespace eklo::book
