#pragma once
// The OCR dictionary's windows: the rule dialog, the rules frame (the abbreviation window's OCR
// tab) and the review of one text's planned changes with its journal and undo.
#include "eklo_book/text/ocr_context.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_core/toolkit/top_window.h"

#include <QMap>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book {

// (field, value, label) in the order the choice lists show them.
struct RuleChoice {
    const char *field;
    const char *value;
    const char *label;
};
const QList<RuleChoice> &CHOICES();
QString choice_label(const QString &field, const QString &value);

inline const QString OCR_DICTIONARY_TITLE = QStringLiteral("Словарь OCR");

// Runs the operation; an error is shown in the box "Словарь OCR" over `parent` and gives false.
bool guarded(QWidget *parent, const std::function<void()> &operation);

class RuleDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    RuleDialog(QWidget *parent, const ocr_dictionary::Rule &rule, const QString &path = {});
    std::optional<ocr_dictionary::Rule> result() const { return result_; }
    ocr_dictionary::Rule rule; // the rule being edited
    QLineEdit *find_field = nullptr, *replacement_field = nullptr, *language_field = nullptr, *comment_field = nullptr;
    QComboBox *mode_choice = nullptr, *target_choice = nullptr, *action_choice = nullptr, *scope_choice = nullptr,
              *context_choice = nullptr;
    QCheckBox *enabled_box = nullptr, *case_box = nullptr, *whole_word_box = nullptr;
    QPushButton *replacement_keyboard = nullptr;
    QLineEdit *last_field = nullptr; // where placeholders go
    void insert_into(QLineEdit *field, const QString &text);
    void open_symbol_keyboard(bool into_replacement);
    // Saves under the guard: false when it stays open.
    bool save();
    void fill(const ocr_dictionary::Rule &from);
    void update_states();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString path_;
    std::optional<ocr_dictionary::Rule> result_;
};

// Shows a rule dialog and waits for it (modal by default); tests drive it in its place.
using RuleDialogRunner = std::function<std::optional<ocr_dictionary::Rule>(RuleDialog *)>;
RuleDialogRunner &rule_dialog_runner();

// A new rule for the book and language, or the stored entry with the same key; the result saved.
std::optional<ocr_dictionary::Rule> add_rule(QWidget *parent, const QString &path, const QString &book_id,
                                             const QString &language, const QString &find = {},
                                             const QString &replacement = {},
                                             const QString &action = QStringLiteral("ask"));

class ReviewDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ReviewDialog(QWidget *parent, const QString &path, const QString &book_id, const QString &language,
                 const QString &source, std::function<QString()> read, std::function<void(const QString &)> write = {},
                 int page = 1, const QString &journal_path = {});

    QList<ocr_dictionary::Hit> hits;
    QMap<int, ocr_dictionary::Hit> accepted;
    QSet<int> skipped;
    QString source, expected;
    std::optional<ocr_dictionary::Journal> journal;

    toolkit::TreeTable *places = nullptr;
    toolkit::TreeTable *journal_table = nullptr;
    QPlainTextEdit *context_text = nullptr;
    QComboBox *replacement_choice = nullptr;
    QLabel *status = nullptr;

    std::optional<int> selected_place() const;
    void replace_selected();
    void skip_selected();
    void add_rule_for_selected();
    void ignore_selected();
    void accept_all_of_rule();
    void accept_automatic();
    void undo_selected();
    void undo_all();
    void open_last_journal();

private:
    void scan_source();
    void refresh();
    void show_place();
    void commit(const QList<int> &indexes, const QMap<int, QString> &replacements = {});
    void undo_with(std::optional<int> index);
    void store_journal();

    QString path_, book_id_, language_, journal_path_;
    int page_;
    std::function<QString()> read_;
    std::function<void(const QString &)> write_;
};

class RulesFrame : public QWidget {
    Q_OBJECT
public:
    RulesFrame(QWidget *parent, const QString &path, const OcrContext &context);
    toolkit::TreeTable *table = nullptr;
    QList<ocr_dictionary::Rule> listed;
    void reload();
    void add();
    void edit();
    void toggle();
    void remove();
    void import_rules();
    void export_rules();
    ReviewDialog *review_current_text();
    ReviewDialog *check_whole_book();

private:
    std::optional<ocr_dictionary::Rule> selected() const;
    QString path_;
    OcrContext context_;
};

} // namespace eklo::book
