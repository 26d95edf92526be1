#pragma once
// "Replace Text in Book": find, review and replace text in the page translations a book holds,
// with literal and template rules, the repair of Latin letters left for Cyrillic ones and the
// removal of blank lines after diagram paragraphs; every change is previewed as a difference and
// ticked before it is written, and the last stored replacement can be undone. The search and the
// write are saved_text_replacement.h.
#include "eklo_book/generator/saved_text_replacement.h"
#include "eklo_book/text/text_replace_rules.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;

namespace eklo::book {

class BookEditorSettings;
namespace generator {
class StyleReplacementPanel;
}

// An open page editor the dialog works on instead of the stored texts.
struct ReplaceEditorContext {
    QPointer<QWidget> parent; // the page edit dialog
    QPointer<QPlainTextEdit> editor;
    QString language;
    int page = 1;
};

// What the dialog uses of the window that opens it.
struct ReplaceTextContext {
    qint64 book_id = 0;
    std::function<int()> current_page = [] { return 1; }; // 1-based
    std::function<void(int page)> turn_to_page;           // empty: the opener cannot turn pages
    std::function<void()> refresh_text_window;            // empty: no book text window is open
    // Starts the rebuild of a generated book's PDF; the callback gets the error text, empty after
    // success. Empty: the opener offers no rebuild.
    std::function<void(std::function<void(const QString &error)> done)> rebuild_problem_book;
    generator::OpenBooks open_connection = [] { return _viewer_open_books_connection(); };
    QString history_folder; // the folder of the editor's settings file
    // The user's presets under "text_replace_presets"; without a store they live on the dialog.
    BookEditorSettings *settings = nullptr;
    // With an editor the scopes are "Current editor" and "Selected text" and nothing is stored.
    std::optional<ReplaceEditorContext> editor;
    // Without one, the editor the "Selected text" scope reads: the active editor of the book text
    // window's page edit dialog, nullptr (or empty) while no such dialog is open.
    std::function<QPlainTextEdit *()> active_editor;
};

class ReplaceTextInBookDialog : public toolkit::TopWindow {
    Q_OBJECT
    friend class ReplaceTextInBookDialogTestPeer;

public:
    ReplaceTextInBookDialog(QWidget *parent, ReplaceTextContext context);

    ReplaceTextContext context;
    QComboBox *language = nullptr;
    QComboBox *scope = nullptr;
    QLineEdit *from_page = nullptr, *to_page = nullptr;
    QTabWidget *tabs = nullptr;
    // "Text"
    QComboBox *search_mode = nullptr, *match_action = nullptr, *find_style = nullptr, *replacement_style = nullptr;
    QComboBox *find_word_style = nullptr;
    QCheckBox *whole_word = nullptr, *case_sensitive = nullptr;
    QComboBox *find_text = nullptr, *replace_text = nullptr; // editable, the presets offered
    QPushButton *add_button = nullptr, *save_find_preset = nullptr, *save_replace_preset = nullptr;
    QPushButton *find_keyboard = nullptr, *replace_keyboard = nullptr; // "Go Keyboard..."
    // "Text styles"
    QLineEdit *style_text = nullptr;
    QComboBox *style_paragraph = nullptr, *style_search_mode = nullptr, *style_kind = nullptr;
    QCheckBox *style_whole_word = nullptr, *style_case_sensitive = nullptr;
    QPushButton *style_keyboard = nullptr;
    QComboBox *word_style_from = nullptr, *word_style_to = nullptr;
    QComboBox *paragraph_style_from = nullptr, *paragraph_style_to = nullptr;
    // "Paragraph / diagram styles"
    generator::StyleReplacementPanel *style_panel = nullptr;
    // "Symbols and cleanup"
    QList<QCheckBox *> symbol_pairs;
    QCheckBox *smart_cleanup = nullptr;
    QComboBox *cleanup_style = nullptr;
    // Review, preview, status and actions
    QTreeWidget *replacement_results = nullptr;
    QPlainTextEdit *preview = nullptr;
    QLabel *status = nullptr;
    QPushButton *find_button = nullptr, *previous_button = nullptr, *next_button = nullptr, *preview_button = nullptr,
                *undo_button = nullptr, *apply_button = nullptr, *cancel_button = nullptr;
    QPushButton *check_all = nullptr, *uncheck_all = nullptr, *check_selected = nullptr, *uncheck_selected = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct CustomRule {
        text::TextRule rule;
        QCheckBox *tick = nullptr;
        QWidget *row = nullptr;
    };
    struct Match {
        int page = 0;
        QString language;
        int line = 0;
        int start = 0, end = 0; // positions in the preview
    };

    QWidget *text_tab();
    QWidget *text_styles_tab();
    QWidget *symbols_tab();
    // The Go symbol keyboard bound to one field: a symbol replaces the field's selection, else goes
    // in at its cursor; a disabled field takes neither the button nor the symbol.
    void open_symbol_keyboard(QLineEdit *field);
    void insert_symbol(QLineEdit *field, const QString &symbol);
    void fill_presets();
    void save_preset(QComboBox *field);
    // Every button's action: a failure is shown in the dialog's error box and changes nothing.
    void run(const std::function<void()> &action);

    QList<text::TextRule> selected_pairs() const;
    std::optional<QString> cleanup_in_force() const;
    bool has_work() const;
    QString search_signature() const;
    QString transform(const QString &text) const;
    bool has_match(const QString &text) const;
    // Matching texts (Find) or changed ones; records the languages and the source database.
    QList<generator::ReplacementRow> find_changes(bool matching_only);

    void find_matches();
    void navigate_match(int step);
    void preview_changes();
    void show_review(const QList<generator::ReplacementRow> &changes);
    void apply();
    void undo_last();
    void show_applied(const QString &message);
    void add_rule();
    void reset_review();
    void set_status(const QString &text);
    void sync_review_marks();
    void set_checked(bool on, bool selected_only);

    QList<CustomRule> custom_rules_;
    QVBoxLayout *rules_column_ = nullptr;
    QHash<qint64, QString> row_languages_;
    QString source_database_;
    text::ReplacementReview review_;
    QString review_database_, review_signature_;
    QList<Match> matches_;
    int match_index_ = -1;
    QString matches_signature_;
    bool editor_scope() const;
    // The editor text of the scope: the whole text, or from the start of the selection's first line
    // to the end of its last (a selection ending at a line's start leaves that line out).
    // The editor of the scope: the context's, else the page edit dialog's active one.
    QPlainTextEdit *scope_editor() const;
    struct EditorRange {
        QPointer<QPlainTextEdit> editor; // the one read, gone when it is closed
        int start = 0, end = 0;
        QString text;
    };
    EditorRange read_editor() const;
    std::optional<EditorRange> editor_read_;
    struct EditorUndo {
        QPointer<QPlainTextEdit> editor;
        int start = 0, end = 0;
        QString old_text, new_text;
    };
    std::optional<EditorUndo> editor_undo_;
    QList<std::pair<QString, QString>> presets_;
    QJsonObject session_presets_;
    // The selection (start, length; length 0: the cursor) each symbol field had when it lost the
    // focus, which a line edit otherwise drops.
    QHash<QLineEdit *, std::pair<int, int>> kept_selection_;
};

} // namespace eklo::book
