// The contents import of the "1. TOC" tab: previews of the contents pages written as a contents
// JSON work file by a helper program, and that file's entries imported into the book.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/generator/script_progress_window.h"
#include "eklo_book/generator/toc_json_preview_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace eklo::book::generator {

namespace {

// The logger is a local static, built on the first call, so it does not depend on the order in
// which globals of other source files are initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.toc_import"));
    return logger;
}

const QString IMPORT_TITLE = QStringLiteral("Import TOC JSON");
const QString DETAIL_TITLE = QStringLiteral("Detail Contents");

// A null box counts as unchecked, so the options can be read even when a checkbox was not created.
bool checked(const QCheckBox *box) { return box && box->isChecked(); }

// The local contents tool is built into a folder of its own name.
QString local_tool(const QString &root) {
    // Two shapes are accepted: if the path is a folder, the program of the same name inside it is
    // returned, otherwise the path itself. Nothing here checks that the program exists.
    const QString path = QDir(root).filePath(QStringLiteral("tools/wud_dralen2_toc_preview"));
    return QFileInfo(path).isDir() ? QDir(path).filePath(QStringLiteral("wud_dralen2_toc_preview")) : path;
}

} // namespace

// Returns a reference to one process-wide string, so assigning to the result sets the root for all
// windows. Empty means that resolved_application_root() searches for it.
QString &WUDBookGeneratorWindow::application_root() {
    static QString root;
    return root;
}

// A root that was set wins. Otherwise the search climbs from the executable's folder and takes the
// first one holding either tool. It looks in at most five folders: for /w/build/bin these are
// /w/build/bin, /w/build, /w and then /, where it ends early. The executable's folder is the
// fallback. The result is not cached, so each call searches again.
QString WUDBookGeneratorWindow::resolved_application_root() {
    if (!application_root().isEmpty()) return application_root();
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 5; ++up) {
        // One of the two tools is enough. The test accepts a file or a folder, which fits both
        // shapes that local_tool() handles.
        if (QFileInfo::exists(dir.filePath(QStringLiteral("tools/wud_dralen2_toc_preview"))) ||
            QFileInfo::exists(dir.filePath(QStringLiteral("tools/gemini_toc_preview"))))
            return dir.absolutePath();
        // cdUp() fails at the file system root, which ends the climb before the fifth step.
        if (!dir.cdUp()) break;
    }
    return QCoreApplication::applicationDirPath();
}

// A missing combo box is passed on as an empty string. The preview's --language argument, the work
// file name and the loading of the JSON all take their language from here, so they agree as long
// as the fields are not changed in between.
QString WUDBookGeneratorWindow::toc_contents_language() const {
    return toc_json::contents_language(toc_language_var ? toc_language_var->currentText() : QString(),
                                       book_language_var ? book_language_var->currentText() : QString());
}

// Builds the work file path from the current form values. The preview runs write to this path and
// the import looks there first, so the two meet only while the form still yields the same name. A
// setting added to the name belongs in this one method.
QString WUDBookGeneratorWindow::_default_toc_json_path() const {
    const QString pdf = _current_pdf_path();
    toc_json::WorkFileSettings settings;
    settings.book_id_field = book_id_var->text();
    const QFileInfo info(pdf);
    // The canonical path resolves links and relative parts, so different routes to one PDF give
    // the same setting. It is empty for a file that does not exist, hence the cleaned absolute
    // path in that case.
    settings.pdf_path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    settings.pages = _toc_pages_argument();
    settings.language = toc_contents_language();
    settings.convert_page_numbers = checked(toc_convert_page_numbers_var);
    settings.multiline = checked(toc_multiline_var);
    settings.diagram_captions = checked(toc_diagram_captions_var);
    settings.section_contents = checked(toc_section_contents_var);
    settings.illustrated = checked(toc_illustrated_var);
    return QDir(text_work_folder()).filePath(toc_json::work_file_name(settings));
}

// The output path is computed once and used both as the --output argument and as the path handed
// to the progress window, so both refer to the same file.
ScriptProgressWindow *WUDBookGeneratorWindow::_run_local_toc_preview() {
    const QString output = _default_toc_json_path();
    QStringList arguments{
        QStringLiteral("--pdf"),      _current_pdf_path(),     QStringLiteral("--pages"),  _toc_pages_argument(),
        QStringLiteral("--language"), toc_contents_language(), QStringLiteral("--output"), output};
    // The flags carry no value: an unchecked option is simply left out. The five boxes are the
    // same ones that _default_toc_json_path() reads for the file name.
    if (checked(toc_convert_page_numbers_var)) arguments << QStringLiteral("--convert-page-numbers");
    if (checked(toc_multiline_var)) arguments << QStringLiteral("--multiline");
    if (checked(toc_diagram_captions_var)) arguments << QStringLiteral("--diagram-captions");
    if (checked(toc_section_contents_var)) arguments << QStringLiteral("--section-contents");
    if (checked(toc_illustrated_var)) arguments << QStringLiteral("--illustrated-toc");
    // The program goes first in the list and its arguments follow, which is the form
    // _run_script_in_background() passes on.
    return _run_script_in_background(QStringLiteral("Local TOC Preview"),
                                     QStringList{local_tool(resolved_application_root())} + arguments, output);
}

// Returns null without starting anything when the key is missing or blank, so callers must allow
// for a null window.
ScriptProgressWindow *WUDBookGeneratorWindow::_run_gemini_toc_preview() {
    // The key is only checked here and is not put among the arguments. The helper receives it
    // through the copy of the environment made in _run_script_in_background().
    if (qEnvironmentVariable("GEMINI_API_KEY").trimmed().isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Generate WUD Book"),
                                        QStringLiteral("GEMINI_API_KEY is not set in the environment."));
        return nullptr;
    }
    const QString output = _default_toc_json_path();
    // A missing combo box and a blank choice both end in the default model, so --model is always
    // followed by a value.
    QString model = gemini_model_var ? gemini_model_var->currentText().trimmed() : QString();
    if (model.isEmpty()) model = QStringLiteral("gemini-2.0-flash-lite");
    const QStringList arguments{QDir(resolved_application_root()).filePath(QStringLiteral("tools/gemini_toc_preview")),
                                QStringLiteral("--pdf"),
                                _current_pdf_path(),
                                QStringLiteral("--pages"),
                                _toc_pages_argument(),
                                QStringLiteral("--language"),
                                toc_contents_language(),
                                QStringLiteral("--model"),
                                model,
                                QStringLiteral("--output"),
                                output};
    return _run_script_in_background(QStringLiteral("Gemini TOC Preview"), arguments, output);
}

// Common launcher for both previews. It prepares the output folder and the child's environment,
// starts the run and returns its window without waiting for the entries; reading the JSON is left
// to the import.
ScriptProgressWindow *WUDBookGeneratorWindow::_run_script_in_background(const QString &title,
                                                                        const QStringList &arguments,
                                                                        const QString &output_path) {
    // The work folder may not exist yet on a first run. mkpath() creates the missing parents and
    // does nothing harmful when the folder is already there.
    QDir().mkpath(QFileInfo(output_path).absolutePath());
    // This is a copy, so the changes below reach only the helper and leave the application's own
    // environment as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The callback is optional, and an unset one counts as no password. In that case the variable
    // is removed rather than left alone, because a value inherited from the application's
    // environment would otherwise reach the helper.
    const QString password = viewer_.pdf_password ? viewer_.pdf_password() : QString();
    // The password travels only in the environment, never among the arguments the window shows.
    if (password.isEmpty()) environment.remove(QStringLiteral("EKLO_PDF_PASSWORD"));
    else environment.insert(QStringLiteral("EKLO_PDF_PASSWORD"), password);
    auto *window = new ScriptProgressWindow(this, title, arguments);
    window->show();
    window->start(resolved_application_root(), environment, script_time_limit_seconds(), output_path);
    // Null entries are dropped before the new run is appended, so the list does not collect dead
    // places over many previews.
    toc_runs.removeAll(nullptr);
    toc_runs << window;
    return window;
}

QList<toc_json::TocJsonEntry> WUDBookGeneratorWindow::_load_toc_json_candidates(const QString &path) const {
    return toc_json::load_toc_json_candidates(path, toc_contents_language());
}

// The caller owns the returned dialog, although this window is its parent.
// _preview_toc_json_candidates() holds it in a unique_ptr; deleting a child first is fine in Qt,
// as it detaches itself from the parent.
TocJsonPreviewDialog *WUDBookGeneratorWindow::toc_json_preview_dialog(const QString &path,
                                                                      const QList<toc_json::TocJsonEntry> &entries) {
    return new TocJsonPreviewDialog(this, path, entries);
}

// The list is both input and output: accepting replaces it with the dialog's working copy, while
// cancelling returns false and leaves it untouched.
bool WUDBookGeneratorWindow::_preview_toc_json_candidates(const QString &path, QList<toc_json::TocJsonEntry> &entries) {
    std::unique_ptr<TocJsonPreviewDialog> dialog(toc_json_preview_dialog(path, entries));
    if (dialog->exec() != QDialog::Accepted) return false;
    entries = dialog->working();
    return true;
}

bool WUDBookGeneratorWindow::_toc_json_content_exists(Connection &connection,
                                                      const std::optional<DatabaseConfig> &config,
                                                      const toc_json::TocJsonEntry &entry) const {
    return toc_json::toc_json_content_exists(connection, config, field_book_id(), entry);
}

void WUDBookGeneratorWindow::_save_toc_json_translation(Connection &connection,
                                                        const std::optional<DatabaseConfig> &config, qint64 content_id,
                                                        const toc_json::TocJsonEntry &entry) const {
    toc_json::save_toc_json_translation(connection, config, content_id, entry);
}

// Throws ValueError for an ID of 0 or below before a connection is requested, so callers need a
// try block. The result separates created entries from those skipped.
toc_json::InsertCounts
WUDBookGeneratorWindow::_insert_toc_json_candidates(const QList<toc_json::TocJsonEntry> &entries) {
    const qint64 book = field_book_id();
    if (book <= 0) throw core::ValueError(QStringLiteral("Book ID must be a whole number above 0."));
    return on_books_connection([&](BooksConnection &books) {
        return toc_json::insert_toc_json_candidates(books.connection, books.config, book, entries);
    });
}

// Without text page entries it returns a default result and touches neither the database nor the
// viewer.
toc_json::TextPagesResult
WUDBookGeneratorWindow::_write_toc_json_text_pages(const QList<toc_json::TocJsonEntry> &entries) {
    if (!toc_json::has_text_page_entries(entries)) return {};
    // The viewer's book takes precedence when its ID is above 0: with 12 in the viewer and 7 in
    // the form, the pages go to book 12. The form's ID is used only when the viewer has none.
    const qint64 book = viewer_book_id() > 0 ? viewer_book_id() : field_book_id();
    const std::optional<QJsonObject> profile = book_diagram_profile();
    const toc_json::TextPagesResult result = on_books_connection([&](BooksConnection &books) {
        return toc_json::write_toc_json_text_pages(books.connection, books.config, book, entries, profile);
    });
    // The refresh runs after the write has returned, and its failure is only logged. If the
    // exception escaped, the import would report a failure although the pages had been written.
    if (viewer_.refresh_text_window) {
        try {
            viewer_.refresh_text_window();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to refresh text window after TOC write: %1")
                              .arg(core::error_text(e)));
        }
    }
    return result;
}

QString WUDBookGeneratorWindow::_format_toc_text_page(const QList<toc_json::TocJsonEntry> &entries,
                                                      bool include_title) {
    return toc_json::format_toc_text_page(entries, include_title);
}

// Runs the import in a fixed order: find the file, load, preview, insert, then optionally write
// the pages. One try block covers everything from loading on, so an error in any of these steps is
// logged and shown in the same way.
void WUDBookGeneratorWindow::_import_toc_json_into_book(bool write_toc_pages) {
    QString path = _default_toc_json_path();
    if (!QFileInfo::exists(path)) {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Select TOC JSON");
        request.types = {{QStringLiteral("JSON files"), QStringLiteral("*.json")},
                         {QStringLiteral("All files"), QStringLiteral("*.*")}};
        request.initial_dir = text_work_folder();
        path = toolkit::dialogs().ask_open_file(this, request);
        // An empty path means the file dialog was cancelled, so the import ends without a message.
        if (path.isEmpty()) return;
    }
    try {
        QList<toc_json::TocJsonEntry> entries = _load_toc_json_candidates(path);
        if (entries.isEmpty()) {
            toolkit::dialogs().show_info(this, IMPORT_TITLE, QStringLiteral("No TOC items found in JSON."));
            return;
        }
        // From here on the list holds what the user accepted in the preview, so the insert and the
        // text pages both work from the edited entries.
        if (!_preview_toc_json_candidates(path, entries)) return;
        const toc_json::InsertCounts counts = _insert_toc_json_candidates(entries);
        toolkit::dialogs().show_info(
            this, IMPORT_TITLE,
            QStringLiteral("Imported TOC items: %1\nSkipped existing: %2").arg(counts.created).arg(counts.skipped));
        // The insert has finished and its counts have been shown by now, so an error in the page
        // step appears after that message.
        if (!write_toc_pages) return;
        // The whole accepted list is passed, including entries the insert skipped as existing, so
        // the pages are not limited to the newly created ones.
        const toc_json::TextPagesResult pages = _write_toc_json_text_pages(entries);
        const QString message = QStringLiteral("TOC text pages written: %1").arg(pages.pages);
        toolkit::dialogs().show_info(this, IMPORT_TITLE, message);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] TOC JSON import failed: %1").arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, IMPORT_TITLE,
                                      QStringLiteral("Failed to import TOC JSON:\n%1").arg(core::error_text(e)));
    }
}

// The headings come from the database instead of a JSON file but have the same entry type, which
// lets _insert_toc_json_candidates() take them unchanged.
QList<toc_json::TocJsonEntry> WUDBookGeneratorWindow::_modified_text_toc_candidates(const QString &language) const {
    const qint64 book = field_book_id();
    return on_books_connection([&](BooksConnection &books) {
        return toc_json::modified_text_toc_candidates(books.connection, books.config, book, language);
    });
}

// Reads the headings, asks, then inserts. Reading and inserting have separate try blocks so that
// the message tells which half failed; a failed read returns before anything is inserted.
void WUDBookGeneratorWindow::_detail_toc_from_modified_text() {
    // Read once, so the query, the message about missing headings and the question all refer to
    // the same language.
    const QString language = toc_contents_language();
    QList<toc_json::TocJsonEntry> entries;
    try {
        entries = _modified_text_toc_candidates(language);
    } catch (const std::exception &e) {
        log().error(
            QStringLiteral("[WUD_BOOK_GENERATOR] Failed to read modified text headings: %1").arg(core::error_text(e)));
        toolkit::dialogs().show_error(
            this, DETAIL_TITLE, QStringLiteral("Failed to read modified text pages:\n%1").arg(core::error_text(e)));
        return;
    }
    if (entries.isEmpty()) {
        toolkit::dialogs().show_info(
            this, DETAIL_TITLE,
            QStringLiteral("No H2/H3 headings found in saved text for language '%1'.").arg(language));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Detail Contents from Modified Text"),
                                       toc_json::detail_contents_question(entries, language)))
        return;
    // Declared outside the try block because the closing message needs the counts.
    toc_json::InsertCounts counts;
    try {
        counts = _insert_toc_json_candidates(entries);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to detail Contents from modified text: %1")
                        .arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, DETAIL_TITLE,
                                      QStringLiteral("Failed to update Contents:\n%1").arg(core::error_text(e)));
        return;
    }
    // With 12 headings of which 3 were already there, this reports 12 found, 9 added and 3
    // present.
    toolkit::dialogs().show_info(this, DETAIL_TITLE,
                                 QStringLiteral("Headings found: %1\nAdded to Contents: %2\nAlready present: %3")
                                     .arg(entries.size())
                                     .arg(counts.created)
                                     .arg(counts.skipped));
}

} // namespace eklo::book::generator
