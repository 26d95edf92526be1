// "Clean Text" of the two text modes: a saved text file (or the range of the book's working text)
// cleaned by the block cleaning, the regular text also by the OCR dictionary's automatic pass,
// written as the mode's "clean" work file and opened in the text file editor.
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/wud_text/material_headings.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_integration.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>

namespace eklo::book::generator {

// One cleaning routine serves both text modes, and this record carries their differences. The flag
// chooses the file field, the name of the work file, whether pages with nothing but diagrams are
// dropped and whether the OCR dictionary runs; the titles affect only what the user sees.
struct CleanMode {
    bool structured;
    QString chooser_title;
    QString editor_title;
};

namespace {

namespace wt = editor::wud_text;

const CleanMode REGULAR{false, QStringLiteral("Select text file to clean"), QStringLiteral("Clean Text")};
const CleanMode STRUCTURED{true, QStringLiteral("Select main text file to clean"),
                           QStringLiteral("Structured Text - Clean")};

// A box that was not built counts as unticked.
bool checked(const QCheckBox *box) { return box && box->isChecked(); }

} // namespace

QString WUDBookGeneratorWindow::text_work_folder() {
    return QDir(core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP))).filePath(QStringLiteral("tmp"));
}

// Cuts only the working text to the range; any other file is returned whole, whatever range is
// set. With the range 5 to 7, a working text of pages 1 to 20 shrinks to three pages. The map puts
// the pages in ascending order, and if a page occurs twice its last block remains.
QString WUDBookGeneratorWindow::select_book_text(const QString &path, const QString &text, int first, int last) const {
    if (!viewer_.is_working_source || !viewer_.is_working_source(path)) return text;
    QMap<int, QString> pages;
    for (const auto &[page, body] : wt::parse_extra_text_blocks(text))
        if (page >= first && page <= last) pages.insert(page, body);
    return wt::format_pages(pages);
}

void WUDBookGeneratorWindow::_clean_extra_text_file() { clean_text_file(REGULAR); }

void WUDBookGeneratorWindow::_clean_main_text_file() { clean_text_file(STRUCTURED); }

void WUDBookGeneratorWindow::clean_text_file(const CleanMode &mode) {
    // The field is a reference, so assigning to it at the end changes the right member, while the
    // path is a copy. Cancelling the chooser therefore leaves the field untouched.
    QString &field = mode.structured ? main_text_file_var : extra_text_file_var;
    QString path = field;
    // The chooser appears only when the field names no existing file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QDir().mkpath(text_work_folder());
        toolkit::FileRequest request;
        request.title = mode.chooser_title;
        request.types = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                         {QStringLiteral("All files"), QStringLiteral("*.*")}};
        request.initial_dir = text_work_folder();
        path = toolkit::dialogs().ask_open_file(this, request);
        if (path.isEmpty()) return;
    }
    const QString source = wt::read_utf8(path);
    const auto [first, last] = _extra_text_range();
    const QString selected = select_book_text(path, source, first, last);

    wt::CleaningContext context;
    const qint64 book = field_book_id();
    // Without a positive book ID the context simply carries no profile.
    if (book > 0) {
        editor::diagram_profile_store::ProfileViewer profiles{book, viewer_.settings_manager, viewer_.page_count,
                                                              std::nullopt};
        context.profile = editor::diagram_profile_store::load(profiles);
    }
    context.structured_mode = structured_mode_var;
    context.numbered_answers = checked(numbered_answers_var);
    context.uncaptioned_diagrams = extra_text_uncaptioned();
    if (pdf_title_limit_var) context.title_limit = pdf_title_limit_var->value();
    if (page_number_formats_var) context.page_number_formats = page_number_formats_var->currentText();
    const editor::material_headings::MaterialOwner material = material_owner();
    // Both callbacks own a copy of the material description, so the cleaning can call them without
    // reaching back into the window.
    context.prepare_page = [material](const QString &text, int page) {
        return editor::material_headings::prepare(material, text, page);
    };
    context.keep_boundary = [material](int page, const QString &previous, const QString &current) {
        return editor::material_headings::keep_boundary(material, page, previous, current);
    };
    wt::CleaningOptions options;
    options.blank_line_after_paragraph = checked(extra_text_blank_line_after_paragraph_var);
    options.keep_terminal_breaks = checked(extra_text_keep_terminal_breaks_var);
    options.drop_diagram_only_pages = mode.structured;
    QString cleaned = wt::clean_text_blocks(selected, options, context);

    // The path is settled before the dictionary pass because the pass derives the name of its
    // journal from it.
    const QString output = wt::text_work_file_path(text_work_folder(), mode.structured, book, first, last,
                                                   QStringLiteral("clean"));
    // Only regular text goes through the dictionary. The pass follows the block cleaning, so it
    // works on the cleaned text and its result is what gets written.
    if (!mode.structured) {
        const QString language = regular_language(extra_text_language_var ? extra_text_language_var->currentText()
                                                                          : QString());
        const QString dictionary = ocr_dictionary::dictionary_path(
            viewer_.settings_manager ? viewer_.settings_manager->config_file() : QString());
        cleaned = automatic(cleaned, dictionary, book > 0 ? QString::number(book) : QString(), language,
                            ocr_regular_journal_path(output));
    }
    // The source was read in full beforehand, so cleaning a file that is itself the work file for
    // this range works too. The field is changed only after the write; if writing throws, it still
    // names the old file.
    core::write_file_atomic(output, cleaned.toUtf8());

    const bool from_working = viewer_.is_working_source && viewer_.is_working_source(path);
    // Descent from the working text is passed on: a file cleaned from the working text is marked,
    // and so is a file cleaned from a marked one. The editor asks this set through is_derivative.
    if (from_working || _source_derivatives.contains(path)) _source_derivatives.insert(output);
    field = output;
    if (text_file_label) text_file_label->setText(output);

    wt::TextFileEditorOptions editor;
    editor.path = output;
    editor.title = mode.editor_title;
    editor.next_insert = viewer_operation(QStringLiteral("Insert Text into Book Pages"));
    // The flag is copied into the callback because the mode is only a reference here, and the
    // editor calls back after this method has ended.
    editor.set_file_field = [this, structured = mode.structured](const QString &saved) {
        (structured ? main_text_file_var : extra_text_file_var) = saved;
    };
    editor.is_derivative = [this](const QString &file) { return _source_derivatives.contains(file); };
    // The viewer's hook is optional and is tested at each call, not when the editor is created.
    editor.update_working = [this](const QList<std::pair<int, QString>> &entries) {
        if (viewer_.update_working) viewer_.update_working(entries);
    };
    editor.workflow_busy = &_material_workflow_busy;
    auto *opened = new wt::TextFileEditor(editor, isVisible() ? static_cast<QWidget *>(this) : viewer_.window);
    _offer_ocr_rules(opened->text);
    opened->show();
}

} // namespace eklo::book::generator
