// The content language of the reading window: the choice for an opened book, a change from the
// View menu, and the page reloaded in the new language where it was read.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/data/active_profile.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"

#include <QScrollArea>
#include <QScrollBar>

namespace eklo::reader {
namespace {

// Settles which language a book is shown in and carries out a change of language. For an opened
// book the saved preference is matched with the languages the book has, and a fallback is used
// without altering the preference. A change by the user is saved first and then applied to an open
// book by _reload_with_new_language. The reload notes the scroll position and the open diagram,
// gives the database manager the new language, loads the book again at the same page and leaves it
// to two timers to restore what was noted.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.language"));
    return logger;
}

// Null stands for no page, a page of another class or one without a canvas; the callers then turn
// to the text widget.
QScrollBar *inline_scrollbar(QWidget *page) {
    auto *inline_page = qobject_cast<InlineDiagramPage *>(page);
    return inline_page && inline_page->canvas ? inline_page->canvas->verticalScrollBar() : nullptr;
}

} // namespace

// A code that is not in the table is returned unchanged, so the messages still have something to
// show.
QString language_display_name(const QString &code) {
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("uk"), QStringLiteral("Українська")},
        {QStringLiteral("ru"), QStringLiteral("Russian")}, {QStringLiteral("cn"), QStringLiteral("中文")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},  {QStringLiteral("ko"), QStringLiteral("한국어")}};
    return names.value(code, code);
}

// An empty list means nothing is known about the book, so the preference stands. Otherwise the
// order is preference, English, first in the list: "uk" with en and ja gives "en", and "uk" with
// ja and ko gives "ja".
QString shown_language(const QString &preference, const QStringList &book_languages) {
    const QString wanted = preference.isEmpty() ? QStringLiteral("en") : preference;
    if (book_languages.isEmpty() || book_languages.contains(wanted)) return wanted;
    if (book_languages.contains(QStringLiteral("en"))) return QStringLiteral("en");
    return book_languages.first();
}

void ReaderWindowUI::_match_book_language() {
    // Only a DatabaseManager is asked for the book's languages; with another manager, or none, the
    // language stays as it is.
    auto *file = dynamic_cast<DatabaseManager *>(db_manager.get());
    if (!file || !book_id) return;
    QStringList languages;
    try {
        languages = file->get_book_text_languages(book_id);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("The book's text languages could not be read: ") + core::error_text(e));
        return;
    }
    // Starts from the saved preference because content_language may hold the fallback of an
    // earlier book. With "uk" saved, a book that has only English switches content_language to
    // "en", and the next book with Ukrainian text gets "uk" again.
    const QString shown = shown_language(config().get(QStringLiteral("content_language"), content_language).toString(),
                                         languages);
    if (shown == content_language) return;
    // The window, the menu variable and the manager must agree on the language, so all three
    // change together. The config is left alone, which keeps the user's preference for other
    // books.
    content_language = shown;
    content_lang_var.set(shown);
    db_manager->language = shown;
}

void ReaderWindowUI::_on_content_language_changed(const QString &code) {
    if (code == content_language) return;
    const QString name = language_display_name(code);
    // Without a book there is nothing to reload, so the choice is saved without a question.
    if (!book_id) {
        content_language = code;
        config().set(QStringLiteral("content_language"), code);
        config().save();
        _info_box(QStringLiteral("Language Changed"), QStringLiteral("Content language set to ") + name);
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Change Content Language"),
                                       QStringLiteral("Change content language to %1?\n\nCurrent page will be "
                                                      "reloaded with translated content.\nScroll position and open "
                                                      "diagrams will be preserved.")
                                           .arg(name))) {
        // The user declined, so the menu goes back to the language still in use.
        content_lang_var.set(content_language);
        return;
    }
    content_language = code;
    // Stored before the reload, because _match_book_language starts from this setting and not from
    // content_language. It also means a failed reload does not lose the choice.
    config().set(QStringLiteral("content_language"), code);
    config().save();
    try {
        _reload_with_new_language(name);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to reload with new language: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"),
                   QStringLiteral("Failed to reload with new language:\n") + core::error_text(e));
        content_lang_var.set(content_language);
    }
}

// Whatever cannot be determined counts as true: another kind of manager, no book or page, or a
// failed read. The notice about a missing translation thus appears only after a definite no.
bool ReaderWindowUI::_page_has_text_in(const QString &code) {
    auto *file = dynamic_cast<DatabaseManager *>(db_manager.get());
    if (!file || !book_id || !current_page) return true;
    try {
        return file->get_page_text_languages(*book_id, *current_page).contains(code);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("The page's text languages could not be read: ") + core::error_text(e));
        return true;
    }
}

void ReaderWindowUI::_reload_with_new_language(const QString &lang_name) {
    if (!book_id || !db_manager) return;
    // Kept apart because _match_book_language can set content_language to a fallback, while the
    // manager and the closing message need the language the user chose.
    const QString picked = content_language;
    QScrollBar *bar = diagram_display_mode.get() == QLatin1String("diagrams") ? inline_scrollbar(_inline_page)
                                                                              : nullptr;
    // The position is kept as a share of the whole height, since the translated page may be longer
    // or shorter. The bar's maximum leaves out the visible part, so pageStep is added: value 300,
    // maximum 900 and page step 300 give 300 / 1200 = 0.25. A page that fits without scrolling
    // gives 0.
    if (bar) _scroll_position = bar->maximum() > 0 ? double(bar->value()) / (bar->maximum() + bar->pageStep()) : 0.0;
    else _scroll_position = text_widget->yview_top();
    _open_diagram_ids.clear();
    if (auto *viewer = qobject_cast<LightweightDiagramViewerWindow *>(diagram_viewer.data())) {
        _open_diagram_ids << viewer->dia_id;
        try {
            // The viewer goes before db_manager is replaced, because DiagramSource hands out that
            // manager as a raw pointer.
            viewer->close();
            delete viewer;
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("The diagram viewer could not be closed: ") + core::error_text(e));
        }
        diagram_viewer = nullptr;
    }
    if (auto *file = dynamic_cast<DatabaseManager *>(db_manager.get());
        file && file->db_type == DatabaseType::SQLITE && file->db_path) {
        // A copy, since file points into the manager that the assignment below destroys.
        const QString path = *file->db_path;
        db_manager->close();
        db_manager = std::make_unique<DatabaseManager>(QVariant(path), DatabaseType::SQLITE, picked);
    } else if (dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) {
        // This manager only needs its language changed; it is neither closed nor built anew.
        db_manager->language = picked;
    } else {
        db_manager->close();
        db_manager = create_database_manager_from_active_profile(picked);
        if (!db_manager) throw core::RuntimeError(QStringLiteral("No active database profile"));
    }
    // Both values are copied because the members are reset before the load. Without a current page
    // the book opens at page 1.
    const int id = *book_id;
    const int page = current_page.value_or(1);
    book_id.reset();
    current_page.reset();
    // A load that reports failure is turned into an exception, so _on_content_language_changed
    // shows it like any other error.
    if (!_load_book_by_id(id, page, false))
        throw core::RuntimeError(QStringLiteral("Could not reload book %1").arg(id));
    // The scroll position is set after 100 ms and the diagrams follow at 300 ms, so neither is
    // done in the middle of the load. A position of 0 needs no timer.
    if (_scroll_position > 0) after(100, [this] { _restore_scroll_position(); });
    if (!_open_diagram_ids.isEmpty()) after(300, [this] { _reopen_diagrams(); });
    if (_page_has_text_in(picked))
        _info_box(QStringLiteral("Language Changed"), QStringLiteral("Content language changed to ") + lang_name);
    else
        _info_box(QStringLiteral("Language Changed"),
                  QStringLiteral("Content language set to %1*\n\n*Translation not available. Showing original text.")
                      .arg(lang_name));
}

void ReaderWindowUI::_restore_scroll_position() {
    try {
        QScrollBar *bar = diagram_display_mode.get() == QLatin1String("diagrams") ? inline_scrollbar(_inline_page)
                                                                                  : nullptr;
        // The reverse of the calculation in _reload_with_new_language: 0.25 with maximum 1500 and
        // page step 300 gives 450. The scroll bar itself limits the value to its range.
        if (bar) bar->setValue(int(_scroll_position * (bar->maximum() + bar->pageStep())));
        else text_widget->yview_moveto(_scroll_position);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("The scroll position could not be restored: ") + core::error_text(e));
    }
}

void ReaderWindowUI::_reopen_diagrams() {
    // Taking the list empties it, so a second timer finds nothing left to open.
    const QList<int> ids = std::exchange(_open_diagram_ids, {});
    for (int id : ids) {
        // Caught per id, so one diagram that fails does not keep the rest from opening. An id that
        // is no longer on the page is passed over, and of several entries with the same id the
        // first is opened.
        try {
            for (const PageDiagram &d : _diagram_items)
                if (d.dia_id == id) {
                    _open_diagram(d);
                    break;
                }
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Diagram %1 could not be opened again: %2").arg(id).arg(core::error_text(e)));
        }
    }
}

} // namespace eklo::reader
