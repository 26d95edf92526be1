// Proofreading from the book text window: its hosts, the colour of move 1 for a page, attaching
// the proofreading window to every page and language, and opening it.
#include "eklo_book/text/window/book_text_proofread.h"

#include "eklo_book/editor/profiles/diagram_marks.h"
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/text/move_review_terms.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QLoggingCategory>
#include <QPlainTextEdit>

namespace eklo::book {

// Lets one proofreading window work on two kinds of text through the same host object: callbacks
// supply editor, language and save, while page, book, PDF and diagram answers come from the book
// text window. That window is held by a weak pointer, so a host that outlives it answers with
// nothing. For the plain text view the host edits a hidden buffer filled from texts_by_lang; its
// save compares, stores, queues the PDF rebuild and then turns or reloads the page. An open edit
// dialog goes before that buffer.
Q_DECLARE_LOGGING_CATEGORY(text_window_log)

ProofreadTextHost::ProofreadTextHost(BookTextWindow *window_, EditorGetter editor, LanguageGetter language,
                                     SaveCallback save, bool edit_page)
    : window(window_), _editor(std::move(editor)), _language(std::move(language)), _save(std::move(save)),
      _edit_page(edit_page) {}

QPlainTextEdit *ProofreadTextHost::editor() { return _editor ? _editor() : nullptr; }
QString ProofreadTextHost::language() { return _language ? _language() : QString(); }
std::optional<int> ProofreadTextHost::page() { return window ? window->current_page : std::nullopt; }
std::optional<qint64> ProofreadTextHost::book_id() { return window ? window->book_id : std::nullopt; }

void ProofreadTextHost::save(int page_step, bool keep_open) {
    if (_save) _save(page_step, keep_open);
}

std::optional<int> ProofreadTextHost::page_count() { return window ? window->_total_pages() : std::nullopt; }

QString ProofreadTextHost::pdf_path() {
    return window && window->viewer.pdf_path ? window->viewer.pdf_path() : QString();
}

// Yields at most one password. An empty one counts as none, so the list is then empty and holds no
// empty string.
QStringList ProofreadTextHost::pdf_passwords() {
    if (!window || !window->viewer.pdf_password) return {};
    const std::optional<QString> password = window->viewer.pdf_password();
    return password && !password->isEmpty() ? QStringList{*password} : QStringList{};
}

std::optional<QString> ProofreadTextHost::first_colour(const QString &language, const QString &text,
                                                       std::optional<int> page) {
    return window ? window->_proofread_first_colour(language, text, page) : std::nullopt;
}

// Gives one entry per diagram, in the order fetch_page_text_and_diagrams returns them, with
// nothing where the marks could not be read. Dropping that empty entry would shift later marks
// onto the wrong diagrams: if the second of three fails, the list is marks, nothing, marks.
QList<std::optional<translator::FrameMarks>> ProofreadTextHost::diagram_marks(int page) {
    QList<std::optional<translator::FrameMarks>> marks;
    if (!window || !window->book_id) return marks;
    const QList<PageDiagram> diagrams = fetch_page_text_and_diagrams(*window->book_id, page, language()).second;
    // Leaving here also keeps the query below from being built with an empty IN list.
    if (diagrams.isEmpty()) return marks;
    QMap<qint64, QString> sgf;
    {
        QStringList marks_sql;
        QVariantList ids;
        for (const PageDiagram &d : diagrams) {
            marks_sql << get_placeholder();
            ids << d.dia_id;
        }
        const ScopedTextConnection use = db_connection(true);
        for (const Row &row :
             use->execute(QStringLiteral("SELECT diagram_id, sgf FROM book_diagrams WHERE diagram_id IN (%1)")
                              .arg(marks_sql.join(u',')),
                          ids)
                 .fetchall())
            sgf.insert(row[0].toLongLong(), row[1].toString());
    }
    for (const PageDiagram &d : diagrams) {
        try {
            marks.append(editor::diagram_marks::frame_marks(sgf.value(d.dia_id), d.n_var));
        } catch (const std::exception &e) {
            qCDebug(text_window_log, "No move colours for diagram %lld/%d: %s", d.dia_id, d.n_var, e.what());
            marks.append(std::nullopt);
        }
    }
    return marks;
}

// A known, nonzero page count cuts the range: pages 8 to 12 of a 10 page book give 8, 9 and 10. A
// page without text in the language still gets its key, with an empty string.
QMap<int, QString> ProofreadTextHost::page_texts(int first, int last, const QString &language) {
    QMap<int, QString> texts;
    if (!window || !window->book_id) return texts;
    if (const std::optional<int> count = page_count(); count && *count) last = std::min(last, *count);
    for (int page = first; page <= last; ++page)
        texts.insert(page, fetch_all_page_translations(*window->book_id, page).value(language));
    return texts;
}

void ProofreadTextHost::add_ocr_rule(QWidget *parent, const QString &find, const QString &replacement) {
    if (!window) return;
    BookTextWindow *viewer = window;
    const QString language = this->language();
    guarded(parent, [&] {
        book::add_rule(parent, dictionary_path(viewer), viewer_book_id(viewer), language, find, replacement);
    });
}

QString ProofreadTextHost::add_terminology_word(const QString &word, const QString &language) {
    return book::add_terminology_word(word, language);
}

// ---- the window's side ----

std::optional<QString> BookTextWindow::_proofread_first_colour(const QString &language, const QString &text,
                                                               std::optional<int> page) {
    std::optional<QString> colour = translator::first_move_colour(text);
    const std::optional<int> at = page ? page : current_page;
    if (colour || !book_id || !at) return colour;
    // Without a colour in the text itself, the nearest earlier page that has one decides, over at
    // most 11 pages: page 20 looks at 19 down to 9, page 5 at 4 down to 1, and page 1 at none.
    // These are stored texts, so unsaved edits there do not count.
    for (int p = *at - 1; p >= std::max(1, *at - 11); --p) {
        try {
            if ((colour = translator::first_move_colour(fetch_all_page_translations(*book_id, p).value(language))))
                return colour;
        } catch (const std::exception &e) {
            qCDebug(text_window_log, "Could not inspect page %d for move parity: %s", p, e.what());
            // An unreadable page ends the search, because a colour found further back would pass
            // over moves that are unknown here.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Each call refills the one hidden buffer and so replaces unsaved text in it. Hosts made earlier
// share that buffer, but keep the language and start text captured when they were made.
std::shared_ptr<translator::ProofreadHost> BookTextWindow::_proofread_text_host() {
    if (!_proofread_buffer) {
        _proofread_buffer = new QPlainTextEdit(this);
        _proofread_buffer->hide();
    }
    const QString language = current_language;
    const QString start = texts_by_lang.value(language);
    _proofread_buffer->setPlainText(start);
    QPointer<QPlainTextEdit> buffer = _proofread_buffer;
    QPointer<BookTextWindow> self(this);
    return std::make_shared<ProofreadTextHost>(
        this, [buffer]() -> QPlainTextEdit * { return buffer; }, [language] { return language; },
        [self, buffer, language, start](int page_step, bool) {
            if (!self || !buffer) return;
            // White space at the end is cut from both texts before they are compared, so a page
            // that gained just a final newline is not stored.
            QString text = buffer->toPlainText();
            if (text.endsWith(u'\n')) text.chop(1);
            while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
            QString before = start;
            while (!before.isEmpty() && before.back().isSpace()) before.chop(1);
            // An emptied buffer is not stored either: the saved text stays, and the page step or
            // reload below still runs.
            if (!text.isEmpty() && text != before) {
                QMap<QString, QString> texts;
                for (auto it = self->texts_by_lang.begin(); it != self->texts_by_lang.end(); ++it)
                    if (!it.value().trimmed().isEmpty()) texts.insert(it.key(), it.value());
                texts.insert(language, text);
                try {
                    self->_persist_all_translations(texts);
                } catch (const std::exception &e) {
                    qCCritical(text_window_log, "[BookTextWindow] Failed to save page %lld/%d: %s",
                               self->book_id.value_or(0), self->current_page.value_or(0), e.what());
                    toolkit::dialogs().show_error(self, QStringLiteral("Save Error"),
                                                  QStringLiteral("Could not save the page: ") +
                                                      QString::fromUtf8(e.what()));
                    // Leaving before the page step keeps the edited text in the buffer, so the
                    // save can be tried again.
                    return;
                }
                self->_queue_pdf_rebuild(int(texts.size()));
            }
            const std::optional<int> page = self->current_page;
            const std::optional<int> total = self->_total_pages();
            // A step past either end is dropped: on page 10 of 10 a step of 1 would give 11, so
            // page 10 is reloaded instead. Without a known total just the lower end is checked.
            const bool moves = page_step != 0 && page && *page + page_step >= 1 &&
                               (!total || *page + page_step <= *total);
            if (moves) self->_change_page(page_step);
            else if (page) self->update_for_page(self->book_id, *page);
        });
}

void BookTextWindow::_attach_proofread_to_text() {
    auto *dialog = qobject_cast<translator::ProofreadDialog *>(_proofread_window.data());
    if (!dialog || dialog->is_destroyed()) return;
    // An open edit dialog has its own host; attaching the hidden buffer now would pull the
    // proofreading window away from it.
    if (_active_book_text_edit_dialog && _active_book_text_edit_dialog()) return;
    if (!book_id || !current_page) return;
    dialog->attach(_proofread_text_host());
}

void BookTextWindow::_open_proofread(std::shared_ptr<translator::ProofreadHost> host) {
    if (!book_id || !current_page) {
        toolkit::dialogs().show_info(this, QStringLiteral("Proofread"), QStringLiteral("No page is currently loaded."));
        return;
    }
    if (!host) {
        // The open edit dialog's host is preferred, so corrections land in the text being edited;
        // the hidden buffer also serves when that host is not set.
        if (_active_book_text_edit_dialog && _active_book_text_edit_dialog() && _proofread_edit_host)
            host = _proofread_edit_host;
        else host = _proofread_text_host();
    }
    auto *dialog = qobject_cast<translator::ProofreadDialog *>(_proofread_window.data());
    // A living proofreading window gets the new host and comes to the front, and no second one is
    // made.
    if (dialog && !dialog->is_destroyed()) {
        dialog->attach(std::move(host));
        if (dialog->isMinimized()) dialog->showNormal();
        dialog->raise();
        return;
    }
    _proofread_window = new translator::ProofreadDialog(this, std::move(host), viewer.settings_manager);
}

} // namespace eklo::book
