/*
 * Forwards test calls and state access to the underscore-named members of one BookTextWindow.
 * Operations pass their arguments straight through, while the state accessors hand out references
 * to the window's own members, so what a test assigns is what the window reads next. The peer
 * keeps no copy of anything, so it is only a view and must not be used after its window is
 * destroyed.
 */
#pragma once
// What tests reach of the book text window beyond its public face: the operations its menus, buttons and palettes call, and the page state they read.
#include "eklo_book/text/window/book_text_window.h"

namespace eklo::book {

class BookTextWindowTestPeer {
public:
    explicit BookTextWindowTestPeer(BookTextWindow &window) : w_(window) {}

    // The reference is to the std::function itself, so a test can call it, replace it by
    // assignment or empty it; an empty one throws when called.
    std::function<QPlainTextEdit *()> &active_book_text_editor() { return w_._active_book_text_editor; }
    QString &active_book_style() { return w_._active_book_style; }
    void add_diagram() { w_._add_diagram(); }
    std::optional<QVariantMap> &book_text_style_profile() { return w_._book_text_style_profile; }
    void change_diagram_coordinates() { w_._change_diagram_coordinates(); }
    void change_diagram_display() { w_._change_diagram_display(); }
    void change_page(int delta) { w_._change_page(delta); }
    void configure_markup_tags(toolkit::TaggedText *widget, bool selection_actions = true) {
        w_._configure_markup_tags(widget, selection_actions);
    }
    QList<PageDiagram> &diagram_items() { return w_._diagram_items; }
    // Assigning std::nullopt through this reference clears the window's context.
    std::optional<BookTextWindow::DiagramReferenceContext> &diagram_reference_context() {
        return w_._diagram_reference_context;
    }
    QList<QWidget *> &embedded_marker_widgets() { return w_._embedded_marker_widgets; }
    // A QPointer turns null when its page is destroyed but its key stays in the map, so check the
    // value before using it.
    QMap<QString, QPointer<inline_page::InlineDiagramPage>> &inline_pages() { return w_._inline_pages; }
    bool insert_book_text_palette_value(const QString &value) { return w_._insert_book_text_palette_value(value); }
    void insert_diagram() { w_._insert_diagram(); }
    void insert_markup_to_widget(toolkit::TaggedText *widget, const QString &text) {
        w_._insert_markup_to_widget(widget, text);
    }
    std::optional<std::tuple<int, qint64, int>> &last_auto_open_key() { return w_._last_auto_open_key; }
    void goto_page(int page_number) { w_._goto_page(page_number); }
    void on_close() { w_._on_close(); }
    void on_diagram_selected() { w_._on_diagram_selected(); }
    void on_page_entry() { w_._on_page_entry(); }
    void open_answer_board_area() { w_._open_answer_board_area(); }
    void open_contents() { w_._open_contents(); }
    void open_pdf_styles() { w_._open_pdf_styles(); }
    // With no argument a null host goes on to the window.
    void open_proofread(std::shared_ptr<translator::ProofreadHost> host = nullptr) { w_._open_proofread(host); }
    void persist_all_translations(const QMap<QString, QString> &texts) { w_._persist_all_translations(texts); }
    void populate_text(const QString &page_text, const QList<PageDiagram> &diagrams) {
        w_._populate_text(page_text, diagrams);
    }
    std::optional<QString> proofread_first_colour(const QString &language, const QString &text,
                                                  std::optional<int> page = std::nullopt) {
        return w_._proofread_first_colour(language, text, page);
    }
    // Unlike the accessors above it, this returns a shared_ptr by value, so the caller shares
    // ownership of the host.
    std::shared_ptr<translator::ProofreadHost> proofread_text_host() { return w_._proofread_text_host(); }
    // Turns null by itself once the window it points to is destroyed, which lets a test check
    // that.
    QPointer<QWidget> &proofread_window() { return w_._proofread_window; }
    void queue_pdf_rebuild(int saved_languages) { w_._queue_pdf_rebuild(saved_languages); }
    void remember_auto_open_setting() { w_._remember_auto_open_setting(); }
    void remember_pdf_update_setting() { w_._remember_pdf_update_setting(); }
    std::function<bool()> &active_book_text_edit_dialog() { return w_._active_book_text_edit_dialog; }
    std::function<void(const QString &)> &active_book_text_inserter() { return w_._active_book_text_inserter; }
    std::function<void(const QString &)> &active_book_text_palette_status() {
        return w_._active_book_text_palette_status;
    }
    void toggle_full_board_preference() { w_._toggle_full_board_preference(); }

private:
    // A reference member, so a peer is bound to one window for life and cannot be assigned to
    // another.
    BookTextWindow &w_;
};

} // namespace eklo::book
