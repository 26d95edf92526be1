// The main window's text tools: the six-language thesaurus, the translation corrections of the
// book's page, the general text cleaner and "Replace Trash Symbols" over a folder of SGF files.
#include "eklo_book/editor/slots/sgf_trash_symbols.h"
#include "eklo_book/editor/translator/chinese_automatic_job.h"
#include "eklo_book/editor/translator/translation_corrections_dialog.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/wud_text/specialized_text_cleaner_windows.h"
#include "eklo_book/editor/wud_text/text_cleaner.h"
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

namespace {

// Opens the text tools from the main window and turns their exceptions into message boxes, in most
// cases with a log entry. The replacement tool gets a ReplaceTextContext, a set of callbacks
// through which it can turn pages, refresh the text window and rebuild the book without holding
// the viewer. Settings supply the location of the config file, and the thesaurus and replacement
// history are placed in that same folder. The thesaurus window is remembered and reused. The trash
// symbol command instead runs to its end in one call and reports the counts.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.text_tools"));
    return logger;
}

// Shared by the read at opening and the write in the geometry callback; the two must use the same
// key, or a saved geometry would not be found again.
const QString THESAURUS_GEOMETRY_KEY = QStringLiteral("six_language_thesaurus_geometry");

} // namespace

// Fills what every replacement dialog needs and leaves book_id to the caller, which must have
// checked that a book is open. The callbacks may outlive the viewer, so they capture a guarded
// pointer and test it on each call.
ReplaceTextContext BookViewer::_replace_text_context() {
    QPointer<BookViewer> self(this);
    ReplaceTextContext context;
    // Turns the zero-based index into a page number of at least 1: index 4 gives 5, while index -1
    // gives 0 and is raised to 1. A viewer that is gone also yields 1.
    context.current_page = [self] { return self ? std::max(1, self->current_page_index + 1) : 1; };
    context.turn_to_page = [self](int page) {
        if (self) self->_goto_page(page);
    };
    // Looks the window up on each call, since the user may close or reopen it while the
    // replacement dialog stays open. Without one the refresh does nothing.
    context.refresh_text_window = [self] {
        auto *window = self ? qobject_cast<BookTextWindow *>(self->book_text_window.data()) : nullptr;
        if (window) window->update_for_page(self->book_id, self->current_page_index + 1);
    };
    context.rebuild_problem_book = [self](std::function<void(const QString &)> done) {
        if (!self) return;
        // The rebuild reports through a callback, so its failure arrives as an exception_ptr
        // rather than a throw. It is rethrown locally just to obtain its text, and done receives
        // an empty string when there was no error.
        self->rebuild_problem_book_from_saved_edits(
            [done](const std::optional<problem_pages::RebuiltPdf> &, std::exception_ptr error) {
                QString text;
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception &e) {
                        text = QString::fromUtf8(e.what());
                    }
                }
                done(text);
            });
    };
    // Returns null when the text window is closed, or when that window itself reports no editor,
    // so the caller has to test the result.
    context.active_editor = [self]() -> QPlainTextEdit * {
        auto *window = self ? qobject_cast<BookTextWindow *>(self->book_text_window.data()) : nullptr;
        return window ? window->edit_dialog_editor() : nullptr;
    };
    // The folder that holds the config file, without the file name: a config at
    // /data/app/config.json gives /data/app.
    context.history_folder = QFileInfo(settings_manager->config_file()).absolutePath();
    // A borrowed pointer: the viewer keeps ownership of the settings manager, so the context must
    // not delete it.
    context.settings = settings_manager.get();
    return context;
}

void BookViewer::_replace_text_in_current_book() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Replace Text in Book"),
                                        QStringLiteral("Open a book before replacing its stored text."));
        return;
    }
    ReplaceTextContext context = _replace_text_context();
    // The value is safe to read because of the check at the top; _replace_text_context does not
    // set it.
    context.book_id = *book_id;
    try {
        auto *dialog = new ReplaceTextInBookDialog(this, std::move(context));
        // Shown without waiting, so this function returns while the dialog is open. The dialog
        // therefore relies on the guarded callbacks in its context, not on anything local here.
        dialog->show();
        dialog->raise();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[REPLACE_TEXT] Error opening stored text replacement: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open stored text replacement: ") + error);
    }
}

void BookViewer::_extract_text_from_pdf() {
    try {
        auto *window = new pdf_viewer::TextExtractionWindow(this, pdf_path, password);
        // The window may already have been destroyed by the time its constructor returns, and in
        // that case it must not be shown.
        if (!window->is_destroyed()) window->show();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[EXTRACT_TEXT] Failed to launch text extraction: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to launch text extraction: ") + error);
    }
}

void BookViewer::_clean_text_tool() {
    try {
        editor::wud_text::show_text_cleaner(this);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[CLEAN_TEXT] Error opening clean text tool: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open clean text tool: ") + error);
    }
}

namespace {

// The cleaner windows report a failure to open them over the editor.
template <class Show>
void open_cleaner(BookViewer *viewer, const QString &title, Show show) {
    try {
        // The call sits inside the try block, so an exception thrown while the window is being
        // built ends in a box titled like the tool. Unlike the tools above, nothing is logged
        // here.
        show(viewer);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(viewer, title, QString::fromUtf8(e.what()));
    }
}

} // namespace

// This and the next two commands differ just in title and show function; error handling belongs to
// open_cleaner, so a further cleaner needs one such call.
void BookViewer::_clean_text_1kyu_tool() {
    open_cleaner(this, QStringLiteral("Clean Text - 1 kyu"), &editor::text_cleaners::show_1kyu_cleaner);
}

void BookViewer::_clean_text_meijin_tool() {
    open_cleaner(this, QStringLiteral("Clean Text - Zuvuri"), &editor::text_cleaners::show_meijin_cleaner);
}

void BookViewer::_clean_text_mav_life_death_tool() {
    open_cleaner(this, QStringLiteral("Clean Text - Mav Life & Death"),
                 &editor::text_cleaners::show_mav_life_death_cleaner);
}

// Keeps a single thesaurus window. A second request brings the existing one forward, which avoids
// two windows editing the same file.
void BookViewer::_open_six_language_thesaurus() {
    if (_six_language_thesaurus_window) {
        // showNormal rather than show, because the window may be minimized and has to be restored
        // before raising it has a visible effect.
        _six_language_thesaurus_window->showNormal();
        _six_language_thesaurus_window->raise();
        _six_language_thesaurus_window->activateWindow();
        _six_language_thesaurus_window->setFocus();
        return;
    }
    const QString config = settings_manager ? settings_manager->config_file() : QString();
    // With no config path the bare file name is resolved against the working directory, so the
    // thesaurus then lands there.
    const QString folder = QFileInfo(config.isEmpty() ? QStringLiteral("book_editor_config.json") : config)
                               .absolutePath();
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("book_six_language_thesaurus.json"));
    const QString geometry = settings_manager ? settings_manager->get(THESAURUS_GEOMETRY_KEY).toString() : QString();
    QPointer<BookViewer> self(this);
    // The dialog hands its geometry back as text. The callback checks both the viewer and its
    // settings manager, since either may be absent when it runs.
    auto *window = new thesaurus::SixLanguageThesaurusDialog(this, path, geometry, [self](const QString &value) {
        if (self && self->settings_manager) self->settings_manager->set(THESAURUS_GEOMETRY_KEY, value);
    });
    window->show();
    _six_language_thesaurus_window = window;
}

// Unlike the replacement tool this has no open-book check: a missing book is passed on as 0. The
// repository is created inside the try block, so a failure to read the book also ends in the error
// box.
void BookViewer::_open_translation_corrections() {
    try {
        const qint64 book = book_id.value_or(0);
        const QString config = settings_manager && !settings_manager->config_file().isEmpty()
                                   ? settings_manager->config_file()
                                   : QStringLiteral("book_editor_config.json");
        translator::TranslationRepository repository(translator::TranslationViewer{book});
        // The source language follows the book, cn for a Chinese one and ru otherwise; the second
        // language of the pair is fixed.
        const QString source = translator::is_chinese_book(repository) ? QStringLiteral("cn") : QStringLiteral("ru");
        translator::open_dictionary(this, config, repository.identity(), book, current_page_index + 1,
                                    {source, QStringLiteral("uk")});
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translation corrections"), QString::fromUtf8(e.what()));
    }
}

// Changes nothing until the user has both agreed and chosen a folder; an empty folder name means
// the folder dialog was cancelled.
void BookViewer::_replace_trash_symbols() {
    const QString title = QStringLiteral("Replace Trash Symbols");
    const QString explanation = QStringLiteral("Инструмент Replace Trash Symbols обрабатывает SGF файлы:\n\n"
                                               "1. Находит метки (LB) с мусорными символами\n"
                                               "2. Заменяет их на круговые маркеры (CR)\n"
                                               "3. Добавляет метку N[Correct] к правильным вариантам\n"
                                               "4. Сохраняет результат в папку NoTrash_SGF\n\n"
                                               "Start?");
    toolkit::Dialogs &boxes = toolkit::dialogs();
    if (!boxes.ask_yes_no(this, title, explanation)) return;
    const QString folder = boxes.ask_directory(this, QStringLiteral("Выберите папку с SGF файлами"), QString());
    if (folder.isEmpty()) return;
    try {
        // The worker reports its progress as text lines, and the prefix alone decides the log
        // level. Changing the wording of that prefix in the worker would send its errors to the
        // info log.
        const TrashFolderReport report = replace_trash_symbols_in_folder(folder, [](const QString &line) {
            if (line.startsWith(QStringLiteral("[REPLACE_TRASH] Error"))) log().error(line);
            else log().info(line);
        });
        QString message = QStringLiteral("Обработано файлов: %1").arg(report.processed);
        // The error line appears when there is something to report: 12 processed and 0 errors
        // shows one count, 12 and 2 shows both.
        if (report.errors > 0) message += QStringLiteral("\nОшибок: %1").arg(report.errors);
        message += QStringLiteral("\n\nРезультаты сохранены в:\n") + QDir::toNativeSeparators(report.output_folder);
        boxes.show_info(this, title, message);
    } catch (const core::FileNotFoundError &e) {
        // Having no files to process is treated as a user matter: it gets a warning with the
        // exception's own message and no log entry, in contrast to the general handler below.
        boxes.show_warning(this, QStringLiteral("No Files"), e.message());
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[REPLACE_TRASH] Error: ") + error);
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Ошибка при обработке файлов: ") + error);
    }
}

} // namespace eklo::book
