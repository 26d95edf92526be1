// The generator window over the whole-book text source: the extraction under its progress window,
// the styled raw work file of the range, the source's own text in the text file editor and the
// re-extraction of the whole book.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/book_material_templates.h"
#include "eklo_book/editor/wud_text/pdf_reading_order.h"
#include "eklo_book/editor/wud_text/pdf_vector_headings.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/book_text_source_progress.h"
#include "eklo_book/generator/style_groups_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_integration.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>

namespace eklo::book::generator {

namespace wt = editor::wud_text;

namespace {

// The function-local static builds the logger on the first call, so it does not depend on the
// order in which static objects of different source files are initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.text_source"));
    return logger;
}

const QString PROGRESS_TITLE = QStringLiteral("Extract Text — Whole Book");

} // namespace

// Tells the template functions which rules apply: the book and settings are always filled in, the
// block only while a material override is active. With a block of, say, pages 12 to 18, style
// rules are looked up for that block's layout first. Without the preserve checkbox, the owner
// keeps its own default for that option.
editor::book_material_structure::MaterialOwner WUDBookGeneratorWindow::material_template_owner() const {
    editor::book_material_structure::MaterialOwner owner;
    owner.viewer = {field_book_id(), viewer_.settings_manager, {}, {}};
    if (_material_override)
        owner.block = editor::book_material_structure::MaterialOwner::Block{
            _material_override->layout, _material_override->first, _material_override->last};
    if (pdf_preserve_var) owner.preserve = pdf_preserve_var->isChecked();
    return owner;
}

// Derivation is passed on from file to file: a path is remembered when its source is empty, is the
// book source itself, or is already remembered. For example, once the raw work file R is in the
// set, a styled file S made from R joins it, and so does a file made from S. A file made from an
// unrelated text is not added.
void WUDBookGeneratorWindow::track_derivative(const QString &path, const QString &source) {
    // canonicalFilePath() returns an empty string for a file that does not exist, so such a path
    // falls back to its absolute form. For existing files the canonical form makes two spellings
    // of one path, for example through a symbolic link, compare equal.
    const auto absolute = [](const QString &file) {
        const QFileInfo info(file);
        return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    };
    // The source is looked up both normalised and as given, because _styled_book_text inserts its
    // path without normalising it.
    if (source.isEmpty() || book_text_source().is_source(source) || _source_derivatives.contains(absolute(source)) ||
        _source_derivatives.contains(source))
        _source_derivatives.insert(absolute(path));
}

// Collects the selected tab's file, range and rules into a review and shows it without blocking.
// The work continues in the callback once the user applies the styles. The returned window lets
// the clean queue mark the dialog as part of its workflow.
toolkit::TopWindow *WUDBookGeneratorWindow::style_groups_dialog() {
    const bool structured = structured_tab_selected();
    const auto [first, last] = structured ? _main_text_range() : _extra_text_range();
    wt::StyleGroupsInput input;
    input.path = structured ? main_text_file_var : extra_text_file_var;
    input.first = first;
    input.last = last;
    // Taken once and copied into the callback, so the applied rules are saved for the block that
    // was active when the dialog opened, even if the override changes while it is open.
    const editor::book_material_structure::MaterialOwner owner = material_template_owner();
    input.rules = editor::book_material_structure::style_rules(owner);
    input.clear_words = pdf_clear_words_var && pdf_clear_words_var->isChecked();
    auto review = std::make_unique<wt::StyleGroupsReview>(input, book_text_source(), _source_reader());
    QString title = QStringLiteral("PDF — Style Groups");
    if (_material_override)
        title += QStringLiteral(" — %1, pages %2–%3")
                     .arg(editor::book_material_structure::LAYOUT_NAMES().value(_material_override->layout))
                     .arg(_material_override->first)
                     .arg(_material_override->last);
    // Keeps the path the review was built from, since the file field may hold another one by the
    // time the styles are applied.
    const QString source = input.path;
    auto *dialog = new StyleGroupsDialog(
        this, title, std::move(review),
        [this, owner, structured, source](const wt::StyleGroupsReview::Applied &applied) {
            // The new file is registered and the file field updated before the editor opens, so
            // the editor's derivative check and the cleaning that follows it already find the new
            // file.
            track_derivative(applied.path, source);
            editor::book_material_structure::save_style_rules(owner, applied.rules);
            (structured ? main_text_file_var : extra_text_file_var) = applied.path;
            _open_text_file_editor(applied.path, QStringLiteral("PDF — Paragraph Styles"), structured,
                                   [this, structured] {
                                       if (structured) _clean_main_text_file();
                                       else _clean_extra_text_file();
                                   });
        });
    dialog->show();
    return dialog;
}

// The first tab is the regular text and later tabs count as structured. Before the notebook exists
// the answer is false, so callers work on the regular fields.
bool WUDBookGeneratorWindow::structured_tab_selected() const { return text_modes && text_modes->currentIndex() > 0; }

// Builds a new handle from the book field on each call, so a changed book is picked up by the next
// call, while a handle taken earlier stays with its own book.
wt::BookTextSource WUDBookGeneratorWindow::book_text_source() const {
    return wt::BookTextSource(wt::book_text_sources_root(), field_book_id());
}

// Without a book id above zero there is nothing to look up and the store is not asked. Errors from
// loading are passed on, and _source_reader turns them into a warning.
std::optional<QJsonObject> WUDBookGeneratorWindow::book_diagram_profile() const {
    editor::diagram_profile_store::ProfileViewer profiles;
    profiles.book_id = field_book_id();
    profiles.settings_manager = viewer_.settings_manager;
    profiles.document_pages = viewer_.page_count;
    if (profiles.book_id <= 0) return std::nullopt;
    return editor::diagram_profile_store::load(profiles);
}

// Gathers all the extraction needs into one object. The PDF path, password and options are copied
// now, while the frame and refine callbacks go back to this window, so the reader must not outlive
// it. A failing profile costs only the feature that depends on it, not the whole extraction.
wt::SourceReader WUDBookGeneratorWindow::_source_reader() const {
    wt::SourceReader reader;
    reader.pdf_path = _current_pdf_path();
    reader.password = viewer_.pdf_password ? viewer_.pdf_password() : QString();
    reader.frames = [this](int first, int last) { return _diagram_exclusion_boxes_for_range(first, last); };
    reader.refine = [this](const wt::ExtractionPage &page, const QList<QRectF> &boxes) {
        return _refine_diagram_exclusion_boxes(page, boxes);
    };
    // Pages whose material template pairs tasks with answers are read as problem grids.
    std::optional<QJsonObject> profile;
    // If loading fails, the optional stays empty and the layout callback below answers with an
    // empty mode for every page.
    try {
        profile = editor::book_material_structure::load_profile({field_book_id(), viewer_.settings_manager, {}, {}});
    } catch (const std::exception &error) {
        log().warning(QStringLiteral("[BOOK_TEXT_SOURCE] Material structure unavailable: %1")
                          .arg(QString::fromUtf8(error.what())));
    }
    // Follows two lookups in the copied profile: page 12 gives pages["12"].layout, and that name
    // gives templates[name].relations. The value "task_answers" selects "problem_grid". A missing
    // page, layout or template yields empty JSON values on the way, and so an empty mode, without
    // a separate check.
    reader.layout_mode = [profile](int page) {
        if (!profile) return QString();
        const QString layout =
            profile->value("pages").toObject().value(QString::number(page)).toObject().value("layout").toString();
        const QString relations =
            profile->value("templates").toObject().value(layout).toObject().value("relations").toString();
        return relations == QLatin1String("task_answers") ? QStringLiteral("problem_grid") : QString();
    };
    try {
        reader.extraction.profile = book_diagram_profile();
    } catch (const std::exception &error) {
        // Without the stored profile the text is read with the default diagram patterns.
        log().warning(
            QStringLiteral("[BOOK_TEXT_SOURCE] Diagram profile unavailable: %1").arg(QString::fromUtf8(error.what())));
    }
    reader.extraction.uncaptioned_diagrams = extra_text_uncaptioned();
    reader.extraction.vector_headings = wt::recover_vector_headings;
    reader.extraction.mixed_columns = wt::order_mixed_columns;
    if (pdf_title_limit_var) reader.extraction.title_limit = pdf_title_limit_var->value();
    if (page_number_formats_var) reader.page_number_formats = page_number_formats_var->currentText();
    // Copied so that the callback keeps asking for this book even if the book field changes during
    // the extraction.
    const qint64 book = field_book_id();
    reader.saved_texts = [book](int first, int last) {
        try {
            return on_books_connection([&](BooksConnection &books) {
                return wt::saved_texts(books.connection, books.config, book, first, last);
            });
        } catch (const std::exception &error) {
            // A shelf that cannot be read leaves the extracted texts in the working text.
            log().warning(QStringLiteral("[BOOK_TEXT_SOURCE] Saved page texts unavailable: %1")
                              .arg(QString::fromUtf8(error.what())));
            // The type is spelled out because the lambda's return type is deduced, and both return
            // statements must give the same one.
            return QMap<int, QString>();
        }
    };
    return reader;
}

// Returns the path of the book's working text, extracting the book first if needed. A source that
// is ready for this PDF is opened directly, with no progress window and without taking the running
// flag. With refresh set, that shortcut is skipped and the whole book is read again.
QString WUDBookGeneratorWindow::ensure_with_progress(bool refresh) {
    wt::BookTextSource source = book_text_source();
    const wt::SourceReader reader = _source_reader();
    if (!refresh && source.ready(reader.pdf_path)) {
        const wt::ExtractionResult opened = source.extract(reader);
        if (!opened.warning.isEmpty()) toolkit::dialogs().show_warning(this, PROGRESS_TITLE, opened.warning);
        return opened.working_path;
    }
    // Thrown before the flag is set and before Finish exists, so a refused second call cannot
    // clear the flag of the extraction that is still running.
    if (_source_extracting) throw core::RuntimeError(QStringLiteral("Whole-book extraction is already running."));
    _source_extracting = true;
    auto *progress = new BookTextSourceProgress(isVisible() ? static_cast<QWidget *>(this) : viewer_.window);
    source_progress = progress;
    progress->running = true;
    progress->show();
    // Clears the flag and deletes the progress window on return as well as when extract throws.
    // Without it, one failed extraction would block all later ones with the "already running"
    // error.
    struct Finish {
        WUDBookGeneratorWindow &window;
        BookTextSourceProgress *progress;
        ~Finish() {
            window._source_extracting = false;
            delete progress;
        }
    } finish{*this, progress};
    const wt::ExtractionResult result = source.extract(
        reader, refresh, [progress](int done, int total) { return progress->report(done, total); });
    // Finish has not run yet at this point, so the flag stays set until the warning call has
    // returned.
    if (!result.warning.isEmpty()) toolkit::dialogs().show_warning(this, PROGRESS_TITLE, result.warning);
    return result.working_path;
}

// Shares the running flag with ensure_with_progress, so a partial re-extraction and a whole-book
// one cannot overlap. Progress goes to the caller's callback, and no progress window is opened
// here.
wt::ReextractionResult WUDBookGeneratorWindow::reextract_source_pages(const QList<int> &pages,
                                                                      const wt::SourceProgress &progress) {
    if (_source_extracting) throw core::RuntimeError(QStringLiteral("Whole-book extraction is already running."));
    _source_extracting = true;
    struct Finish {
        WUDBookGeneratorWindow &window;
        ~Finish() { window._source_extracting = false; }
    } finish{*this};
    wt::BookTextSource source = book_text_source();
    return source.reextract_pages(_source_reader(), pages, progress);
}

// Turns the whole-book source into a styled work file for the selected range: ensure the source,
// cut out the pages, apply the rules, then point the tab's file field at the result. Refresh
// re-reads the whole book, not just the range. The second value returned is the number of style
// groups left unknown.
std::pair<QString, int> WUDBookGeneratorWindow::_styled_book_text(bool structured, bool refresh) {
    const QString working = ensure_with_progress(refresh);
    const auto [first, last] = structured ? _main_text_range() : _extra_text_range();
    const wt::BookTextSource source = book_text_source();
    const QString text = source.select_text(working, wt::read_utf8(working), first, last);
    const qint64 book = field_book_id();
    // The rules of the material block's layout when it has its own, else the book's.
    const QList<editor::pdf_text_structure::PdfStyleRule> rules = wt::style_rules_from_json(
        editor::book_material_structure::style_rules(material_template_owner()));
    const bool clear_words = pdf_clear_words_var && pdf_clear_words_var->isChecked();
    // The text and the records must cover the same first and last page, since the styles are
    // worked out from both together. The tab, book and range all go into the work file's path.
    const wt::StyledText styled = wt::styled_text(
        text, source.records(first, last), rules, clear_words,
        wt::text_work_file_path(text_work_folder(), structured, book, first, last, QStringLiteral("raw")));
    // Inserted directly, without track_derivative, because this file is known to come from the
    // book source.
    _source_derivatives.insert(styled.path);
    (structured ? main_text_file_var : extra_text_file_var) = styled.path;
    if (text_file_label) text_file_label->setText(styled.path);
    return {styled.path, styled.unknown_groups};
}

// The tab and the book are fixed when the editor opens: switching tabs later does not redirect a
// save to the other file field, and working text updates still go to the book the editor was
// opened for.
toolkit::TopWindow *WUDBookGeneratorWindow::_open_text_file_editor(const QString &path, const QString &title,
                                                                   bool structured, std::function<void()> next_clean) {
    wt::TextFileEditorOptions editor;
    editor.path = path;
    editor.title = title;
    editor.next_clean = std::move(next_clean);
    editor.set_file_field = [this, structured](const QString &saved) {
        (structured ? main_text_file_var : extra_text_file_var) = saved;
    };
    // Asks the live set, so files registered after the editor opened are recognised too.
    editor.is_derivative = [this](const QString &saved) { return _source_derivatives.contains(saved); };
    const qint64 book = field_book_id();
    editor.update_working = [book](const QList<std::pair<int, QString>> &entries) {
        wt::BookTextSource(wt::book_text_sources_root(), book).update_working(entries);
    };
    // A pointer to the window's own flag, not a copy, so the editor sees the workflow start and
    // stop while it is open.
    editor.workflow_busy = &_material_workflow_busy;
    auto *opened = new wt::TextFileEditor(editor, isVisible() ? static_cast<QWidget *>(this) : viewer_.window);
    _offer_ocr_rules(opened->text);
    opened->show();
    return opened;
}

// The callbacks read the settings, book and language when they are called, not when the menu is
// attached. They hold the window through a QPointer, which becomes null once the window is
// destroyed; the callbacks then use empty values instead of a dangling pointer.
void WUDBookGeneratorWindow::_offer_ocr_rules(QPlainTextEdit *text) {
    const QPointer<WUDBookGeneratorWindow> self(this);
    OcrRuleTarget rules;
    rules.dictionary_path = [self] {
        const BookEditorSettings *settings = self ? self->viewer_.settings_manager : nullptr;
        return ocr_dictionary::dictionary_path(settings ? settings->config_file() : QString());
    };
    rules.book_id = [self] {
        const qint64 book = self ? self->field_book_id() : 0;
        // A book id of 12 becomes "12", while zero or less becomes an empty string.
        return book > 0 ? QString::number(book) : QString();
    };
    rules.language = [self] {
        return regular_language(self && self->extra_text_language_var ? self->extra_text_language_var->currentText()
                                                                      : QString());
    };
    selection_menu(text, std::move(rules));
}

// The tab is captured with the editor, so the cleaning started from it matches the text it shows
// even if another tab has been selected since.
void WUDBookGeneratorWindow::_extract_cached_book_text(bool structured, bool refresh) {
    const auto [path, unknown] = _styled_book_text(structured, refresh);
    (void)unknown; // the style-groups review opens here once it exists
    _open_text_file_editor(path, QStringLiteral("Текст из сохранённого источника"), structured, [this, structured] {
        if (structured) _clean_main_text_file();
        else _clean_extra_text_file();
    });
}

// Opens the working text of the whole book itself, not a styled copy of a range, and passes no
// cleaning step to follow.
void WUDBookGeneratorWindow::_open_book_text_source() {
    const QString working = ensure_with_progress(false);
    _open_text_file_editor(working, QStringLiteral("Источник текста всей книги"), structured_tab_selected());
}

// Nothing is touched until the user agrees. After that the refresh flag forces a new extraction
// even though the source may be ready, and the styled range of the selected tab opens in the
// editor.
void WUDBookGeneratorWindow::_refresh_book_text_source() {
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Extract Text — вся книга"),
            QStringLiteral("Повторно распознать всю книгу? Текущий источник будет сохранён в резервной копии.")))
        return;
    _extract_cached_book_text(structured_tab_selected(), true);
}

} // namespace eklo::book::generator
