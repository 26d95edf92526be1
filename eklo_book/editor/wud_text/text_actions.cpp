/*
 * Connects the text operations of the generator window to the PDF reader, the cleaner and the
 * books database. install_text_actions hangs the callbacks on the viewer, and these look up the
 * generator window and the password when they run. An insert picks a cleaned file, splits it into
 * page and text pairs, gathers options and callbacks from the window's widgets, and writes the
 * pages through a books connection. Only after that write has returned are the page layouts
 * recorded and the structure panels refreshed. Widgets may be absent, and each such setting then
 * has its own fallback.
 */
#include "eklo_book/editor/wud_text/text_actions.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/pdf_reading_order.h"
#include "eklo_book/editor/wud_text/pdf_vector_headings.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/material_structure_panels.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::book::editor::wud_text {

namespace {

using generator::WUDBookGeneratorWindow;

// Looked up anew for each operation, since the window can be closed while the viewer stays open.
// The error makes a late call end with a message instead of using a null pointer.
generator::WUDBookGeneratorWindow &window_of(generator::GeneratorViewer &viewer) {
    if (!viewer.wud_book_generator) throw core::RuntimeError(QStringLiteral("The generator window is closed."));
    return *viewer.wud_book_generator;
}

// Index 0 is the plain text tab and any later one counts as structured. Without the tab widget the
// window is treated as plain.
bool structured_tab(const WUDBookGeneratorWindow &window) {
    return window.text_modes && window.text_modes->currentIndex() > 0;
}

std::optional<QJsonObject> book_profile(WUDBookGeneratorWindow &window) { return window.book_diagram_profile(); }

// An absent widget gives no value, which the import can tell apart from a limit of 0 chosen by the
// user.
std::optional<int> title_limit(const WUDBookGeneratorWindow &window) {
    if (!window.pdf_title_limit_var) return std::nullopt;
    return window.pdf_title_limit_var->value();
}

// Three states: checked, unchecked, and no value when the box does not exist. Returning false for
// a missing box would look like a choice of the user.
std::optional<bool> box_value(const QCheckBox *box) {
    if (!box) return std::nullopt;
    return box->isChecked();
}

} // namespace

// Shows the issues without blocking, so the import that calls it can go on. The window deletes
// itself on close, so the returned pointer must not be used after that.
toolkit::TopWindow *show_diagram_profile_issues(QWidget *owner, const QStringList &issues) {
    auto *window = new toolkit::TopWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Diagram profile — review links"));
    window->resize(850, 450);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    auto *line = new QLabel(QStringLiteral(
        "Text saved. These references need a label in Diagram profile → Label diagrams on current page."));
    line->setWordWrap(true);
    column->addWidget(line);
    auto *text = new QPlainTextEdit(issues.join(u'\n'));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The stretch of 1 gives the list the spare height, while the label keeps just what it needs.
    column->addWidget(text, 1);
    window->setCentralWidget(central);
    window->show();
    return window;
}

QString work_folder() { return WUDBookGeneratorWindow::text_work_folder(); }

// The window does the extraction itself; the selected tab decides whether the text is read as
// structured or plain.
void extract_text_from_pdf(WUDBookGeneratorWindow &window, const QString &) {
    window._extract_cached_book_text(structured_tab(window));
}

namespace {

// The file remembered in the window is used without asking as long as it still exists. If it is
// unset or was deleted, the user picks one, and the callers take an empty result as a cancel.
QString cleaned_file(WUDBookGeneratorWindow &window, const QString &field, const QString &title) {
    if (!field.isEmpty() && QFileInfo::exists(field)) return field;
    // The folder may not exist yet before a first extraction, and the dialog is to open in it.
    QDir().mkpath(work_folder());
    toolkit::FileRequest request;
    request.title = title;
    request.types = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    request.initial_dir = work_folder();
    return toolkit::dialogs().ask_open_file(&window, request);
}

// Diagram links are on unless a box exists and is unchecked. Diagrams without a caption are
// considered only together with links, so turning links off turns them off too.
ImportOptions link_options(const WUDBookGeneratorWindow &window) {
    const bool links = !window.extra_text_diagram_links_var || window.extra_text_diagram_links_var->isChecked();
    ImportOptions options;
    options.link_diagram_titles = links;
    options.extra_text_diagram_links = links;
    options.normalize_stone_references = true;
    options.uncaptioned_diagrams = links && window.extra_text_uncaptioned();
    return options;
}

// Hands over the language chosen in the window, or an empty string without the combo box, along
// with the viewer's primary language; text_import_language settles which one applies.
QString import_language(const WUDBookGeneratorWindow &window) {
    return text_import_language(window.extra_text_language_var ? window.extra_text_language_var->currentText()
                                                               : QString(),
                                window.viewer().primary_language);
}

// Gathers what the import needs from the window: values read now, and callbacks for what depends
// on a page. The show_issues callback holds the window by reference, so the result must not be
// kept longer than the window.
ImportWindow import_target(WUDBookGeneratorWindow &window, const QString &password) {
    ImportWindow target;
    target.show_issues = [&window](const QStringList &issues) { show_diagram_profile_issues(&window, issues); };
    target.book_id = window.field_book_id();
    target.style_profile = book_profile(window);
    target.caption_outside = box_value(window.diagram_caption_outside_var);
    // Unlike the three-state boxes around it, this one has a definite default: true when the box
    // is missing.
    target.first_mention = !window.diagram_first_mention_var || window.diagram_first_mention_var->isChecked();
    target.preserve = box_value(window.pdf_preserve_var);
    target.before_links = box_value(window.pdf_before_links_var);
    target.clear_words = box_value(window.pdf_clear_words_var);
    target.title_limit = title_limit(window);
    // Path and password are copied into the callback, so a change to the field during the import
    // does not switch it to another PDF.
    const QString pdf = window.pdf_path_var ? window.pdf_path_var->text().trimmed() : QString();
    target.open_page = [pdf, password](int page) { return open_caption_page(pdf, password, page); };
    // The whole-book source follows the saved texts, and a re-read page passes no earlier styles on.
    const BookTextSource source = window.book_text_source();
    target.take_fresh_page = [source](int page) { return source.take_fresh_page(page); };
    target.update_working = [source](const QList<std::pair<int, QString>> &pages) { source.update_working(pages); };
    // The pages' material templates: a page whose layout changed keeps none of its saved styles,
    // and every page takes its template's caption policy and styles over the page-specialised
    // diagram profile.
    namespace bms = book_material_structure;
    const bms::MaterialOwner templates = window.material_template_owner();
    // Reads target.style_profile, so that has to be set first. The profile is worked out once and
    // copied into the caption and style callbacks, which keeps both on the same one.
    const std::optional<QJsonObject> profile = bms::generator_diagram_profile(templates, target.style_profile);
    target.material_changed = [templates](int page, const QString &saved, const QString &language) {
        return bms::material_import_changed(templates, page, saved, language);
    };
    target.material_caption_policy = [templates, profile](const QString &text, int page) {
        return bms::apply_material_caption_policy(templates, text, page, profile);
    };
    target.material_styles = [templates, profile](const QString &text, int page, bool force) {
        return bms::apply_material_styles(templates, text, page, profile, force);
    };
    return target;
}

// After a committed import: the layouts the pages were imported with (a failure is only logged,
// the saved texts stay), then the open Book Structure panels analyse the new texts when idle.
void record_imported_layouts(const WUDBookGeneratorWindow &window, const QList<std::pair<int, QString>> &entries,
                             const QString &language) {
    // Caught here because insert_extra_text_pages calls this inside its own try block. An error
    // let through would bring up its message that no pages were saved, although they already are.
    try {
        book_material_structure::record_material_import(window.material_template_owner(), entries, language);
    } catch (const std::exception &error) {
        core::get_logger(QStringLiteral("eklo.book.editor.wud_text.actions"))
            .warning(QStringLiteral("[WUD_BOOK_GENERATOR] Could not record the imported layouts: %1")
                         .arg(QString::fromUtf8(error.what())));
    }
    // Outside the try block, so the panels are refreshed even when the layouts could not be
    // recorded: the texts have changed either way.
    generator::refresh_structure_panels(window.viewer());
}

} // namespace

// Decides by the selected tab. On a structured tab with a mode set, only the preview opens and no
// file is read here; with an empty mode the main text import runs. The plain tab goes on below
// with the extra text.
void insert_extra_text_pages(WUDBookGeneratorWindow &window, const QString &password) {
    if (structured_tab(window)) {
        if (!window.structured_mode_var.isEmpty()) {
            window.structure_preview();
            return;
        }
        insert_main_text_pages(window, password);
        return;
    }
    const QString path = cleaned_file(window, window.extra_text_file_var, QStringLiteral("Select cleaned text file"));
    if (path.isEmpty()) return;
    window._extra_text_range(); // refuses a negative range before anything is read
    const QList<std::pair<int, QString>> entries = parse_extra_text_blocks(read_utf8(path));
    // A file without page headers yields no pairs; it stops here, before a database connection is
    // asked for.
    if (entries.isEmpty()) {
        toolkit::dialogs().show_warning(&window, QStringLiteral("Insert Text"),
                                        QStringLiteral("No @page blocks found."));
        return;
    }
    const QString language = import_language(window);
    const ImportOptions options = link_options(window);
    const ImportWindow target = import_target(window, password);
    ImportCounts counts;
    try {
        // All pages go through one call on one connection, and the error dialog below speaks of
        // the batch as a whole. Splitting the call per page would make that message untrue when a
        // later page fails.
        counts = on_books_connection([&](BooksConnection &books) {
            return write_extra_text_blocks_to_db(books.connection, books.config, entries, language, options, target);
        });
        // Reached only when the write returned normally; after a failed write the layouts on
        // record stay as they were.
        record_imported_layouts(window, entries, language);
    } catch (const std::exception &error) {
        toolkit::dialogs().show_error(&window, QStringLiteral("Text was not inserted"),
                                      QString::fromUtf8(error.what()) +
                                          QStringLiteral("\n\nNo pages in this batch were saved. The cleaned text "
                                                         "file is unchanged."));
        return;
    }
    toolkit::dialogs().show_info(&window, QStringLiteral("Insert Text"),
                                 QStringLiteral("Written pages: %1\nLanguage: %2").arg(counts.pages).arg(language));
}

// The structured counterpart of the extra text import: the same file choice and parsing, then task
// and answer labels, series ranges and a way to read single pages again from the PDF.
void insert_main_text_pages(WUDBookGeneratorWindow &window, const QString &password) {
    const QString path = cleaned_file(window, window.main_text_file_var,
                                      QStringLiteral("Select cleaned main text file"));
    if (path.isEmpty()) return;
    const QList<std::pair<int, QString>> entries = parse_extra_text_blocks(read_utf8(path));
    if (entries.isEmpty()) {
        toolkit::dialogs().show_warning(&window, QStringLiteral("Insert Structured Text"),
                                        QStringLiteral("No @page blocks found."));
        return;
    }
    const QString language = import_language(window);
    std::optional<generator::SeriesStructure> series;
    try {
        // An exception means the series settings cannot be used, and the import stops before
        // writing anything. A result without a value is no error: the import then runs without
        // series ranges.
        series = window._series_main_text_structure();
    } catch (const std::exception &error) {
        toolkit::dialogs().show_error(&window, QStringLiteral("Insert Structured Text"),
                                      QString::fromUtf8(error.what()));
        return;
    }
    ImportOptions options = link_options(window);
    options.generate_task_labels = options.generate_answer_labels = true;
    // The three conditions are filled in only when repeating is switched on; otherwise they keep
    // their defaults. Trimming makes a field of blanks count as empty.
    if (window.main_text_repeat_task_condition_var) {
        options.odd_page_task_condition = window.main_text_odd_page_task_condition_var.trimmed();
        options.even_page_task_condition = window.main_text_even_page_task_condition_var.trimmed();
        options.series_task_condition = window.main_text_task_condition_var.trimmed();
    }
    options.simple_task_answer_structure = window.main_text_simple_task_answer_var;
    if (series)
        options.series_main_text_structure = SeriesRanges{series->problems_start, series->problems_end,
                                                          series->games_start, series->games_end,
                                                          series->problem_cycle};
    // One of the two layouts is enough to separate the answers from the tasks.
    options.separate_task_answers = window._main_text_layout_mode(43) == QStringLiteral("book34_tasks") ||
                                    window._main_text_layout_mode(60) == QStringLiteral("book34_answers");
    ImportWindow target = import_target(window, password);
    // Read once before the import and captured by value, so the pages read again later are all
    // cleaned with the same setting.
    const bool blank_line = window.extra_text_blank_line_after_paragraph_var &&
                            window.extra_text_blank_line_after_paragraph_var->isChecked();
    // Reads one page again from the PDF with the layout the import asks for, cleans it and returns
    // its body. An empty string stands both for a page without text and for a failure, so a caller
    // cannot tell them apart; the log can.
    target.reextract = [&window, password, blank_line](int page, const QString &layout) -> QString {
        try {
            RangeTextSource::Options source;
            source.pdf_path = window._current_pdf_path();
            source.password = password;
            // The exclusion boxes come from the window, so the diagram areas marked there are kept
            // out of the text here as well.
            source.boxes = [&window](int from, int to) { return window._diagram_exclusion_boxes_for_range(from, to); };
            source.refine = [&window](const ExtractionPage &pdf_page, const QList<QRectF> &boxes) {
                return window._refine_diagram_exclusion_boxes(pdf_page, boxes);
            };
            // Both hooks are plain functions plugged into the extraction, one for headings drawn
            // as vectors and one for mixed columns.
            source.extraction.vector_headings = recover_vector_headings;
            source.extraction.mixed_columns = order_mixed_columns;
            if (window.page_number_formats_var)
                source.page_number_formats = window.page_number_formats_var->currentText();
            const QString text = RangeTextSource(source).extract_page(page, layout);
            // The cleaner and the parser work on blocks with a page header, so the bare text gets
            // one first: page 12 becomes "@12", a line break and the text. Parsing then takes the
            // header off again.
            const QString cleaned = clean_text_blocks(QStringLiteral("@%1\n%2").arg(page).arg(text),
                                                      {blank_line, true, false});
            const auto blocks = parse_extra_text_blocks(cleaned);
            // One page was wrapped, so the first block is the one wanted. When cleaning leaves
            // nothing there is no block, and front() must not be called.
            return blocks.isEmpty() ? QString() : blocks.front().second;
        } catch (const std::exception &error) {
            core::get_logger(QStringLiteral("eklo.book.editor.wud_text.actions"))
                .warning(QStringLiteral("[WUD_BOOK_GENERATOR] Could not rebuild task page %1: %2")
                             .arg(page)
                             .arg(QString::fromUtf8(error.what())));
            return {};
        }
    };
    // The target's callbacks, reextract among them, are for use during this call, while the window
    // they refer to is still there. An exception from the write is not handled here and passes to
    // the caller.
    const ImportCounts counts = on_books_connection([&](BooksConnection &books) {
        return write_extra_text_blocks_to_db(books.connection, books.config, entries, language, options, target);
    });
    record_imported_layouts(window, entries, language);
    toolkit::dialogs().show_info(&window, QStringLiteral("Insert Structured Text"),
                                 QStringLiteral("Written pages: %1\nLanguage: %2\nDiagram links added: %3\n"
                                                "Task labels generated: %4\nAnswer labels generated: %5")
                                     .arg(counts.pages)
                                     .arg(language)
                                     .arg(counts.diagram_links)
                                     .arg(counts.task_labels)
                                     .arg(counts.answer_labels));
}

namespace {

// The whole-book source of the generator's book, else of the viewer's.
BookTextSource source_of(const generator::GeneratorViewer &viewer) {
    // The generator may work on a book of its own, so its source comes first. Without a generator
    // the source is built from the viewer's book, with 0 standing in when none is open.
    if (viewer.wud_book_generator) return viewer.wud_book_generator->book_text_source();
    return BookTextSource(book_text_sources_root(), viewer.book_id.value_or(0));
}

} // namespace

// Meant to run once per viewer. The callbacks are stored in the viewer and refer back to it, so
// they are valid as long as it is. The password function is kept and called at each use, so a
// password entered later takes effect; an empty function counts as an empty password.
void install_text_actions(generator::GeneratorViewer &viewer, std::function<QString()> password) {
    viewer.pdf_password = password;
    // The source is looked up at each call and not captured, so opening or closing the generator
    // afterwards is followed.
    viewer.is_working_source = [&viewer](const QString &path) { return source_of(viewer).is_source(path); };
    viewer.update_working = [&viewer](const QList<std::pair<int, QString>> &pages) {
        source_of(viewer).update_working(pages);
    };
    // The operation is found by this text, so the key has to match the name used by whoever starts
    // it.
    viewer.operations[QStringLiteral("Extract Text from PDF")] = [&viewer, password] {
        extract_text_from_pdf(window_of(viewer), password ? password() : QString());
    };
    viewer.extract_page_text = [password](const QString &pdf_path, int page_index) {
        // Opened for this one call; it has to stay alive while the page object built on it below
        // is being read.
        const PdfDictReader reader(pdf_path, password ? password() : QString());
        // The index counts from 0: a document of 10 pages accepts 0 to 9, and -1 or 10 gives an
        // empty string instead of an error.
        if (page_index < 0 || page_index >= reader.page_count()) return QString();
        // The encoding repair works on the finished page text, so it comes after the extraction.
        return repair_pdf_text_encoding(extract_wud_page_text(MuPdfExtractionPage(reader, page_index)));
    };
    viewer.operations[QStringLiteral("Insert Text into Book Pages")] = [&viewer, password] {
        insert_extra_text_pages(window_of(viewer), password ? password() : QString());
    };
}

} // namespace eklo::book::editor::wud_text
