/*
 * Wraps a borrowed window pointer and forwards calls straight to it. The peer keeps no state of
 * its own, so a fixture can build a fresh one for every call, and two peers on the same window see
 * the same things. Commands change the window and the accessors then show the outcome: go to a
 * page, read its diagrams, open one of them. Some accessors return references into the window,
 * through which a test can also plant values.
 */
#pragma once
// What tests and benchmarks reach of the reading window beyond its public face: the operations
// the menus, buttons and keys call, and the page's diagrams.
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/solver_window.h"
#include "eklo_reader/ui/inline_text.h"
#include "eklo_reader/ui/main_window.h"

#include <QPushButton>

namespace eklo::reader {

// A member that is not public can be used here only if its class names this one as a friend, so
// renaming this class or moving it to another namespace means changing that declaration too.
class ReaderWindowTestPeer {
public:
    // The window is not owned and not checked for null, so it must outlive the peer. Main and text
    // windows both fit, since the pointer is to their common base.
    explicit ReaderWindowTestPeer(ReaderWindowUI *window) : w_(window) {}

    void open_database_file(const QString &path) { w_->_open_database_file(path); }
    // The default here is the peer's own: the argument is always passed on, so a default changed
    // in the window does not reach callers of the peer.
    void connect_to_remote_database(bool restore_session = false) { w_->_connect_to_remote_database(restore_session); }
    void close_database() { w_->_close_database(); }
    void change_book() { w_->_change_book(); }

    void display_text(const QString &text) { w_->_display_text(text); }
    void change_diagram_display() { w_->_change_diagram_display(); }
    void change_diagram_coordinates() { w_->_change_diagram_coordinates(); }
    // A QPointer turns null once its widget is destroyed, so a test can keep the copy and check
    // later whether the page is gone.
    QPointer<QWidget> inline_page() const { return w_->_inline_page; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) { return w_->_get_diagram_for_viewer(dia_id); }
    void copy_selection() { w_->_copy_selection(); }
    const QList<QPointer<QWidget>> &embedded_marker_widgets() const { return w_->_embedded_marker_widgets; }

    void prev_page() { w_->_prev_page(); }
    void next_page() { w_->_next_page(); }
    void on_page_entry() { w_->_on_page_entry(); }
    void goto_page(int page_number) { w_->_goto_page(page_number); }

    void show_contents() { w_->_show_contents(); }
    toolkit::TopWindow *contents_window() const { return w_->_contents_window; }
    // Returns null, after an info box, when no book is open. Called on a text window, it still
    // gives the new window to the main window.
    ReaderWindowUI *new_text_window() { return w_->_new_text_window(); }
    // Deletion of the secondary windows may still be pending on return; send the DeferredDelete
    // events before checking that pointers to them are null.
    void on_close() { w_->_on_close(); }
    void close_secondary_windows() { w_->_close_secondary_windows(); }
    PdfViewerOpener pdf_viewer_opener() { return w_->_pdf_viewer_opener(); }
    // A reference to the window's own pointer, so a test can assign a viewer it built itself.
    QPointer<QWidget> &shared_pdf_viewer() { return w_->_shared_pdf_viewer; }

    // The window's live list for the current page, not a copy: go to the page first, and copy an
    // item that must outlast a page change.
    QList<PageDiagram> &diagram_items() { return w_->_diagram_items; }
    void open_diagram(const PageDiagram &diagram, bool automatic = false) { w_->_open_diagram(diagram, automatic); }
    void open_diagram_window(const PageDiagram &diagram) { w_->_open_diagram_window(diagram); }
    ProblemController &controller() { return w_->_controller(); }
    void solve_problems() { w_->_solve_problems(); }
    void problem_training() { w_->_problem_training(); }
    void problem_progress() { w_->_problem_progress(); }
    void problem_settings() { w_->_problem_settings(); }
    QPointer<QWidget> lightweight_diagram_viewer() const { return w_->_lightweight_diagram_viewer; }
    DiagramViewerSource *diagram_viewer_source() { return w_->_diagram_viewer_source(); }

    // the book's PDF and its photos
    std::pair<std::optional<QString>, QString> resolve_local_pdf_path(const QVariantMap &book) const {
        return w_->_resolve_local_pdf_path(book);
    }
    void open_pdf() { w_->_open_pdf(); }
    void open_pdf_if_page_has_no_text() { w_->_open_pdf_if_page_has_no_text(); }
    void restore_pdf_viewer_if_needed() { w_->_restore_pdf_viewer_if_needed(); }
    void refresh_open_pdf_viewer_for_book(const QVariantMap &book) { w_->_refresh_open_pdf_viewer_for_book(book); }
    const QStringList &pdf_temp_files() const { return w_->_pdf_temp_files; }
    // The third argument is fixed to true, so the other case cannot be reached from here.
    bool load_book_by_id(int id, int page = 1) { return w_->_load_book_by_id(id, page, true); }
    QPixmap photo_for_text(const book::markup::PictureToken &picture) { return w_->_photo_for_text(picture); }
    void open_photo_window(const book::markup::PictureToken &picture) { w_->_open_photo_window(picture); }
    // Also false when the window has no PDF button at all.
    bool pdf_controls_enabled() const { return w_->pdf_button && w_->pdf_button->isEnabled(); }

    // account, source, language, options, features
    void login_user() { w_->_login_user(); }
    void logout_user() { w_->_logout_user(); }
    void change_data_source() { w_->_change_data_source(); }
    void show_book_info() { w_->_show_book_info(); }
    void show_my_loans() { w_->_show_my_loans(); }
    void sync_server_library(bool quiet) { w_->_sync_server_library(quiet); }
    void show_about() { w_->_show_about(); }
    void show_how_to_use() { w_->_show_how_to_use(); }
    void on_content_language_changed(const QString &code) { w_->_on_content_language_changed(code); }
    void window_settings() { w_->_window_settings(); }
    void change_font_size(int delta) { w_->_change_font_size(delta); }
    void set_font_family(const QString &family) { w_->_set_font_family(family); }
    void add_bookmark_dialog() { w_->_add_bookmark_dialog(); }
    void manage_bookmarks() { w_->_manage_bookmarks(); }
    void find_in_page() { w_->_find_in_page(); }
    void find_in_book() { w_->_find_in_book(); }
    void report_text_error() { w_->_report_text_error(); }
    void on_full_board_changed() { w_->_on_full_board_changed(); }
    void on_auto_open_changed() { w_->_on_auto_open_changed(); }
    // Returned by reference so that a test can install its own function, which gets the dialog and
    // answers with a string or with nothing.
    std::function<std::optional<QString>(QDialog &)> &choose_source_hook() { return w_->choose_source_hook; }

    // One render pass's token insertion into a context of the window.
    static void insert_text_with_tokens(RenderContext &context, const QString &text) {
        context._insert_text_with_tokens(text);
    }

private:
    ReaderWindowUI *w_;
};

} // namespace eklo::reader
