// Tools > "Insert Contents Headings": the headings of the book's contents written into its page
// texts, in one transaction, with the language choice and the report.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/contents_headings.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/contents_headings_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

namespace {

namespace ch = editor::contents_headings;

// Writes the contents headings into the page texts and reports the counts. The tool method asks
// for consent, then works inside one connection callback: the prompt method reads language counts
// and page rows and runs the choice dialog, the read is rolled back, and the insertion runs under
// a transaction guard. An empty optional from the prompt ends the run without a report. Errors
// from the database work are logged and shown; a failed refresh of the text window afterwards does
// not hold back the report.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

const QString TITLE = QStringLiteral("Insert Contents Headings");

} // namespace

// Gives the pair of languages in the order the insertion takes them, or nullopt when the book has
// no pages or the dialog yields no choice. book_id must be set, since it is dereferenced here; the
// caller tests it first.
std::optional<std::pair<QString, QString>> BookViewer::_prompt_contents_heading_options(Connection &connection,
                                                                                        const QString &schema) {
    const QString preferred = _get_book_primary_language();
    const QString pages_table = connection.is_postgresql() ? qualified_table(schema, QStringLiteral("book_pages"))
                                                           : QStringLiteral("book_pages");
    const ch::LanguageCounts contents = ch::contents_language_counts(connection, schema, *book_id);
    const ch::LanguageCounts texts = ch::page_text_language_counts(connection, schema, *book_id);
    // COUNT(*) gives one row even when nothing matches, so a book without pages reads as 0 and not
    // as a missing row. The placeholder follows the backend: %s for PostgreSQL, ? otherwise.
    const int pages = connection
                          .execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE book_id = %2")
                                       .arg(pages_table, connection.is_postgresql() ? "%s" : "?"),
                                   {*book_id})
                          .fetchone()
                          .value()[0]
                          .toInt();
    if (pages == 0) {
        toolkit::dialogs().show_info(this, TITLE,
                                     QString::fromUtf8("В книге пока нет записей book_pages.\n\nСначала создайте "
                                                       "страницы книги, затем запустите вставку заголовков."));
        return std::nullopt;
    }
    // The language on show in the live text window, if it has one, beats the book's primary
    // language, but only for the page text default. With primary "ru" and the window on "en", the
    // texts default is picked from "en" and the contents default still from "ru".
    QString shown = preferred;
    if (auto *text = qobject_cast<BookTextWindow *>(_get_live_text_window()); text && !text->current_language.isEmpty())
        shown = text->current_language;
    ContentsHeadingsDialog dialog(this, contents, ch::pick_default_language(contents, preferred), texts,
                                  ch::pick_default_language(texts, shown));
    return toolkit::ask_modal(&dialog);
}

void BookViewer::_insert_contents_headings_tool() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Book"),
                                        QString::fromUtf8("Сначала откройте книгу из базы данных."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, TITLE,
                                       QString::fromUtf8("Вставить заголовки из Contents в текст страниц?\n\nЕсли "
                                                         "заголовок уже есть на странице, будет изменён только его "
                                                         "Eklo Markup-стиль.")))
        return;
    // Declared outside the callback so that it outlives the connection; it stays empty unless the
    // insertion returns.
    std::optional<ch::Result> result;
    try {
        on_books_connection([] { return _viewer_open_books_connection(15.0); },
                            [&](BooksConnection &books) {
                                const QString schema = books.connection->is_postgresql()
                                                           ? _viewer_pg_schema(books.config)
                                                           : QString();
                                const auto languages = _prompt_contents_heading_options(*books.connection, schema);
                                // Runs before the test for a choice, so the reads are ended on the
                                // cancelled path too, and the transaction below does not start on
                                // top of them.
                                books.connection->rollback(); // the counts' reads end here
                                if (!languages) return;
                                // The guard lives to the end of the callback, so the whole
                                // insertion falls inside its scope.
                                Transaction run(books.connection);
                                result = ch::insert_contents_headings(*books.connection, schema, *book_id,
                                                                      languages->first, languages->second);
                            });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[INSERT_CONTENTS_HEADINGS] Failed: ") + QString::fromUtf8(e.what()));
        toolkit::dialogs().show_error(
            this, TITLE, QString::fromUtf8("Не удалось вставить заголовки:\n") + QString::fromUtf8(e.what()));
        // Leaves even if result was already filled when the error came, so that a failure is never
        // followed by the success report.
        return;
    }
    // No message here: the case without pages has shown its own, and a dialog left without a
    // choice needs none.
    if (!result) return;
    // The headings are already written at this point, so an error in the refresh is only logged.
    // The window takes page numbers from 1: index 0 is page 1.
    if (auto *text = qobject_cast<BookTextWindow *>(_get_live_text_window())) {
        try {
            text->update_for_page(book_id, current_page_index + 1);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[INSERT_CONTENTS_HEADINGS] Failed to refresh text window: ") +
                          QString::fromUtf8(e.what()));
        }
    }
    // Each arg call fills the lowest marker left, so the order of the calls must follow %1 to %5
    // in the text.
    toolkit::dialogs().show_info(this, TITLE,
                                 QString::fromUtf8("Готово.\n\nЯзык: %1\nСтраниц изменено: %2\nЗаголовков добавлено: "
                                                   "%3\nЗаголовков переоформлено: %4\nУже были оформлены: %5")
                                     .arg(result->language)
                                     .arg(result->pages_changed)
                                     .arg(result->headings_added)
                                     .arg(result->headings_restyled)
                                     .arg(result->headings_unchanged));
    activateWindow();
}

} // namespace eklo::book
