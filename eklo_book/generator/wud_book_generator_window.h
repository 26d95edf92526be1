#pragma once
// "Generate WUD Book": the book editor's workbench that turns one book's PDF into bookshelf
// content. It holds the per-book options of the generation steps (stored in the editor settings
// as they change), offers tabs whose buttons run the steps, and runs every step through
// _run_action, which shows a failure and keeps the window usable.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/translator/definition_sources.h"
#include "eklo_book/editor/wud_text/book_material_templates.h"
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/generator/page_geometry.h"
#include "eklo_book/generator/toc_json_import.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QDialog;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QLabel;
class QVBoxLayout;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::material_headings {
struct MaterialOwner;
}
namespace eklo::book::editor::material_clean_queue {
struct QueueOwner;
}

namespace eklo::book::generator {
class WUDBookGeneratorWindow;
}

namespace eklo::book::editor::wud_text {
void extract_text_from_pdf(generator::WUDBookGeneratorWindow &window, const QString &password);
void insert_extra_text_pages(generator::WUDBookGeneratorWindow &window, const QString &password);
void insert_main_text_pages(generator::WUDBookGeneratorWindow &window, const QString &password);
} // namespace eklo::book::editor::wud_text

namespace eklo::book::generator {

class MaterialStructurePanels;
class ContentsUpdateDialog;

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
    int page_count = 0; // pages of the open PDF, 0 when unknown
    // The text of a PDF page (0-based) as the page extractor gives it without diagram boxes, with
    // its encoding repaired; empty while the extractor is not wired.
    std::function<QString(const QString &pdf_path, int page_index)> extract_page_text;
    // Opens the source of a definition version (and one of its diagrams) in a new editor window.
    std::function<void(QWidget *parent, const QJsonObject &version, const std::optional<CataloguedDiagram> &diagram)>
        open_source;
    // Whether a path is the book's whole-book working text, and the hand-back of edited page blocks
    // into it; a book without one leaves them empty.
    std::function<bool(const QString &path)> is_working_source;
    std::function<void(const QList<std::pair<int, QString>> &pages)> update_working;
    // The password of the open PDF; none asked when empty.
    std::function<QString()> pdf_password;
    // The window's open Book Structure panels; made when the first one opens.
    std::shared_ptr<MaterialStructurePanels> material_structure_panels;
    // Shows the viewer's current page again in the book text window when that window is open.
    std::function<void()> refresh_text_window;
    // Opens the diagram style batch dialog over the parent for this viewer's book; empty while that
    // dialog is not part of the build.
    std::function<void(QWidget *parent, GeneratorViewer &viewer)> open_diagram_style_batch;
    // The replacement dialog's services of the main window: turning to a page and the rebuild of a
    // generated book (the callback gets the error text, empty after success).
    std::function<void(int page)> turn_to_page;
    std::function<void(std::function<void(const QString &error)>)> rebuild_problem_book;
    // The active editor of the book text window's page edit dialog; nullptr while none is open.
    std::function<QPlainTextEdit *()> active_editor;
    // The diagram detection's grid-line refinement, which trims the text masks over the boards;
    // the masks stay the stored boxes when empty.
    GridRefiner grid_refiner;
};

// The material block the window is configured for: a layout over a page range.
struct MaterialBlock {
    QString layout;
    int first = 0;
    int last = 0;
};

// The structured text profiles: stored value and chooser label.
struct TextProfile {
    QString value;
    QString label;
};

// The four-chapter series layout of the older import rules.
struct SeriesStructure {
    int problems_start = 0, problems_end = 0, games_start = 0, games_end = 0;
    int problem_cycle = 4;
    bool operator==(const SeriesStructure &) const = default;
};

class BookTextStylePanel;
class BookGlossaryPanel;
class StructureReviewWindow;
class SchemeDialog;
struct CleanMode;
class BookTextSourceProgress;
class ScriptProgressWindow;
class TocJsonPreviewDialog;

class WUDBookGeneratorWindow : public toolkit::TopWindow {
    Q_OBJECT
    // The panels, the contents update and the text steps built beside the window run its steps.
    friend class BookGlossaryPanel;
    friend class BookMaterialStructurePanel;
    friend ContentsUpdateDialog *open_contents_update(WUDBookGeneratorWindow &generator);
    friend void editor::wud_text::extract_text_from_pdf(WUDBookGeneratorWindow &, const QString &);
    friend void editor::wud_text::insert_extra_text_pages(WUDBookGeneratorWindow &, const QString &);
    friend void editor::wud_text::insert_main_text_pages(WUDBookGeneratorWindow &, const QString &);
    friend class WUDBookGeneratorWindowTestPeer;

public:
    explicit WUDBookGeneratorWindow(GeneratorViewer &viewer);
    ~WUDBookGeneratorWindow() override;

    GeneratorViewer &viewer() const { return viewer_; }
    qint64 viewer_book_id() const;

private:
    // "PDF path is empty." when the field is blank.
    QString _current_pdf_path() const;
    // Runs the command; a failure is logged and shown in a box "Generate WUD Book".
    void _run_action(const QString &label, const std::function<void()> &command);

public:
    // The book id of the field, else the viewer's; 0 when neither is a whole number above 0.
    qint64 field_book_id() const;

private:
    // The contents pages field normalised ("5-8,12"); ValueError with the field's message.
    QString _toc_pages_argument() const;
    // Page number -> the reviewed diagram boxes of the book's pages first..last (one query); empty,
    // logged, when the books database cannot be read.
    QMap<int, QList<QRectF>> _diagram_exclusion_boxes_for_range(int start_page, int end_page) const;
    // One page's boxes trimmed to its boards' grid lines for one extraction (board-only masks),
    // one per box in the same order; a box that cannot be trimmed stays as stored.
    QList<QRectF> _refine_diagram_exclusion_boxes(const editor::wud_text::ExtractionPage &page,
                                                  const QList<QRectF> &boxes, double render_scale = 2.0) const;

    bool _load_bool_setting(const QString &key, bool fallback) const;
    QString _load_string_setting(const QString &key, const QString &fallback) const;
    int _load_int_setting(const QString &key, int fallback) const;

    // SQL pieces for the active books database: "sqlite" or "postgresql", the table name
    // (schema-qualified on PostgreSQL) and the placeholder.
    static QString _wud_db_type(const std::optional<DatabaseConfig> &config);
    static QString _wud_table_name(const std::optional<DatabaseConfig> &config, const QString &name);
    static QString _wud_placeholder(const std::optional<DatabaseConfig> &config);

public:
    // Stores an option as it changes: nothing while the window is being configured from a material
    // template; into that layout's template while a material block is set; else the settings key.
    void save_generator_option(const QString &name, const QString &key, const QJsonValue &value);
    // Sets the window's options, range, mode and scheme from the template of `layout` and makes
    // (layout, first, last) the material block; stores nothing while doing so.
    void configure_generator(const QString &layout, int first, int last);
    // The window as the Clean Text queue of the book structure drives it.
    editor::material_clean_queue::QueueOwner clean_queue_owner();

private:
    // "Clean Text" of the regular and of the structured mode: the mode's file (asked for when the
    // field names none) cleaned into its "clean" work file of the range, which then opens in the
    // text file editor; failures reach the caller, and nothing is written before the cleaning ends.
    void _clean_extra_text_file();
    void _clean_main_text_file();
    // "Replace Text in Book" of the structured text panel: the replacement dialog on the book of the
    // book id field, over the main window; "Enter a valid Book ID." when the field holds none.
    void _repair_saved_text_symbols_dialog();

public:
    // The range's pages of the book's working text; any other text unchanged.
    QString select_book_text(const QString &path, const QString &text, int first, int last) const;
    // The "tmp" work folder of the book tools.
    static QString text_work_folder();

private:
    // Page range and text profiles of the text steps.
    int _current_viewer_page_number() const;
    // (first, last): 0 reads as 1 and as the start; swapped when reversed; "Page numbers must be
    // positive." for a negative one.
    std::pair<int, int> _extra_text_range() const;
    std::pair<int, int> _main_text_range() const { return _extra_text_range(); }
    void _set_main_text_current_page();
    // The contents section around the viewer's page.
    void _set_main_text_section_range();
    // "Заполнить из Contents": chapter 3 holds tasks and answers, chapter 4 games.
    bool _fill_series_main_text_ranges(bool show_message = true);
    std::optional<SeriesStructure> _series_main_text_structure() const;
    QString _main_text_layout_mode(int page) const;

public:
    static const QList<TextProfile> &TEXT_PROFILES();
    QString default_main_text_profile() const;
    // "Structured Text — Choose profile"; exec()'d by _choose_main_text_profile.
    QDialog *profile_dialog();

private:
    void _choose_main_text_profile();

public:
    // Applies a chosen profile (the heading preset first for the H2 and H1 profiles); false after
    // showing why it could not be applied.
    bool apply_main_text_profile(const QString &value);

    QLineEdit *book_id_var = nullptr;
    QLineEdit *book_title_var = nullptr;
    QLineEdit *pdf_path_var = nullptr;
    QComboBox *book_language_var = nullptr;
    QComboBox *gemini_model_var = nullptr;
    QLineEdit *toc_pages_var = nullptr;
    QComboBox *toc_language_var = nullptr;
    QCheckBox *toc_convert_page_numbers_var = nullptr;
    QCheckBox *toc_multiline_var = nullptr;
    QCheckBox *toc_diagram_captions_var = nullptr;
    QCheckBox *toc_illustrated_var = nullptr;
    QCheckBox *toc_section_contents_var = nullptr;
    std::map<QString, QCheckBox *> toc_switches; // settings key stem -> checkbox
    QSpinBox *extra_text_start_page_var = nullptr;
    QSpinBox *extra_text_end_page_var = nullptr;
    QComboBox *extra_text_language_var = nullptr;
    QSpinBox *&main_text_start_page_var = extra_text_start_page_var;
    QSpinBox *&main_text_end_page_var = extra_text_end_page_var;
    QComboBox *&main_text_language_var = extra_text_language_var;
    QLabel *text_file_label = nullptr;
    QString extra_text_file_var;
    QString main_text_file_var;
    QComboBox *page_number_formats_var = nullptr;
    QCheckBox *extra_text_blank_line_after_paragraph_var = nullptr;
    QCheckBox *&main_text_blank_line_after_paragraph_var = extra_text_blank_line_after_paragraph_var;
    QCheckBox *extra_text_keep_terminal_breaks_var = nullptr;
    QCheckBox *extra_text_diagram_links_var = nullptr;
    QCheckBox *extra_text_captioned_box = nullptr; // ticked: extra_text_uncaptioned_var off
    bool extra_text_uncaptioned_var = false;       // follows the box
    QCheckBox *diagram_caption_outside_var = nullptr;
    QCheckBox *diagram_first_mention_var = nullptr;
    toolkit::Notebook *tabs = nullptr;
    toolkit::Notebook *text_modes = nullptr;
    QWidget *structured_panel = nullptr;
    BookTextStylePanel *style_panel = nullptr;
    BookGlossaryPanel *glossary_panel = nullptr;

    // Structured text profile (stored on Apply) and its label in the panel.
    QString main_text_profile_var;
    QLabel *text_profile_label = nullptr;

    // The older import rules of structured text, edited in "Прежние правила импорта" and stored
    // with every change.
    bool main_text_repeat_task_condition_var = false;
    QString main_text_task_condition_var;
    QString main_text_odd_page_task_condition_var;
    QString main_text_even_page_task_condition_var;
    bool main_text_simple_task_answer_var = false;
    bool main_text_series_structure_var = false;
    int main_text_problems_start_var = 0, main_text_problems_end_var = 0;
    int main_text_games_start_var = 0, main_text_games_end_var = 0;
    int main_text_problem_cycle_var = 4;
    toolkit::TopWindow *open_legacy_rules();
    void save_legacy_rules();
    // Signals the legacy rules window to show the fields again (after a fill from the contents).
    std::function<void()> legacy_rules_refresh;

    // Paragraph options of the regular text ("Структура абзацев").
    QCheckBox *pdf_auto_styles_var = nullptr;
    QCheckBox *pdf_clear_words_var = nullptr;
    QCheckBox *pdf_before_links_var = nullptr;
    QCheckBox *pdf_preserve_var = nullptr;
    QSpinBox *pdf_title_limit_var = nullptr;

    // Structured modes: the selected mode label (empty on the regular tab), the page-cycle scheme in
    // use, the layout-part options ("<prefix>_<option>_var" -> box) and the task-link options.
    QString structured_mode_var;
    std::optional<QJsonObject> structured_scheme;
    std::map<QString, QCheckBox *> position_option_vars;
    QCheckBox *descriptive_diagrams_var = nullptr;
    QCheckBox *numbered_answers_var = nullptr;
    QCheckBox *answers_by_heading_var = nullptr;
    QCheckBox *pdf_task_headings_var = nullptr;

private:
    std::optional<MaterialBlock> _material_override;
    bool _material_configuring = false;
    bool _syncing_extra_text_range = false;
    bool _syncing_main_text_range = false;
    bool _material_workflow_busy = false;
    QSet<QString> _source_derivatives;
    bool _source_extracting = false;

public:
    // The chosen pages of the whole-book source read from the PDF again (a backup of what they
    // replace kept); "Whole-book extraction is already running." while one runs for this window.
    editor::wud_text::ReextractionResult reextract_source_pages(const QList<int> &pages,
                                                                const editor::wud_text::SourceProgress &progress = {});
    // The whole-book text source of the field's book (under book_text_sources_root()).
    editor::wud_text::BookTextSource book_text_source() const;

private:
    // How the source reads pages through this window: the PDF and its password, the reviewed
    // frames, the layout mode, the diagram profile, the page-number formats and the saved texts.
    editor::wud_text::SourceReader _source_reader() const;

public:
    std::optional<QJsonObject> book_diagram_profile() const;
    // The working path; extracts (again, with refresh) under the progress window when the source is
    // not ready. "Whole-book extraction is already running." while one runs for this window.
    QString ensure_with_progress(bool refresh = false);

private:
    // The range of the working text styled by the saved rules, written as the raw work file of the
    // mode: its path and the number of PDF font groups without a rule.
    std::pair<QString, int> _styled_book_text(bool structured = false, bool refresh = false);
    // The "Extract Text from PDF" step of both modes.
    void _extract_cached_book_text(bool structured = false, bool refresh = false);
    // "Источник текста всей книги…" and "Повторно извлечь всю книгу…".
    void _open_book_text_source();
    void _refresh_book_text_source();
    // The text file editor on a work file, bound to the mode's file field.
    toolkit::TopWindow *_open_text_file_editor(const QString &path, const QString &title, bool structured,
                                               std::function<void()> next_clean = {});
    // The OCR dictionary's right-click menu on a text file editor's text: a selection becomes a
    // rule of the book's dictionary in the regular text's language.
    void _offer_ocr_rules(QPlainTextEdit *text);

public:
    bool structured_tab_selected() const;
    // Records `path` as a file derived from the working text: made without a named source, from
    // the working text itself, or from a file that is already a derivative.
    void track_derivative(const QString &path, const QString &source = QString());
    // "PDF — Style Groups" over the current path's file and page range.
    toolkit::TopWindow *style_groups_dialog();
    // The window's book, material block and preserve option for the material template steps.
    editor::book_material_structure::MaterialOwner material_template_owner() const;
    // The progress window while an extraction runs.
    QPointer<BookTextSourceProgress> source_progress;

private:
    // The structured modes' review of the range. Page texts for the analyses: the prepared file's
    // blocks of the range, then the book's working text, then the PDF page's plain text (pages
    // beyond the PDF's end left out); ValueError "Не удалось открыть PDF: нужен пароль." for a
    // protected PDF without its password.
    QMap<int, QString> _structured_page_texts(int first, int last) const;
    // The prepared file's blocks to write, checked against the range before anything is written,
    // each prepared by its page's material template.
    QList<std::pair<int, QString>> _structured_source_entries(const QString &path, int first, int last) const;

public:
    // "Просмотр структуры / вставка текста…" (and "Insert Text into Book Pages" in a structured
    // mode): the range's frames mapped in the selected mode, hand work of a saved plan restored.
    StructureReviewWindow *structure_preview();
    // "Схема страниц…": the scheme dialog on a copy of `scheme` (else the scheme in use); without
    // `on_save` the save remembers the scheme for the range of the main text and uses it.
    SchemeDialog *scheme_dialog(const std::optional<QJsonObject> &scheme = std::nullopt,
                                std::function<void(const QJsonObject &)> on_save = {});
    // "Profile: base D1, variations D2": the book's diagram profile given the positions preset.
    void save_positions_profile();
    // Contents import of the "1. TOC" tab. The contents language: the TOC language field, else the
    // book language, else "ru".
    QString toc_contents_language() const;

private:
    // The work file of the current settings in the "tmp" work folder; "PDF path is empty." or the
    // pages field's message when they are not valid.
    QString _default_toc_json_path() const;
    // The previews: the local contents tool or the Gemini contents program (refused with a warning
    // without "GEMINI_API_KEY"), run in the background into the work file.
    ScriptProgressWindow *_run_local_toc_preview();
    ScriptProgressWindow *_run_gemini_toc_preview();
    // The background runner: the command's progress window, the program started from the
    // application root; the PDF password reaches the child only in its environment.
    ScriptProgressWindow *_run_script_in_background(const QString &title, const QStringList &arguments,
                                                    const QString &output_path);
    // "Import TOC JSON into Book" and, with `write_toc_pages`, "Import TOC JSON + Write TOC Text Pages".
    void _import_toc_json_into_book(bool write_toc_pages = false);
    QList<toc_json::TocJsonEntry> _load_toc_json_candidates(const QString &path) const;
    // The review dialog; true after "Import", with `entries` replaced by the reviewed ones.
    bool _preview_toc_json_candidates(const QString &path, QList<toc_json::TocJsonEntry> &entries);

public:
    // The review dialog, made for _preview_toc_json_candidates (which runs it modally).
    TocJsonPreviewDialog *toc_json_preview_dialog(const QString &path, const QList<toc_json::TocJsonEntry> &entries);

private:
    // (created, skipped) in the field's book.
    toc_json::InsertCounts _insert_toc_json_candidates(const QList<toc_json::TocJsonEntry> &entries);
    bool _toc_json_content_exists(Connection &connection, const std::optional<DatabaseConfig> &config,
                                  const toc_json::TocJsonEntry &entry) const;
    void _save_toc_json_translation(Connection &connection, const std::optional<DatabaseConfig> &config,
                                    qint64 content_id, const toc_json::TocJsonEntry &entry) const;
    // Contents text pages in the viewer's book; the book text window shown again afterwards.
    toc_json::TextPagesResult _write_toc_json_text_pages(const QList<toc_json::TocJsonEntry> &entries);
    static QString _format_toc_text_page(const QList<toc_json::TocJsonEntry> &entries, bool include_title = false);
    // "Detail Contents from Modified Text (H2/H3)".
    void _detail_toc_from_modified_text();
    QList<toc_json::TocJsonEntry> _modified_text_toc_candidates(const QString &language) const;

public:
    // The folder whose "tools" holds the helper programs and in which they run; empty: the nearest
    // folder above the application's that has them.
    static QString &application_root();
    static QString resolved_application_root();
    // The window's open preview runs.
    QList<QPointer<ScriptProgressWindow>> toc_runs;

    bool extra_text_uncaptioned() const;
    // Stores the page-number formats when they compile; false otherwise (nothing stored or shown).
    bool store_page_number_formats();

    static const QStringList TAB_LABELS;
    static const QStringList LANGUAGES;
    static const QStringList GEMINI_MODELS;
    static const QStringList STRUCTURED_TAB_LABELS;

private:
    void build_header(QVBoxLayout *column);
    QWidget *build_toc_tab();
    QWidget *build_text_tab();
    QWidget *build_markup_tab();
    QWidget *build_diagrams_tab();
    QWidget *placeholder_tab(const QString &text);
    void regular_options(QVBoxLayout *column);
    void structured_options();
    QWidget *structured_mode_tab(int index);
    QCheckBox *option_box(QVBoxLayout *column, const QString &label, const QString &name, const QString &key,
                          bool fallback);
    void sync_text_range();
    void show_main_text_profile();
    void use_previous_scheme();
    void _add_description(QVBoxLayout *column, const QString &text);
    void _add_action(QVBoxLayout *column, const QString &label, std::function<void()> command = {});
    std::function<void()> viewer_operation(const QString &label) const;
    void save_clean_options();
    void clean_text_file(const CleanMode &mode);
    // The window as the material page preparation reads it: the book's material profile, the
    // configured block, the PDF and its boxes, the book's diagram profile.
    editor::material_headings::MaterialOwner material_owner() const;

    void store(const QString &key, const QJsonValue &value);
    QString book_key(const QString &stem) const;
    QString field_book_key(const QString &stem) const;

    GeneratorViewer &viewer_;
};

// The one generator window of the viewer's current book: raised when it still exists, else built
// (withdrawn when `show` is off) and remembered with the book id.
WUDBookGeneratorWindow *get_wud_book_generator(GeneratorViewer &viewer, bool show = true);

} // namespace eklo::book::generator
