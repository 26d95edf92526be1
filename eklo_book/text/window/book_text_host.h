#pragma once
// What the book text window asks of the book editor main window it stands beside. The main window
// fills the operations it offers; an empty operation makes the window's action do nothing.
#include "eklo_core/toolkit/variable.h"

#include <QString>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace eklo::book {

class BookEditorSettings;
class BookTextWindow;

struct BookTextHost {
    // The editor settings store; nothing: every setting takes its default and nothing is stored.
    BookEditorSettings *settings_manager = nullptr;
    std::function<std::optional<qint64>()> book_id;
    // True while the main window itself closes (the text window is then reopened at next start).
    std::function<bool()> closing_book_viewer;
    // Shared with the main window when it has one.
    std::optional<toolkit::BoolVar> show_full_board_var;

    std::function<void(BookTextWindow *)> detach_text_window;
    std::function<void()> open_settings;
    std::function<void()> open_table_of_contents;
    std::function<void()> _show_contents;
    std::function<void()> _edit_problem_book_layout;
    // "Replace..." of the page edit dialog: the book's replacement dialog over that dialog, working
    // on its active editor (language and page given).
    std::function<void(QWidget *dialog, QPlainTextEdit *editor, const QString &language, int page)>
        open_replace_in_editor;
    std::function<void()> _open_diagram_profile;
    // The open book's PDF (empty without one) and its password, for the photos of a page text.
    std::function<QString()> pdf_path;
    std::function<std::optional<QString>()> pdf_password;
    std::function<void()> _on_toggle_show_full_board;
    std::function<void(qint64 dia_id, int n_var)> _open_answer_board_area;
    std::function<void()> _add_diagram_to_current_page;
    std::function<void(qint64 dia_id, int n_var)> _insert_answer_diagram_after_current;
    std::function<QString()> _get_book_primary_language;
    std::function<bool(int page_number)> _is_pdf_index_navigation_page;
    std::function<std::optional<int>(qint64 dia_id, int source_page)> _find_later_page_for_diagram;
    // Turning the main window's page: the first operation offered is used.
    std::function<void(int page_number)> _goto_page;
    std::function<void(int page_number)> goto_page;
    // The main window's 0-based page index, and its open document's page count (nothing without).
    std::function<std::optional<int>()> current_page_index;
    std::function<std::optional<int>()> total_pages;
    std::function<void(qint64 dia_id, int n_var, bool allow_navigation)> _open_input_problems_for_diagram;
    std::function<void(qint64 dia_id, int n_var, bool allow_navigation)> open_diagram_from_text;
    // True when the page's cards of a generated problem book were redrawn into the open PDF.
    std::function<bool(int page_number)> redraw_problem_book_page_from_database;
};

} // namespace eklo::book
