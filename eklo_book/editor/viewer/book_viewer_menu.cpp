// The main window's menu bar: every entry point of the book tools, in the order users know.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>

namespace eklo::book {

namespace {

// Builds the main window's menu bar and then checks that it is really in place. The menus are
// added from left to right and their entries from top to bottom, so the order of the calls is the
// order on the screen. The entries hold no logic of their own: each is a small lambda that
// captures the window and makes one call. Failures while building are logged and do not stop the
// window from opening.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Fills the bar in one pass. The builders are locals, but the lambdas capture nothing except the
// window, so they stay usable after this method returns. A second call would add the menus to the
// same bar again.
void BookViewer::_create_menu() {
    using toolkit::MenuBuilder;
    // QMainWindow creates an empty bar on the first request, so there is one to fill even in a new
    // window.
    QMenuBar *bar = menuBar();
    // Covers the building alone. The commands run later, on a click, and an exception thrown by
    // one of them does not reach this handler.
    try {
        MenuBuilder file = MenuBuilder::add_to(bar, QStringLiteral("File"));
        file.command(QStringLiteral("Open Book..."), [this] { _open_book_dialog(); });
        file.command(QStringLiteral("Book Language..."), [this] { _select_book_primary_language(); });
        file.command(QStringLiteral("Six-Language Thesaurus..."), [this] { _open_six_language_thesaurus(); });
        file.command(QStringLiteral("Translation Corrections (RU–UK)..."), [this] { _open_translation_corrections(); });
        file.command(QStringLiteral("Translator (RU → UK)..."), [this] { _open_translator(); });
        file.separator();
        // Leads to the same method as "Create Booklet..." in the Tools menu, so a change to that
        // method affects both entries.
        file.command(QStringLiteral("Generate Print PDF..."), [this] { _create_booklet(); });
        file.command(QStringLiteral("Print..."), [this] { _print_book_pdf(); });
        file.separator();
        file.command(QStringLiteral("Book Statistics..."), [this] { _show_book_statistics(); });
        file.separator();
        file.command(QStringLiteral("Settings"), [this] { _open_settings(); });
        file.separator();
        // Goes to the window's own _on_close and does not call QWidget::close directly.
        file.command(QStringLiteral("Close"), [this] { _on_close(); });

        MenuBuilder database = MenuBuilder::add_to(bar, QStringLiteral("Database"));
        database.command(QStringLiteral("Select Database..."), [this] { _select_database(); });
        database.separator();
        database.command(QStringLiteral("Database Info"), [this] { _show_database_info(); });

        MenuBuilder view = MenuBuilder::add_to(bar, QStringLiteral("View"));
        view.command(QStringLiteral("Fit Page"), [this] { fit_page(); });
        view.command(QStringLiteral("Fit Width"), [this] { fit_width(); });
        // A check entry is given a state variable besides its handler, unlike a plain command. The
        // same holds for the two other check entries of this menu.
        view.check(QStringLiteral("Show dia on Full Board"), show_full_board_var,
                   [this] { _on_toggle_show_full_board(); });
        view.check(QStringLiteral("Update PDF after diagram save"), update_pdf_after_diagram_save_var,
                   [this] { _on_toggle_update_pdf_after_diagram_save(); });
        view.check(QStringLiteral("Confirm answer variation changes"), confirm_answer_variation_change_var,
                   [this] { _on_toggle_confirm_answer_variation_change(); });
        // A plain command among the check entries: it acts when chosen and has no state to show.
        view.command(QStringLiteral("Update Problem Book PDF now"), [this] { _update_problem_book_pdf_now(); });
        view.separator();
        view.command(QStringLiteral("Zoom In"), [this] { _zoom_in(); });
        view.command(QStringLiteral("Zoom Out"), [this] { _zoom_out(); });
        view.command(QStringLiteral("Reset Zoom"), [this] { _reset_zoom(); });

        MenuBuilder contents = MenuBuilder::add_to(bar, QStringLiteral("Contents"));
        contents.command(QStringLiteral("Show Table of Contents"), [this] { _show_contents(); });

        MenuBuilder diagrams = MenuBuilder::add_to(bar, QStringLiteral("Diagrams"));
        diagrams.command(QStringLiteral("Add Diagram..."), [this] { _add_diagram_to_current_page(); });
        diagrams.command(QStringLiteral("Insert Dia after Current Answer..."),
                         [this] { _insert_answer_diagram_after_current(); });
        diagrams.separator();
        // Ends in the manual selection dialog, seeded with the page's stored boxes, whether or not
        // a document is open. The older automatic detection is a different method that this entry
        // does not reach.
        diagrams.command(QStringLiteral("Find Diagrams on Page"), [this] { _detect_diagrams_on_page(); });
        diagrams.command(QStringLiteral("Gemini Markup Current Page..."), [this] { _run_gemini_page_markup(); });
        // One entry serves both directions. Its text stays the same, while the separate markup
        // button, if there is one, changes its label with the state.
        diagrams.command(QStringLiteral("Show/Hide Diagram Markup"), [this] { _toggle_diagram_markup(); });
        // The method takes a page range and a start flag, which are left to their defaults here.
        // The lambda is what allows the call without arguments.
        diagrams.command(QStringLiteral("Find Missing / Refine Markup..."),
                         [this] { _open_diagram_markup_refinement_dialog(); });
        // Uses the same review window as the entry above. If that window is already open and not
        // running automatically, its range is reset to the whole book; during an automatic run it
        // is just brought to the front.
        diagrams.command(QStringLiteral("Scan Entire Book"), [this] { _scan_entire_book(); });
        diagrams.command(QStringLiteral("Board geometry / Visible ranges..."), [this] { _open_board_geometry(); });
        diagrams.command(QStringLiteral("Recognition links: positions / variants, tasks / answers..."),
                         [this] { _open_recognition_links(); });
        diagrams.separator();
        diagrams.command(QStringLiteral("Send Diagrams to Recognition..."), [this] { _send_diagram_to_recognition(); });
        diagrams.command(QStringLiteral("Build Task / Answer Links JSON from TOC..."),
                         [this] { _build_task_answer_links_json_dialog(); });
        diagrams.command(QStringLiteral("Link Answer Slots to Recognized Tasks from JSON..."),
                         [this] { _apply_task_answer_links_json_dialog(); });
        diagrams.command(QStringLiteral("Audit Static Diagrams vs DB SGF..."),
                         [this] { _audit_static_diagrams_vs_db_sgf_dialog(); });
        diagrams.command(QStringLiteral("Merge Book SGF Diagrams..."), [this] { _merge_book_sgf_diagrams_dialog(); });
        diagrams.command(QStringLiteral("Batch Merge Book SGF Diagrams..."),
                         [this] { _batch_merge_book_sgf_diagrams_dialog(); });
        diagrams.command(QStringLiteral("Import Merged SGF Links from JSON..."),
                         [this] { _import_merged_sgf_links_from_json_dialog(); });
        diagrams.command(QStringLiteral("Batch Import SGF Folder into Book..."),
                         [this] { _batch_import_sgf_folder_into_book_dialog(); });
        diagrams.command(QStringLiteral("Prepare DGR SGF Files / JSON..."), [this] { _prepare_dgr_sgf_dialog(); });
        diagrams.command(QStringLiteral("Directly Convert DGR and Replace Book Links..."),
                         [this] { _import_dgr_diagrams_dialog(); });
        diagrams.separator();
        diagrams.command(QStringLiteral("Show Diagram Viewer"), [this] { _show_diagram_viewer(); });
        diagrams.separator();
        diagrams.command(QStringLiteral("Clear Detected Diagrams"), [this] { _clear_diagrams(); });

        MenuBuilder text = MenuBuilder::add_to(bar, QStringLiteral("Text"));
        text.command(QStringLiteral("Show Text Window"), [this] { open_book_text_window(); });
        text.command(QStringLiteral("Review Move Symbols (Current Page)..."),
                     [this] { _review_current_text_move_symbols(); });
        text.separator();
        text.command(QStringLiteral("Replace Text in Current Book..."), [this] { _replace_text_in_current_book(); });

        MenuBuilder tools = MenuBuilder::add_to(bar, QStringLiteral("Tools"));
        // Calls a free function of the problems package, so the window is handed over as an
        // argument.
        tools.command(QStringLiteral("DGR Quick Viewer…"), [this] { problems::dgr_viewer::open_dgr_viewer(this); });
        tools.command(QStringLiteral("DGR Visual Match…"), [this] { open_dgr_visual_match(); });
        tools.separator();
        tools.command(QStringLiteral("Book Generator..."), [this] { _open_book_generator(); });
        tools.command(QStringLiteral("Generate WUD Book..."), [this] { _open_wud_book_generator(); });
        tools.command(QStringLiteral("Create Booklet..."), [this] { _create_booklet(); });
        tools.command(QStringLiteral("Problem Book Layout..."), [this] { _edit_problem_book_layout(); });
        tools.command(QStringLiteral("Answer / Board Area..."), [this] { _open_answer_board_area(); });
        tools.separator();
        tools.command(QStringLiteral("Extract Text from PDF..."), [this] { _extract_text_from_pdf(); });
        // The general cleaner and the three for particular books each have a method of their own.
        // Another such cleaner needs both a method and an entry here.
        tools.command(QStringLiteral("Clean Text..."), [this] { _clean_text_tool(); });
        tools.command(QStringLiteral("Clean Text - 1 kyu..."), [this] { _clean_text_1kyu_tool(); });
        tools.command(QStringLiteral("Clean Text - Zuvuri..."), [this] { _clean_text_meijin_tool(); });
        tools.command(QStringLiteral("Clean Text - Mav Life & Death..."),
                      [this] { _clean_text_mav_life_death_tool(); });
        tools.command(QStringLiteral("Generate Text Markups"), [this] { _generate_text_markups(); });
        tools.command(QStringLiteral("Update Book_Pages..."), [this] { _open_update_book_pages_dialog(); });
        tools.command(QStringLiteral("Insert Contents Headings"), [this] { _insert_contents_headings_tool(); });
        tools.command(QStringLiteral("Diagrams Audit"), [this] { _run_diagrams_audit(); });
        tools.command(QStringLiteral("Mav L&D Diagram Import Preview..."),
                      [this] { _open_mav_life_death_diagram_import_preview(); });
        tools.separator();
        tools.command(QStringLiteral("Replace Trash Symbols..."), [this] { _replace_trash_symbols(); });

        MenuBuilder help = MenuBuilder::add_to(bar, QStringLiteral("Help"));
        help.command(QStringLiteral("Build"), [this] { _show_build_info(); });
        help.command(QStringLiteral("About Book Editor"), [this] { _show_about(); });
    } catch (const std::exception &e) {
        // The exception text is decoded as UTF-8, so Cyrillic in it stays readable in the log.
        log().error(QStringLiteral("[MENU] Error creating menu: ") + QString::fromUtf8(e.what()));
        // Menus added before the error remain on the bar. The check below is skipped, as the
        // failure has already been logged.
        return;
    }
    // Has to come last, because a bar without entries counts as not set.
    _check_menu_attached(bar);
}

// Only reports and repairs nothing. The null receiver makes Qt deliver the pending layout requests
// of all objects in this thread, not just those of the bar.
void BookViewer::_check_menu_attached(const QMenuBar *bar) {
    // The display work the building left pending (the bar's layout) runs first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Three cases give the same message: no bar, another widget in the menu's place, and a bar
    // without menus. The null test stands first because the last test calls into the bar.
    if (!bar || menuWidget() != bar || bar->actions().isEmpty())
        log().error(QStringLiteral("[MENU] Menu was not set!"));
}

} // namespace eklo::book
