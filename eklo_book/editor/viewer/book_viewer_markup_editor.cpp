// The book markup editor opened over the window's document: the window lends its document, the
// answer redraw into the open PDF and its page and text window that follow a redraw.
#include "eklo_book/editor/detection/markup_editor.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

namespace {

// Opens the markup editor over the document of this window and connects the two by callbacks. The
// editor asks for the document, has answer images replaced in the PDF and reports a changed page
// through the host; the window redraws in reply and brings its text window along. The callbacks
// capture the window, so it has to outlive their use.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.markup_editor"));
    return logger;
}

} // namespace

// Returns the shown editor, or null when there is no open database book or the opening failed. In
// both null cases the user has already been told.
BookMarkupEditor *BookViewer::_open_markup_editor() {
    if (!doc || !book_id) {
        toolkit::dialogs().show_warning(
            this, QStringLiteral("Warning"),
            QStringLiteral("Не удается открыть редактор разметки.\nНужна открытая книга из базы данных."));
        return nullptr;
    }
    try {
        MarkupEditorHost host;
        // The pointer is fetched at the time of the call, so the editor gets whatever document the
        // window holds then.
        host.document = [this]() -> PdfDocument * { return doc.get(); };
        host.confirm_answer_variation_change = [this] { return _confirm_answer_variation_change_enabled(); };
        // The choice is unpacked into separate arguments, and the rectangle moves from second
        // place to last.
        host.replace_answer_image = [this](int page_index, const QRectF &rect, const QString &sgf,
                                           const AnswerAreaChoice &choice) {
            _replace_answer_image_in_pdf(page_index, sgf, choice.variation, choice.area, choice.width, choice.height,
                                         rect);
        };
        host.pdf_changed = [this](int page_number) {
            _render_page();
            // The text window may be absent, of another type or already destroyed, and is then
            // passed over. An error in its update is swallowed, because the page itself has been
            // redrawn by then.
            if (auto *text = qobject_cast<BookTextWindow *>(book_text_window.data()); text && !text->is_destroyed()) {
                try {
                    text->update_for_page(*book_id, page_number);
                } catch (const std::exception &) {
                }
            }
        };
        // The editor counts pages from 1, the window from 0: index 4 opens page 5.
        auto *editor = new BookMarkupEditor(this, std::move(host), *book_id, current_page_index + 1);
        editor->show();
        return editor;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Error opening markup editor: %1").arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Ошибка открытия редактора разметки:\n") + core::error_text(e));
        return nullptr;
    }
}

} // namespace eklo::book
