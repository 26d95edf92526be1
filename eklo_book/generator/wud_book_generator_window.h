#pragma once
// "Generate WUD Book": the book editor's workbench that turns one book's PDF into bookshelf
// content. It holds the per-book options of the generation steps (stored in the editor settings
// as they change), offers tabs whose buttons run the steps, and runs every step through
// _run_action, which shows a failure and keeps the window usable.
#include "eklo_core/toolkit/top_window.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QLabel;
class QVBoxLayout;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::generator {

class WUDBookGeneratorWindow;

// What the generator needs of the book editor main window. The main window fills the operations
// it offers; an empty operation is a step that is not wired yet.
struct GeneratorViewer {
    QWidget *window = nullptr;
    std::optional<qint64> book_id;
    BookEditorSettings *settings_manager = nullptr;
    QString pdf_path;
    int current_page_index = 0;
    QString primary_language = QStringLiteral("ru");
    // Viewer operations by button label ("Open / Edit Contents", "Automatic Markup", ...).
    std::map<QString, std::function<void()>> operations;
    // The generator window last made for this viewer and the book id it was made for.
    QPointer<WUDBookGeneratorWindow> wud_book_generator;
    qint64 wud_book_generator_book_id = 0;
};

class WUDBookGeneratorWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit WUDBookGeneratorWindow(GeneratorViewer &viewer);
    ~WUDBookGeneratorWindow() override;

    GeneratorViewer &viewer() const { return viewer_; }
    qint64 viewer_book_id() const;
    // "PDF path is empty." when the field is blank.
    QString _current_pdf_path() const;
    // Runs the command; a failure is logged and shown in a box "Generate WUD Book".
    void _run_action(const QString &label, const std::function<void()> &command);

    // The book id of the field, else the viewer's; 0 when neither is a whole number above 0.
    qint64 field_book_id() const;
    // Page number -> the reviewed diagram boxes of the book's pages first..last (one query).
    QMap<int, QList<QRectF>> _diagram_exclusion_boxes_for_range(int start_page, int end_page) const;

    bool _load_bool_setting(const QString &key, bool fallback) const;
    QString _load_string_setting(const QString &key, const QString &fallback) const;
    int _load_int_setting(const QString &key, int fallback) const;

    QLineEdit *book_id_var = nullptr;
    QLineEdit *book_title_var = nullptr;
    QLineEdit *pdf_path_var = nullptr;
    QComboBox *book_language_var = nullptr;
    QComboBox *gemini_model_var = nullptr;
    QLineEdit *toc_pages_var = nullptr;
    QComboBox *toc_language_var = nullptr;
    std::map<QString, QCheckBox *> toc_switches; // settings key stem -> checkbox
    QSpinBox *extra_text_start_page_var = nullptr;
    QSpinBox *extra_text_end_page_var = nullptr;
    QComboBox *extra_text_language_var = nullptr;
    QLabel *text_file_label = nullptr;
    QString extra_text_file_var;
    QString main_text_file_var;
    QComboBox *page_number_formats_var = nullptr;
    QCheckBox *extra_text_blank_line_after_paragraph_var = nullptr;
    QCheckBox *extra_text_keep_terminal_breaks_var = nullptr;
    QCheckBox *extra_text_diagram_links_var = nullptr;
    QCheckBox *extra_text_captioned_box = nullptr; // ticked: extra_text_uncaptioned off
    QCheckBox *diagram_caption_outside_var = nullptr;
    QCheckBox *diagram_first_mention_var = nullptr;
    toolkit::Notebook *tabs = nullptr;
    toolkit::Notebook *text_modes = nullptr;
    QWidget *structured_panel = nullptr;

    // The older import rules of structured text, edited in "Прежние правила импорта" and stored
    // with every change.
    struct LegacyRules {
        bool repeat_task_condition = false;
        QString task_condition;
        QString odd_page_task_condition;
        QString even_page_task_condition;
        bool simple_task_answer = false;
        bool series_structure = false;
        int problems_start = 0, problems_end = 0, games_start = 0, games_end = 0;
        int problem_cycle = 4;
    };
    LegacyRules legacy;
    toolkit::TopWindow *open_legacy_rules();
    void save_legacy_rules();

    bool extra_text_uncaptioned() const;
    // Stores the page-number formats when they compile; false otherwise (nothing stored or shown).
    bool store_page_number_formats();

    static const QStringList TAB_LABELS;
    static const QStringList LANGUAGES;
    static const QStringList GEMINI_MODELS;

private:
    void build_header(QVBoxLayout *column);
    QWidget *build_toc_tab();
    QWidget *build_text_tab();
    QWidget *build_markup_tab();
    QWidget *build_diagrams_tab();
    QWidget *placeholder_tab(const QString &text);
    void _add_description(QVBoxLayout *column, const QString &text);
    void _add_action(QVBoxLayout *column, const QString &label, std::function<void()> command = {});
    std::function<void()> viewer_operation(const QString &label) const;
    void save_clean_options();
    void store(const QString &key, const QJsonValue &value);
    QString book_key(const QString &stem) const;

    GeneratorViewer &viewer_;
};

// The one generator window of the viewer's current book: raised when it still exists, else built
// (withdrawn when `show` is off) and remembered with the book id.
WUDBookGeneratorWindow *get_wud_book_generator(GeneratorViewer &viewer, bool show = true);

} // namespace eklo::book::generator
