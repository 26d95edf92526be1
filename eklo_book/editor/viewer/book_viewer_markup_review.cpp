// BookViewer's markup review: the review window over this window's refinement engine, one per
// main window, and the commands that open it.
#include "eklo_book/editor/detection/markup_refinement_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QJsonValue>

namespace eklo::book {

// Opens the markup review window or brings back the one already open, so that a main window has a
// single review at a time. A new window gets a host of callbacks for pages, previews, stored rows,
// apply, remove, undo and settings, which lead back into the refinement methods of this viewer.
// Automatic markup and the whole-book scan are the same call with different page ranges. A
// document and a book id are required.
void BookViewer::_open_diagram_markup_refinement_dialog(std::optional<int> start_page, std::optional<int> end_page,
                                                        bool auto_start) {
    if (!doc || !book_id) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Warning, QStringLiteral("Markup refinement"),
                                        QStringLiteral("Open a database book before reviewing diagram markup."));
        return;
    }
    if (auto *open = qobject_cast<DiagramMarkupRefinementDialog *>(_markup_refinement_window.data());
        open && !open->is_destroyed()) {
        // A running automatic review keeps its range. Otherwise a given start page sets a new one,
        // and a missing end means a single page: start 7 without an end gives 7 to 7.
        if (!open->auto_running() && start_page) {
            open->set_range(*start_page, end_page.value_or(*start_page));
            if (auto_start) {
                // Automatic confirmation is unticked before the review starts, so the restarted
                // run does not inherit that choice from earlier use of the window.
                open->auto_confirm->setChecked(false);
                open->start_review();
            }
        }
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    MarkupReviewHost host;
    host.page_count = [this] { return _doc_page_count(); };
    host.current_page = [this] { return current_page_index + 1; };
    host.pages = [this](int start, int end, bool unmarked) { return _markup_refinement_pages(start, end, unmarked); };
    host.build_preview = [this](int page, bool find_missing) {
        return _build_markup_refinement_preview(page, find_missing);
    };
    host.stored_rows = [this](int page) { return _markup_refinement_rows(page); };
    // Goes to the variant that also handles missing boxes, not to the plain apply.
    host.apply = [this](const QList<PreviewItem> &items) { return _apply_markup_refinement_with_missing(items); };
    host.remove = [this](const QList<PreviewItem> &items) { return _delete_markup_refinement_items(items); };
    host.undo = [this] { return _undo_markup_refinement(); };
    host.open_manual_edit = [this](int page) { _open_markup_editor_at_page(page); };
    // Without a settings manager both callbacks stay unset. With one, they capture its raw
    // pointer, so it has to live as long as the window uses them.
    if (BookEditorSettings *settings = settings_manager.get()) {
        host.read_setting = [settings](const QString &key) { return settings->get(key).toVariant(); };
        host.write_setting = [settings](const QString &key, const QVariant &value) {
            settings->set(key, QJsonValue::fromVariant(value));
        };
    }
    auto *window = new DiagramMarkupRefinementDialog(std::move(host), this, start_page, end_page, auto_start);
    // Remembered so that the next call finds this window instead of building a second one.
    _markup_refinement_window = window;
    window->show();
}

// Passes the current page as both ends of the range and asks for an immediate start.
void BookViewer::_open_automatic_markup() {
    const int page = current_page_index + 1;
    _open_diagram_markup_refinement_dialog(page, page, true);
}

// The lower bound of 1 keeps the range in order: 240 pages give 1 to 240, and a count of 0 gives 1
// to 1.
void BookViewer::_scan_entire_book() { _open_diagram_markup_refinement_dialog(1, std::max(1, _doc_page_count())); }

} // namespace eklo::book
