// The book generator as this window opens it: the viewer record the generator window works over,
// the Tools menu entry and the book's primary language.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/book_slots.h"
#include "eklo_book/editor/book_viewer.h"
#include "eklo_book/editor/wud_text/text_actions.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QPushButton>

namespace eklo::book {

namespace {

// The logger is created on first use and shared by the functions below.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Refills the one record this viewer owns and returns a reference to it, so a later call changes
// what earlier holders of the reference see. The callbacks capture this and must not be run after
// the viewer is gone.
generator::GeneratorViewer &BookViewer::generator_viewer() {
    generator::GeneratorViewer &v = generator_viewer_;
    v.window = this;
    v.book_id = book_id;
    v.settings_manager = settings_manager.get();
    v.pdf_path = pdf_path;
    v.current_page_index = current_page_index;
    // Without an open document the page count is 0 and the document is not asked.
    v.page_count = doc ? _doc_page_count() : 0;
    v.primary_language = _get_book_primary_language();
    // The keys are the operation names; assigning to an existing key replaces its callback, so
    // repeated calls do not pile up entries.
    v.operations[QStringLiteral("Link Answers to Recognized Tasks (Odd / Even Pages)")] = [this] {
        _link_simple_answer_pages_to_recognized_tasks_dialog();
    };
    v.operations[QStringLiteral("Build Task / Answer Links JSON from TOC")] = [this] {
        _build_task_answer_links_json_dialog();
    };
    v.operations[QStringLiteral("Link Answer Slots to Recognized Tasks from JSON")] = [this] {
        _apply_task_answer_links_json_dialog();
    };
    v.operations[QStringLiteral("Batch Merge Book SGF Diagrams")] = [this] { _batch_merge_book_sgf_diagrams_dialog(); };
    v.operations[QStringLiteral("Import Merged SGF Links from JSON")] = [this] {
        _import_merged_sgf_links_from_json_dialog();
    };
    v.operations[QStringLiteral("Batch Import SGF Folder into Book")] = [this] {
        _batch_import_sgf_folder_into_book_dialog();
    };
    v.operations[QStringLiteral("Show / Hide Diagram Markup")] = [this] {
        // Goes through the button, so the operation has the same effect as a click; with no button
        // it does nothing.
        if (markup_button) markup_button->click();
    };
    // The password is read when the callback runs, not now, so a later change is picked up. A
    // missing one becomes an empty string.
    editor::wud_text::install_text_actions(v, [this] { return password.value_or(QString()); });
    return v;
}

// An exception from filling the record or opening the window is logged and shown here instead of
// escaping into the menu handler.
void BookViewer::_open_wud_book_generator() {
    try {
        generator::get_wud_book_generator(generator_viewer(), true);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to open WUD book generator: %1").arg(message));
        toolkit::dialogs().show_error(this, QStringLiteral("Generate WUD Book"),
                                      QStringLiteral("Failed to open WUD book generator: ") + message);
    }
}

// Gives the language in trimmed lower case, so " EN " becomes "en". No book, no books table, no
// row, a blank or null value and a failed query all lead to the fallback.
QString BookViewer::_get_book_primary_language() const {
    const QString fallback = QStringLiteral("ru");
    if (!book_id) return fallback;
    try {
        return on_books_connection([&](BooksConnection &books) {
            Cursor cursor = books.connection->cursor();
            // Checked before the query, so a database without the table takes the fallback path
            // without an error.
            if (!_viewer_table_exists(cursor, QStringLiteral("books"), books.config)) return fallback;
            const auto row = books.connection
                                 ->execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2")
                                               .arg(_dgr_table_name(books.config, QStringLiteral("books")),
                                                    _dgr_placeholder(books.config)),
                                           {*book_id})
                                 .fetchone();
            const QString language = row ? (*row)[0].toString().trimmed().toLower() : QString();
            return language.isEmpty() ? fallback : language;
        });
    } catch (const std::exception &e) {
        // Logged at debug level because the caller still gets a usable value.
        log().debug(QStringLiteral("Book primary language unreadable: %1").arg(QString::fromUtf8(e.what())));
        return fallback;
    }
}

} // namespace eklo::book
