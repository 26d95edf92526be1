// Fonts, options, closing, the problem-book entries and palette insertion of the book text window.
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/text_window_inline_owner.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/ui.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLoggingCategory>
#include <QScrollBar>

namespace eklo::book {

// Carries out the window's option changes, its menu entries and its closing. Option handlers store
// the new value where it is kept in the settings, then bring the inline diagram pages up to date,
// mostly through _refresh_inline_pages, which drops the old pages and has _show_inline_language
// build the one for the current tab. The diagram entries find their diagram by the selector's row
// in _diagram_items, so both must hold the same diagrams in the same order. Host callbacks are
// optional: without one, an entry does nothing further or falls back to another callback.
Q_DECLARE_LOGGING_CATEGORY(text_window_log)

QPlainTextEdit *BookTextWindow::edit_dialog_editor() const {
    // The getter can outlast its dialog, so it is asked after the dialog has reported that it
    // still exists.
    if (!_active_book_text_edit_dialog || !_active_book_text_edit_dialog() || !_active_book_text_editor) return nullptr;
    return _active_book_text_editor();
}

void BookTextWindow::change_font_size(int delta) {
    // At a limit the size stays put: 23 with a delta of 3 gives 24. The font is still applied and
    // stored again.
    font_size = std::clamp(font_size + delta, TEXT_FONT_SIZE_MIN, TEXT_FONT_SIZE_MAX);
    _apply_font();
}

void BookTextWindow::set_font_family(const QString &family) {
    font_family = family.isEmpty() ? QStringLiteral("Segoe UI") : family;
    // The variable is written when it differs, so a choice that came from the variable itself is
    // not written back to it.
    if (font_family_var.get() != font_family) font_family_var.set(font_family);
    _apply_font();
}

void BookTextWindow::_apply_font() {
    const QFont font = toolkit::font_in_points(font_family, font_size);
    for (toolkit::TaggedText *text : std::as_const(text_widgets)) text->setFont(font);
    if (viewer.settings_manager) {
        // The widgets already have the font here, so a failed save costs the stored value, not the
        // display. If storing the family fails, the size is not tried.
        const bool stored = viewer.settings_manager->set(QStringLiteral("text_window_font_family"), font_family) &&
                            viewer.settings_manager->set(QStringLiteral("text_window_font_size"), font_size);
        if (!stored)
            qCDebug(text_window_log, "[BookTextWindow] Failed to save font settings: %s",
                    qPrintable(viewer.settings_manager->last_error()));
    }
    _refresh_inline_pages();
}

void BookTextWindow::_change_diagram_display() {
    _store(QStringLiteral("text_diagram_display"), diagram_display_mode.get());
    _refresh_inline_pages();
}

void BookTextWindow::_change_diagram_coordinates() {
    _store(QStringLiteral("text_diagram_coordinates"), diagram_coordinates.get());
    // Coordinates can be switched on a living page, so the pages are kept; an entry whose page is
    // gone is null and skipped.
    for (const QPointer<inline_page::InlineDiagramPage> &page : std::as_const(_inline_pages))
        if (page) page->set_coordinates(diagram_coordinates.get());
}

namespace {
std::shared_ptr<InlineBoardMaker> &installed_inline_boards() {
    // Made on first use, so installing does not depend on the order in which the program's statics
    // are set up. It is null until boards are installed.
    static std::shared_ptr<InlineBoardMaker> boards;
    return boards;
}
} // namespace

void install_inline_boards(std::shared_ptr<InlineBoardMaker> boards) { installed_inline_boards() = std::move(boards); }

void BookTextWindow::_refresh_inline_pages() {
    if (!text_notebook) return; // before the window's fields exist
    // deleteLater waits for the event loop, so a page whose own event led here is not destroyed
    // while that event is still being handled.
    for (const QPointer<inline_page::InlineDiagramPage> &page : std::as_const(_inline_pages))
        if (page) page->deleteLater();
    _inline_pages.clear();
    // Both conditions are needed: hiding the texts without installed boards would leave the tabs
    // empty.
    const bool diagrams = diagram_display_mode.get() == QLatin1String("diagrams") && installed_inline_boards();
    for (const QString &code : language_codes) {
        if (toolkit::TaggedText *text = text_widgets.value(code)) text->setVisible(!diagrams);
        if (QScrollBar *bar = _text_scrollbars.value(code)) bar->setVisible(!diagrams);
    }
    // The other languages get their page when their tab is selected, so one refresh builds at most
    // one page.
    _show_inline_language(current_language);
}

void BookTextWindow::_show_inline_language(const QString &language) {
    const std::shared_ptr<InlineBoardMaker> &boards = installed_inline_boards();
    if (diagram_display_mode.get() != QLatin1String("diagrams") || !boards) return;
    // Null both for a language without an entry and for a page that has been destroyed, so either
    // is built anew.
    if (_inline_pages.value(language)) return;
    toolkit::TaggedText *text = text_widgets.value(language);
    if (!text) return;
    QWidget *tab = text->parentWidget();
    // The owner must exist before the page it is handed to; it gets its parent once the page is
    // there.
    auto *owner = new TextWindowInlineOwner(*this, boards);
    auto *page = new inline_page::InlineDiagramPage(tab, *owner, language, texts_by_lang.value(language),
                                                    _diagram_items);
    owner->setParent(page); // goes with its page
    if (auto *row = qobject_cast<QBoxLayout *>(tab->layout())) row->insertWidget(0, page, 1);
    page->show();
    _inline_pages.insert(language, page);
}

// Records the key that update_for_page compares. With page 12 showing first diagram 40 and n_var
// 1, the key is (12, 40, 1), and a reload of that page finds it unchanged.
void BookTextWindow::_remember_auto_open_setting() {
    // Switching the option on opens nothing on the page already shown.
    if (current_page && !_diagram_items.isEmpty())
        _last_auto_open_key = std::tuple{*current_page, _diagram_items.first().dia_id, _diagram_items.first().n_var};
}

void BookTextWindow::_remember_pdf_update_setting() {
    _store(QStringLiteral("problem_book_pdf_rebuild_on_text_close"), rebuild_pdf_on_close_var.get());
}

void BookTextWindow::_toggle_full_board_preference() {
    // Done before the host is looked at, so the inline boards are rebuilt even when the host
    // offers no toggle.
    _refresh_inline_pages();
    if (!viewer._on_toggle_show_full_board) return;
    try {
        // The host's variable is brought in line before its handler runs, so the handler finds the
        // new value there.
        if (viewer.show_full_board_var && viewer.show_full_board_var->get() != show_full_board_var.get())
            viewer.show_full_board_var->set(show_full_board_var.get());
        viewer._on_toggle_show_full_board();
    } catch (const std::exception &e) {
        qCDebug(text_window_log, "[BookTextWindow] Failed to toggle full board preference: %s", e.what());
    }
}

void BookTextWindow::_open_settings() {
    if (!on_settings) {
        qCInfo(text_window_log) << "[BookTextWindow] Settings handler not provided";
        return;
    }
    try {
        on_settings();
    } catch (const std::exception &e) {
        qCWarning(text_window_log, "[BookTextWindow] Failed to open settings: %s", e.what());
    }
}

void BookTextWindow::_open_contents() {
    if (viewer.open_table_of_contents) viewer.open_table_of_contents();
    else if (viewer._show_contents) viewer._show_contents();
}

void BookTextWindow::_open_pdf_styles() {
    if (viewer._edit_problem_book_layout) viewer._edit_problem_book_layout();
}

void BookTextWindow::_add_diagram() {
    if (viewer._add_diagram_to_current_page) viewer._add_diagram_to_current_page();
}

std::optional<int> BookTextWindow::selected_diagram_index() const {
    const int index = diagram_combo ? diagram_combo->currentIndex() : -1;
    // Also covers the moment of a page change when the list is already replaced and the selector
    // still holds the old rows.
    if (index < 0 || index >= _diagram_items.size()) return std::nullopt;
    return index;
}

void BookTextWindow::_open_answer_board_area() {
    if (!viewer._open_answer_board_area) return;
    const QString title = QStringLiteral("Answer / Board Area");
    const int count = int(_diagram_items.size());
    if (count == 0) {
        toolkit::dialogs().show_info(this, title, QStringLiteral("There are no diagrams on this page."));
        return;
    }
    // The user counts from 1 and the selector from 0: selected row 2 is offered as 3, and the
    // answer 3 selects row 2 again. Without a selection, 1 is offered.
    const int initial = selected_diagram_index().value_or(0) + 1;
    const std::optional<int> number = toolkit::dialogs().ask_integer(
        this, title, QStringLiteral("Diagram number on this page (1-%1):").arg(count), initial, 1, count);
    if (!number || *number < 1 || *number > count) return;
    diagram_combo->setCurrentIndex(*number - 1);
    // A copy, so the entry stays valid if the list is replaced during a dialog or the host's call.
    const PageDiagram diagram = _diagram_items.at(*number - 1);
    if (diagram.n_var <= 0) {
        toolkit::dialogs().show_info(
            this, title, QStringLiteral("Diagram %1 is a problem diagram. Select an answer diagram.").arg(*number));
        return;
    }
    viewer._open_answer_board_area(diagram.dia_id, diagram.n_var);
}

void BookTextWindow::_insert_diagram() {
    if (!viewer._insert_answer_diagram_after_current) return;
    const QString title = QStringLiteral("Insert Dia");
    const std::optional<int> index = selected_diagram_index();
    if (!index) {
        toolkit::dialogs().show_info(this, title, QStringLiteral("Select the current answer diagram first."));
        return;
    }
    const PageDiagram diagram = _diagram_items.at(*index);
    if (diagram.n_var <= 0) {
        toolkit::dialogs().show_info(this, title, QStringLiteral("Insert Dia is available on answer pages."));
        return;
    }
    viewer._insert_answer_diagram_after_current(diagram.dia_id, diagram.n_var);
}

// Call it after the texts are stored, since each outcome reports them as saved. The redraw runs
// within this call; an exception or a false result adds the failure note to the status.
void BookTextWindow::_queue_pdf_rebuild(int saved_languages) {
    const QString saved = QStringLiteral("Page text saved (%1 languages)").arg(saved_languages);
    if (!viewer.redraw_problem_book_page_from_database) {
        _set_status(saved);
        return;
    }
    bool redrawn = false;
    try {
        redrawn = viewer.redraw_problem_book_page_from_database(current_page.value_or(1));
    } catch (const std::exception &e) {
        qCCritical(text_window_log, "[BookTextWindow] Local PDF page redraw failed: %s", e.what());
    }
    _set_status(redrawn ? QStringLiteral("Page text and PDF saved (%1 languages)").arg(saved_languages)
                        : saved + QStringLiteral("; local PDF update failed"));
}

bool BookTextWindow::_insert_book_text_palette_value(const QString &value) {
    bool active = false;
    try {
        // A failing check counts as no open dialog, which leads to the bell and a false result.
        active = _active_book_text_edit_dialog && _active_book_text_edit_dialog();
    } catch (const std::exception &) {
        active = false;
    }
    if (!active || !_active_book_text_inserter) {
        toolkit::bell();
        return false;
    }
    _active_book_text_inserter(value);
    if (_active_book_text_palette_status) {
        // The text is already inserted at this point, so a failing status line does not change the
        // result.
        try {
            _active_book_text_palette_status(QStringLiteral("Palette text inserted"));
        } catch (const std::exception &) {
        }
    }
    return true;
}

void BookTextWindow::_save_geometry_now() {
    if (!viewer.settings_manager) return;
    // The visible flag is cleared when this window is closed on its own; while the whole viewer
    // closes, the flag keeps its stored value.
    const bool ok = viewer.settings_manager->set(QStringLiteral("text_window_geometry"), geometry_string()) &&
                    ((viewer.closing_book_viewer && viewer.closing_book_viewer()) ||
                     viewer.settings_manager->set(QStringLiteral("text_window_visible"), false));
    if (!ok)
        qCWarning(text_window_log).noquote()
            << "[BookTextWindow] Error saving geometry: " << viewer.settings_manager->last_error();
}

void BookTextWindow::_on_close() {
    if (is_destroyed()) return;
    _save_geometry_now();
    // The host lets go of the window while it still exists; destroying it comes last.
    if (viewer.detach_text_window) viewer.detach_text_window(this);
    destroy_window();
}

} // namespace eklo::book
