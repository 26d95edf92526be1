/*
 * Gives tests public methods for operations that the viewer window and the merge dialog keep to
 * themselves. A peer holds a reference to one window, and its methods pass straight on to the
 * member of the same name with a leading underscore. It adds no checks and no state, so a peer can
 * be made afresh for a single call.
 */
#pragma once
// What tests reach of the PDF viewer and its merge dialog beyond their public face: the operations their menus, buttons and keys call.
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"

namespace eklo::book::pdf_viewer {

class MultiplePdfMergeDialogTestPeer {
public:
    explicit MultiplePdfMergeDialogTestPeer(MultiplePdfMergeDialog &window) : w_(window) {}

    void add_pdfs() { w_._add_pdfs(); }
    void browse_output() { w_._browse_output(); }
    // Nothing is returned by these calls; a test judges them by the window's state, the dialogs
    // asked and the files written.
    void merge() { w_._merge(); }
    void move_selected(int direction) { w_._move_selected(direction); }
    void remove_selected() { w_._remove_selected(); }

private:
    // A reference, not an owner: the window has to outlive the peer.
    MultiplePdfMergeDialog &w_;
};

class PDFViewerWindowTestPeer {
public:
    explicit PDFViewerWindowTestPeer(PDFViewerWindow &window) : w_(window) {}

    void create_book_from_current_pdf() { w_._create_book_from_current_pdf(); }
    // The index counts from 0, so display_page(4) shows page 5.
    void display_page(int index) { w_._display_page(index); }
    void edit_delete_pages() { w_._edit_delete_pages(); }
    void edit_insert_pdf() { w_._edit_insert_pdf(); }
    void edit_merge_multiple_pdfs() { w_._edit_merge_multiple_pdfs(); }
    void edit_merge_two_pdfs() { w_._edit_merge_two_pdfs(); }
    void edit_move_active_page() { w_._edit_move_active_page(); }
    void edit_sort_booklet_pages() { w_._edit_sort_booklet_pages(); }
    void edit_split_and_sort_booklet() { w_._edit_split_and_sort_booklet(); }
    void edit_split_vertical_spreads() { w_._edit_split_vertical_spreads(); }
    void edit_swap_page_with_next() { w_._edit_swap_page_with_next(); }
    void first_page() { w_._first_page(); }
    void fit_page() { w_._fit_page(); }
    void goto_page() { w_._goto_page(); }
    void insert_blank_page() { w_._insert_blank_page(); }
    void jump_pages(int delta) { w_._jump_pages(delta); }
    void last_page() { w_._last_page(); }
    void load_pdf(const QString &path) { w_._load_pdf(path); }
    void next_page() { w_._next_page(); }
    void open_crop_dialog() { w_._open_crop_dialog(); }
    void open_edit_panel() { w_._open_edit_panel(); }
    void open_password_dialog() { w_._open_password_dialog(); }
    void open_text_extraction() { w_._open_text_extraction(); }
    void prev_page() { w_._prev_page(); }
    void zoom_in() { w_._zoom_in(); }
    void zoom_out() { w_._zoom_out(); }

private:
    // Questions are asked inside the forwarded call, so their answers must be scripted before it
    // is made.
    PDFViewerWindow &w_;
};

} // namespace eklo::book::pdf_viewer
