#pragma once
// "Structured Text — Structure Review": the reviewed frames of a page range in a table, the hand
// edits of the selected rows, and the save of the relation scheme; the status box below condenses
// the analysis messages. The logic lives in the window-free structure review.
#include "eklo_book/editor/wud_text/structure_review.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::generator {

// A short message area: read-only, five lines high, word-wrapped, on the window's background.
class StatusBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StatusBox(QWidget *parent = nullptr);
    // The content replaced by the summary of the lines.
    void set(const QStringList &lines);
    static QString summary(const QStringList &lines);
};

class StructureReviewWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `profile` gives the type names and styles (the book's diagram profile, adjusted to the range);
    // `warnings` are the opening's messages.
    StructureReviewWindow(QWidget *owner, editor::structure_review::Review review, BookEditorSettings &settings,
                          std::optional<QJsonObject> profile = std::nullopt, const QStringList &warnings = {});

    const editor::structure_review::Review &review() const { return review_; }

    // The button actions, each guarded: a failure is shown under "Structured Text" and the window
    // stays open.
    void apply_changes();
    void reset_manual_values();
    void save_relation_scheme();

    QTableWidget *table = nullptr;
    StatusBox *status = nullptr;
    QLineEdit *task_entry = nullptr;
    QLineEdit *variation_entry = nullptr;
    QComboBox *profile_box = nullptr;
    QLineEdit *number_entry = nullptr;
    QCheckBox *number_in_order = nullptr;
    QPushButton *apply_button = nullptr;
    QPushButton *reset_button = nullptr;
    QPushButton *save_scheme_button = nullptr;
    bool _material_text_workflow = true;

private:
    void fill_rows();
    void fill_fields();
    QList<int> selected_rows() const;
    std::optional<QJsonObject> type_of(const QString &type_id, int page) const;
    template <class F>
    void guarded(F &&action);

    editor::structure_review::Review review_;
    BookEditorSettings &settings_;
    std::optional<QJsonObject> profile_;
};

} // namespace eklo::book::generator
