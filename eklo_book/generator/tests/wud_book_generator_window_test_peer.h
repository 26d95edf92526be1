/*
 * Opens the generator window's internal steps and state to tests by forwarding each call to the
 * window it was given. Actions and option readers pass straight through, so a test runs the
 * window's own code and not a copy of it. A few accessors return references instead, through which
 * a test can put the window into a state that is hard to reach by clicking. It compiles only while
 * the window class grants this one access.
 */
#pragma once
// What tests reach of the book generator window beyond its public face: the steps its buttons run,
// the options it reads and the state of its text work.
#include "eklo_book/editor/wud_text/material_headings.h"
#include "eklo_book/generator/wud_book_generator_window.h"

namespace eklo::book::generator {

// Holds nothing but a reference, so tests make a temporary one for each call. The window must
// outlive it.
class WUDBookGeneratorWindowTestPeer {
public:
    explicit WUDBookGeneratorWindowTestPeer(WUDBookGeneratorWindow &window) : w_(window) {}

    // Throws ValueError when the window has no PDF path.
    QString current_pdf_path() const { return w_._current_pdf_path(); }
    // Empty when the book field gives no book, and no database connection is opened then.
    QMap<int, QList<QRectF>> diagram_exclusion_boxes_for_range(int start_page, int end_page) const {
        return w_._diagram_exclusion_boxes_for_range(start_page, end_page);
    }
    editor::wud_text::SourceReader source_reader() const { return w_._source_reader(); }
    bool load_bool_setting(const QString &key, bool fallback) const { return w_._load_bool_setting(key, fallback); }
    QString load_string_setting(const QString &key, const QString &fallback) const {
        return w_._load_string_setting(key, fallback);
    }
    // Gives the fallback for text that is not a number and also for 0.
    int load_int_setting(const QString &key, int fallback) const { return w_._load_int_setting(key, fallback); }

    void clean_extra_text_file() { w_._clean_extra_text_file(); }
    void clean_main_text_file() { w_._clean_main_text_file(); }
    std::pair<int, int> extra_text_range() const { return w_._extra_text_range(); }
    std::pair<int, int> main_text_range() const { return w_._main_text_range(); }
    bool fill_series_main_text_ranges(bool show_message = true) {
        return w_._fill_series_main_text_ranges(show_message);
    }
    std::optional<SeriesStructure> series_main_text_structure() const { return w_._series_main_text_structure(); }
    QString main_text_layout_mode(int page) const { return w_._main_text_layout_mode(page); }

    // A writable reference: assigning a block here makes the styling steps use the rules of that
    // block's layout.
    std::optional<MaterialBlock> &material_override() { return w_._material_override; }
    editor::material_headings::MaterialOwner material_owner() const { return w_.material_owner(); }
    // Paths of files made from the book's source, such as the raw file of a page range or a styled
    // copy.
    QSet<QString> &source_derivatives() { return w_._source_derivatives; }
    // Writable, so that a test can pretend an extraction is running.
    bool &source_extracting() { return w_._source_extracting; }
    // The first part of the pair is the path of the file written.
    std::pair<QString, int> styled_book_text(bool structured = false, bool refresh = false) {
        return w_._styled_book_text(structured, refresh);
    }
    void open_book_text_source() { w_._open_book_text_source(); }
    void refresh_book_text_source() { w_._refresh_book_text_source(); }
    QMap<int, QString> structured_page_texts(int first, int last) const {
        return w_._structured_page_texts(first, last);
    }
    QList<std::pair<int, QString>> structured_source_entries(const QString &path, int first, int last) const {
        return w_._structured_source_entries(path, first, last);
    }

    QString default_toc_json_path() const { return w_._default_toc_json_path(); }
    ScriptProgressWindow *run_local_toc_preview() { return w_._run_local_toc_preview(); }
    ScriptProgressWindow *run_gemini_toc_preview() { return w_._run_gemini_toc_preview(); }
    void import_toc_json_into_book(bool write_toc_pages = false) { w_._import_toc_json_into_book(write_toc_pages); }
    void detail_toc_from_modified_text() { w_._detail_toc_from_modified_text(); }

private:
    WUDBookGeneratorWindow &w_;
};

} // namespace eklo::book::generator
