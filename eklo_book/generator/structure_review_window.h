#pragma once
// "Structured Text — Structure Review": the reviewed frames of a page range in a table, the hand
// edits of the selected rows, and the save of the relation scheme; the status box below condenses
// the analysis messages. The logic lives in the window-free structure review.
#include "eklo_book/editor/wud_text/structure_analysis.h"
#include "eklo_book/editor/wud_text/structure_review.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPointer>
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

// "Structured Text — Text Before Saving": the page blocks to be written, editable with undo, and
// "Save text to book" handing the edited text to `on_save` (a failure is shown, the window stays).
class TextBeforeSavingWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    TextBeforeSavingWindow(QWidget *owner, const QString &language, const QString &note, const QString &text,
                           std::function<void(const QString &)> on_save);
    void save();

    QPlainTextEdit *text = nullptr;
    QPushButton *save_button = nullptr;

private:
    std::function<void(const QString &)> on_save_;
};

// Where the review's insert takes its text and how it writes it (the generator's side).
struct ReviewInsert {
    // The import language; ValueError when none is chosen.
    std::function<QString()> language;
    // The checked blocks of the prepared file for the range.
    std::function<QList<std::pair<int, QString>>()> blocks;
    // The generator's page-text writer in that language.
    std::function<editor::structure_review::PageTextWriter(const QString &language)> writer;
    bool show_text = true;
    // How the frames are linked into the texts; empty: the blocks are written as they are.
    std::function<editor::structure_review::LinkOptions()> link_options;
    // After a commit went through: the generator's follow-up (working text, import history, open
    // panels); its failures are its own.
    std::function<void(const QString &language)> committed;
};

class StructureReviewWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `profile` gives the type names and styles (the book's diagram profile, adjusted to the range);
    // `warnings` are the opening's messages.
    StructureReviewWindow(QWidget *owner, editor::structure_review::Review review, BookEditorSettings &settings,
                          std::optional<QJsonObject> profile = std::nullopt, const QStringList &warnings = {},
                          std::optional<ReviewInsert> insert = std::nullopt);

    const editor::structure_review::Review &review() const { return review_; }

    // What Analyze reads (page texts, printed pages, earlier records), asked for at each run;
    // without it Analyze pairs nothing but what the records hold.
    void set_analysis(std::function<editor::structure_review::AnalysisSources()> sources) {
        analysis_ = std::move(sources);
    }

    // The button actions, each guarded: a failure is shown under "Structured Text" and the window
    // stays open.
    void analyze();
    void apply_changes();
    void reset_manual_values();
    void save_relation_scheme();
    // "Preview text and links…" (or "Save text and links" when the text is not shown).
    void insert_text();
    // The commit of the (edited) text: texts and relations written together, then the plan.
    // False when it was refused (shown in an error box over `box_owner`).
    bool commit_text(const QString &text, QWidget *box_owner);

    QTableWidget *table = nullptr;
    StatusBox *status = nullptr;
    QLineEdit *task_entry = nullptr;
    QLineEdit *variation_entry = nullptr;
    QComboBox *profile_box = nullptr;
    QLineEdit *number_entry = nullptr;
    QCheckBox *number_in_order = nullptr;
    QPushButton *analyze_button = nullptr;
    QPushButton *apply_button = nullptr;
    QPushButton *reset_button = nullptr;
    QPushButton *save_scheme_button = nullptr;
    QPushButton *insert_button = nullptr;
    QPointer<TextBeforeSavingWindow> text_window;

private:
    void fill_rows();
    void fill_fields();
    QList<int> selected_rows() const;
    std::optional<QJsonObject> type_of(const QString &type_id, int page) const;
    template <class F>
    bool guarded(F &&action, QWidget *box_owner = nullptr);

    editor::structure_review::Review review_;
    editor::structure_review::AnalysisSources run_analysis();

    std::optional<ReviewInsert> insert_;
    std::function<editor::structure_review::AnalysisSources()> analysis_;
    QString language_;
    BookEditorSettings &settings_;
    std::optional<QJsonObject> profile_;
};

} // namespace eklo::book::generator
