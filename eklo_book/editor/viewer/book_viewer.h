#pragma once
// BookViewer: the book editor's main window on one book PDF and, normally, one book of the
// bookshelf database. It shows one page at a time on a canvas with the page's diagram boxes,
// opens a clicked diagram in the reader-style diagram window, and keeps the reading position.
//
// Construction opens the PDF (MuPDF, or QtPdf when MuPDF cannot be used) with the book's stored
// password, the configured default one, or one the user types. A window that could not open its
// PDF has shown why and destroys itself; opened() tells the caller.
#include "eklo_book/editor/audit/diagrams_audit.h"
#include "eklo_book/editor/core/page_boxes.h"
#include "eklo_book/editor/detection/answer_board_area.h"
#include "eklo_book/editor/detection/book_page_structure.h"
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_book/editor/detection/page_markup_run.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/redrawn_document.h"
#include "eklo_book/editor/problem_pages/book_rebuild_queue.h"
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/llm_batch.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_lab_open.h"
#include "eklo_book/editor/recognition/recognition_profiles_progress.h"
#include "eklo_book/editor/recognition/recognition_send.h"
#include "eklo_book/editor/recognition/static_sgf_audit.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_book/editor/slots/book_sgf_merge.h"
#include "eklo_book/editor/slots/dgr_book_import.h"
#include "eklo_book/editor/slots/task_answer_links.h"
#include "eklo_book/editor/translator/definition_sources.h"
#include "eklo_book/editor/viewer/book_statistics_table.h"
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_host.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_problems/input_problems/editor_owner.h"
#include "eklo_recognition/pdf_document.h"

#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

class QComboBox;
class QDialog;
class QMenuBar;
class QPushButton;
class QScrollBar;

namespace eklo::book::editor {
struct ContentsViewerHooks;
}

namespace eklo::book {
class BookMarkupEditor;
}

namespace eklo::book::editor::structured_series {
struct SeriesPlan;
struct SeriesImportResult;
} // namespace eklo::book::editor::structured_series

namespace eklo::recognition {
class RecognitionApp;
class RecognitionLab;
} // namespace eklo::recognition

namespace eklo::toolkit {
class TagCanvas;
struct CanvasHit;
}

namespace eklo::book::editor {
struct ImportPlan;
struct VisualMatchViewer;
namespace dgr_workflows {
class DgrWorkflowDialog;
}
} // namespace eklo::book::editor

namespace eklo::problems::input {
class VedavAdaredidWindow;
}

namespace eklo::book {

class PageMarkupWindow;

// What a hit test finds: a saved diagram with its variation, or the k-th detected box.
struct SavedDiagramHit {
    qint64 diagram_id = 0;
    int n_var = 0;
};
struct DetectedDiagramHit {
    int index = 0;
    int n_var = 0;
};
using DiagramHit = std::variant<SavedDiagramHit, DetectedDiagramHit>;

class BookViewer : public toolkit::TopWindow,
                   public toolkit::SettingsOwner,
                   public problems::input::ProblemEditorOwner {
    Q_OBJECT
public:
    BookViewer(QWidget *master, const QString &pdf_path, const std::optional<QString> &password = std::nullopt,
               const std::optional<qint64> &book_id = std::nullopt,
               const QString &settings_file = book_editor_config_path());
    ~BookViewer() override;

    // The PDF is open and the window is built (false: the window has destroyed itself).
    bool opened() const { return doc != nullptr && !is_destroyed(); }

    // Stores the window's geometry in the book editor's settings: the save that windows opened
    // from this one reach through their owners. It keeps no settings map of theirs.
    void save_settings() override;
    bool offers_settings_save() const override { return true; }

    std::unique_ptr<BookEditorSettings> settings_manager;
    QString pdf_path;
    std::optional<qint64> book_id;
    std::optional<QString> password;
    std::unique_ptr<PdfDocument> doc;
    std::optional<PdfBackend> backend;
    int current_page_index = 0;
    toolkit::DoubleVar scale_var{1.0};
    double effective_scale = 1.0;
    QImage photo;
    QImage current_image;
    QImage current_page_original_image;
    QList<QRectF> detected_diagrams; // pixels of the rendered page
    QList<QRectF> diagrams;          // page coordinates (x, y, width, height)
    QList<PageBoxRow> diagram_db_info;
    QPointer<QWidget> diagram_viewer;
    QPointer<QWidget> text_markup_window;
    QPointer<QWidget> current_input_problems_window;
    QPointer<QWidget> book_text_window;
    bool show_diagram_markup = false;
    toolkit::BoolVar show_full_board_var{false};
    toolkit::BoolVar update_pdf_after_diagram_save_var{true};
    toolkit::BoolVar confirm_answer_variation_change_var{true};

    toolkit::TagCanvas *canvas = nullptr;
    QScrollBar *v_scroll = nullptr;
    QScrollBar *h_scroll = nullptr;
    QPushButton *page_button = nullptr;
    QPushButton *markup_button = nullptr;
    toolkit::StringVar zoom_choice{QStringLiteral("100%")};
    QComboBox *zoom_combo = nullptr;

    void fit_width();
    void fit_page();
    void next_page();
    void prev_page();
    // The entry of the translator and the definition sources (both with navigation off).
    // Raises the book text window, or opens one on the current page (beside this window when no
    // geometry is stored); remembers it as visible for the next start.
    void open_book_text_window();
    // Forgets the window when it is this window's text window; unless closing, it is not reopened.
    void detach_text_window(QWidget *window);
    // The same for the page-crop diagram viewer.
    void detach_diagram_viewer(QWidget *window);
    // Contents > "Show Table of Contents" (also the text window's "Contents" button): a new
    // contents window of the book on every call.
    void open_table_of_contents() { _show_contents(); }

    // The page-crop diagram viewer's view of the page: the page number (1-based) and the page's
    // boxes in pixels of the rendered page.
    class PageCropViewer {
    public:
        virtual ~PageCropViewer() = default;
        virtual void sync_with_page(int page, const QList<QRectF> &boxes) = 0;
    };
    // The page-crop viewer (its window should also be a PageCropViewer); none installed: it is
    // not available.
    using ChildWindowFactory = std::function<QWidget *(BookViewer &viewer)>;
    static ChildWindowFactory &page_crop_viewer_factory();
    // The contents window of a book; none installed: BookContentsWindow over this window.
    using ContentsWindowFactory = std::function<QWidget *(BookViewer &viewer, qint64 book_id)>;
    static ContentsWindowFactory &contents_window_factory();
    // Opens the text window's edit dialog with move review on; none installed: the text window
    // offers no edit dialog yet, and move review only opens the text window.
    static std::function<void(QWidget *text_window)> &move_review_opener();
    void open_diagram_from_text(const std::optional<qint64> &dia_id, int n_var, bool allow_navigation = true);

    // Opens the reader-style diagram window for a diagram, or shows it in `open_window` (the open
    // diagram window to reuse, or nullptr) and returns the window shown. The program installs it
    // (the window belongs to the reader); without one the window counts as unavailable.
    using DiagramWindowOpener = std::function<QWidget *(BookViewer &viewer, QWidget *open_window, qint64 dia_id,
                                                        int n_var, const QString &name)>;
    static DiagramWindowOpener &diagram_window_opener();

    // What other editor modules give the recognition launch of every window; until an opener is
    // installed, sending to it says that it is not built yet.
    struct RecognitionOpeners {
        std::function<void(BookViewer &, QList<RecognitionItem> &, const RecognitionSendOptions &)> open_lab;
        std::function<void(BookViewer &, QList<RecognitionItem> &, const RecognitionSendOptions &)> open_single;
        // The ".env" file of the model choices (empty: the per-user one, recognition_env_file()).
        QString env_file;
        // The program the classic batch starts as its worker (empty: this program, which the
        // book editor is).
        QString worker_program;
        // The language-model batch's recogniser for (provider, model, fallback model); unset: the
        // provider's own (OpenRouter, NVIDIA, the Codex agent after its sign-in check).
        std::function<std::shared_ptr<recognition::DiagramRecognizer>(const QString &, const QString &,
                                                                      const QString &)>
            create_llm_recognizer;
    };
    static RecognitionOpeners &recognition_openers();
    // Installs the Rudizuvodid Ada and the single recognition window as the openers (the program does).
    static void install_recognition_windows();

    // The page-markup program; empty: "tools/gemini_page_markup" found above the application's folder.
    static QString &page_markup_program();

    // "Open Book...": the launcher installs the book selection here (it lives above this window).
    static std::function<void(BookViewer *)> &open_book_handler();

    // What the generator window reads of this window (book, PDF, page, language, the tools its
    // buttons open) and the generator window it last made; refreshed on every request.
    generator::GeneratorViewer &generator_viewer();
    // Opens the page (and diagram) a definition version's "source" names in a new editor window,
    // after checking that the database, the book, the diagram link and the PDF are still the ones
    // it names; a refusal shows why in "Definition source" over `parent`.
    void open_definition_source(QWidget *parent, const QJsonObject &version,
                                const std::optional<CataloguedDiagram> &diagram);

signals:
    void page_rendered(int page_index);

protected:
    // The diagram window's view of this window (apps/eklo_book_editor).
    friend class BookViewerDiagramSource;

    QPointer<QWidget> _lightweight_diagram_viewer;
    // Tools > "Translator (RU → UK)...": opens or raises the translator of this window's book.
    void _open_translator();
    // A new translator window of this window's book, kept in _translator_window; errors thrown.
    QWidget *_make_translator();
    // The start-up tick: resumes an enabled automatic run of the open book every 30 seconds.
    void _start_translator_tick();
    QPointer<QWidget> _translator_window;
    std::shared_ptr<void> translator_host_; // what the translator reads of this window
    bool _geometry_programmatic = false;
    std::optional<QString> _last_user_geometry;
    bool _closing_book_viewer = false;

    // Child windows and window layout.
    QPointer<QWidget> _diagram_profile_window;
    std::unique_ptr<toolkit::Debouncer> _geometry_save_timer;
    void _show_contents();
    void _open_diagram_profile();
    void _show_diagram_viewer();
    // What the contents window calls of this window.
    editor::ContentsViewerHooks _contents_hooks();
    void _sync_diagram_viewer();
    void _restore_child_windows();
    // Text > "Review Move Symbols (Current Page)...".
    void _review_current_text_move_symbols();
    // The text window, or one found among this window's descendants (then adopted).
    QWidget *_get_live_text_window();
    // Against the right edge of the screen holding this window, 50 pixels below its top.
    void _position_text_window();
    void _apply_primary_window_layout();
    void _on_primary_configure();
    void _save_geometry_debounced();
    void _clear_geometry_programmatic();
    // Tools > "Insert Contents Headings": asks, writes in one transaction, reports.
    void _insert_contents_headings_tool();
    // (contents language, text language), or nothing when cancelled or the book has no pages.
    std::optional<std::pair<QString, QString>> _prompt_contents_heading_options(Connection &connection,
                                                                                const QString &schema);
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Set by the manual box-drawing mode of the detection tools; clicks are then theirs.
    bool _manual_mode_active = false;
    std::optional<QRectF> _clicked_diagram_box; // (x0, y0)-(x1, y1) of the last box clicked

    // Construction, opening, saved position.
    void _open_document();
    QString _session_key(const QString &suffix) const;
    int _doc_page_count() const;
    int _get_restored_page_index();
    void _save_session_state();
    void _remember_current_book();
    void _set_focus();
    void _build_ui();
    void _on_close();
    void _open_book_dialog();
    // Tools > "Generate WUD Book...": opens or raises the generator window of this window's book.
    void _open_wud_book_generator();
    // "ru" without a book; else the book's stored primary language, stripped and lower-cased
    // ("ru" when empty, missing or unreadable).
    QString _get_book_primary_language() const;

    // The menu bar and the window's own commands (book_viewer_menu.cpp, book_viewer_commands.cpp).
    void _create_menu();
    // Logs "[MENU] Menu was not set!" unless `bar` is the window's attached menu bar with menus.
    void _check_menu_attached(const QMenuBar *bar);
    // The text tools of the File and Tools menus (book_viewer_text_tools.cpp). File >
    // "Six-Language Thesaurus...": the window over "book_six_language_thesaurus.json" beside the
    // settings, raised when it still exists, its geometry kept in the settings.
    void _open_six_language_thesaurus();
    QPointer<QWidget> _six_language_thesaurus_window;
    // File > "Translation Corrections (RU–UK)...": the corrections window of this book and page.
    void _open_translation_corrections();
    // Tools > "Replace Trash Symbols...": a folder of SGF files rewritten into its NoTrash_SGF.
    void _replace_trash_symbols();
    // Text > "Replace Text in Current Book...", Tools > "Extract Text from PDF..." and the four text
    // cleaners: their windows are stand-ins until those tools are built; a failure to open one is
    // logged and shown.
    void _replace_text_in_current_book();
    // The replacement dialog's services of this window (pages, text window, rebuild, settings).
    ReplaceTextContext _replace_text_context();
    void _extract_text_from_pdf();
    void _clean_text_tool();
    void _clean_text_1kyu_tool();
    void _clean_text_meijin_tool();
    void _clean_text_mav_life_death_tool();

    // Tools > "Generate Text Markups" (book_viewer_text_markups.cpp; also the generator's button):
    // the settings, the pasted answers while merging, then the markup in its editor window.
    void _generate_text_markups();
    // The settings and answer windows, modal; tests answer them instead.
    virtual std::optional<QVariantMap> _ask_text_markup_params();
    virtual std::optional<QString> _ask_markup_answers(int expected_count, const QString &pattern);
    static std::pair<QString, int> _create_markup_text(QVariantMap &params, const std::optional<QStringList> &answers);
    static QString _format_answer_text(const QString &answer_text, const std::optional<QRegularExpression> &pattern);
    static int _compute_pages_needed(int diagram_total, int first_page_diagrams, int other_pages_diagrams);
    static int _count_diagram_entries(const QStringList &answers, const std::optional<QRegularExpression> &pattern);
    static std::pair<QStringList, QString> _split_user_answers(const QString &text, const QRegularExpression &regex);
    static std::tuple<QStringList, QString, int> _normalize_answers(const QStringList &answers,
                                                                    const std::optional<QRegularExpression> &pattern);
    // The answer edits of a generated book (book_viewer_answer_area.cpp, PostgreSQL): Tools >
    // "Answer / Board Area..." (one answer slot's variation and window, redrawn in place), and
    // "Insert Dia" (toolbar, Diagrams menu: a further answer after the current one, then a rebuild).
    // The book text window passes the chosen answer; a problem-editor save resumes with all.
    void _open_answer_board_area(std::optional<qint64> dia_id = std::nullopt, std::optional<int> n_var = std::nullopt,
                                 std::optional<int> initial_n_var = std::nullopt,
                                 std::optional<int> source_page = std::nullopt,
                                 std::optional<int> source_position = std::nullopt);
    void _insert_answer_diagram_after_current(std::optional<qint64> dia_id = std::nullopt,
                                              std::optional<int> n_var = std::nullopt,
                                              std::optional<int> initial_n_var = std::nullopt,
                                              std::optional<int> source_page = std::nullopt);
    // The answer dialog, modal: (variation, area, width, height) or nothing; tests answer it.
    virtual std::optional<AnswerAreaChoice> _ask_answer_board_area(const QString &sgf, int n_var,
                                                                   const QString &board_part, int width, int height,
                                                                   std::function<void(int)> on_open_editor);
    // Tools > "Update Book_Pages..." and "Mav L&D Diagram Import Preview...".
    void _open_update_book_pages_dialog();
    void _open_mav_life_death_diagram_import_preview();
    // Diagrams > "Show/Hide Diagram Markup", toolbar "Show Markup" / "Hide Markup", the
    // generator's markup tab: stored boxes loaded and shown, or taken off the canvas.
    void _toggle_diagram_markup();
    // Diagrams > "Recognition links: ...": the links window.
    void _open_recognition_links() { _open_recognition_links_dialog(); }
    void _on_toggle_show_full_board();
    void _on_toggle_update_pdf_after_diagram_save();
    void _on_toggle_confirm_answer_variation_change();
    bool _update_pdf_after_diagram_save_enabled() const;
    bool _confirm_answer_variation_change_enabled() const;
    void _update_problem_book_pdf_now();
    void _open_settings();
    void _select_book_primary_language();
    void _open_book_generator();
    void _create_booklet();
    void _select_database();
    void _show_database_info();
    void _show_about();
    void _show_build_info();
    // Tools > "Diagrams Audit" (book_viewer_audit.cpp): the findings of the open book, handed to
    // the Book Statistics window; database failures reach the caller of the gathering.
    QList<AuditFinding> _get_diagrams_audit_results();
    void _run_diagrams_audit();
    // File > "Book Statistics..." (book_viewer_statistics.cpp): the window (nothing when it was not
    // opened), the page runs (empty on any failure), the page table and the clipboard.
    QWidget *_show_book_statistics(const std::optional<QList<AuditFinding>> &audit_results = std::nullopt);
    QList<book_statistics_table::PageRun> _get_book_statistics_data();
    book_statistics_table::StatisticsTable *
    _create_statistics_table(QWidget *parent_frame, const QList<book_statistics_table::PageRun> &page_data,
                             const std::optional<book_statistics_table::Details> &details = std::nullopt);
    void _copy_to_clipboard(const QString &text);
    // The book structure tab of the statistics window.
    QWidget *_create_book_structure_panel();
    QPointer<toolkit::TopWindow> _statistics_window;
    // Tools > "DGR Visual Match…": the window kept in _dgr_visual_match_dialog, raised, or a new one.
    QWidget *open_dgr_visual_match();
    // What the visual matching windows read of this window: its book, pages and placements.
    void _fill_visual_match_viewer(editor::VisualMatchViewer &viewer);
    QPointer<QWidget> _dgr_visual_match_dialog;
    QPointer<toolkit::TopWindow> _book_language_dialog;
    QPointer<toolkit::TopWindow> _database_info_window;

    // Rendering, zoom and page navigation.
    void _render_page();
    double _compute_safe_scale(double base_w, double base_h, double requested) const;
    void _zoom_in();
    void _zoom_out();
    void _reset_zoom();
    void _on_zoom_selected();
    void _prompt_goto_page();
    // RuntimeError "Page <n> is out of range (1-<total>)".
    void _goto_page(int page_number);
    void _update_page_display(std::optional<int> total = std::nullopt);

    // Diagram boxes and linked-diagram navigation.
    QList<PageBoxRow> _get_page_diagrams_from_db();
    QList<PageBoxRow> _get_page_diagrams_from_db_silent();
    void _draw_existing_diagrams();
    QPair<int, int> _draw_diagram_rect(double x, double y, double w, double h, int index);
    void _on_canvas_click(const toolkit::CanvasHit &hit);
    void _on_canvas_motion(const toolkit::CanvasHit &hit);
    std::optional<DiagramHit> _find_diagram_at_point(double x, double y);
    std::optional<DiagramHit> _find_diagram_at_point_silent(double x, double y);
    std::optional<LiveLink> _current_link_for_clicked_box(const QRectF &box);
    bool _is_pdf_index_navigation_page(int page_number) const;
    std::optional<int> _find_later_page_for_diagram(const std::optional<qint64> &dia_id,
                                                    std::optional<int> source_page = std::nullopt);
    void _show_diagram_from_db(const std::optional<qint64> &dia_id, int n_var, bool allow_navigation = true,
                               std::optional<int> save_position = std::nullopt,
                               std::optional<QRectF> save_bbox = std::nullopt);
    std::optional<QVariantMap> _get_diagram_for_viewer(qint64 dia_id);
    void _show_detected_diagram(int detected_index, int n_var);

public:
    // The problem editor beside the page (book_viewer_problem_editor.cpp): one current editor, reused
    // for the next saved diagram; a box without a diagram gets a new one.
    using ProblemEditorWindow = problems::input::VedavAdaredidWindow;
    // After a save in the editor: the page's boxes again from the database.
    bool reload_page_diagram_boxes() override;
    // Where the editor windows keep their settings (tests point it at a folder of their own).
    std::optional<QString> input_problems_settings_folder;

    // Generated problem books in the open PDF (book_viewer_problem_pages.cpp). The cards of a page
    // (1-based, the shown one when none; only `positions` when given) drawn again from the database
    // and saved into the PDF: false when nothing could be redrawn or saved. Database, SGF and
    // drawing errors reach the caller.
    bool redraw_problem_book_page_from_database(std::optional<int> page_number = std::nullopt,
                                                const std::optional<QList<int>> &positions = std::nullopt);
    // The problem editor's form: an empty list means every slot.
    std::optional<bool> redraw_problem_book_page_from_database(int page, const QList<int> &positions) override;
    // A rebuild of the generated book's PDF from what the database holds, in the background; the
    // new PDF is opened at the shown page (clamped). False without a book or for a book known not
    // to be generated. `on_complete` is called once, on this thread, by the run serving the request.
    bool rebuild_problem_book_from_saved_edits(problem_pages::RebuildCallback on_complete);
    bool rebuild_problem_book_from_saved_edits() override { return rebuild_problem_book_from_saved_edits({}); }
    // Where printing sends the file (tests name a fake).
    QString print_program = QStringLiteral("lpr");

protected:
    // The problem editor beside the page.
    void _open_input_problems_for_diagram(qint64 dia_id, int n_var, bool allow_navigation = true,
                                          std::optional<int> save_n_var = std::nullopt,
                                          std::function<void()> after_save = nullptr,
                                          std::optional<int> save_page_num = std::nullopt,
                                          std::optional<int> save_position = std::nullopt,
                                          std::optional<QRectF> save_bbox = std::nullopt);
    void _open_input_problems_for_new_diagram(int detected_index, int n_var);
    QVariantMap _make_input_problems_settings(bool force_size_19 = false) const;
    void _apply_input_problems_preferences(ProblemEditorWindow *window);
    void _apply_input_problems_book_open_mode(ProblemEditorWindow *window);
    void _navigate_input_problems_to_book_variant(ProblemEditorWindow *window, int n_var);
    void _activate_input_problems_window(ProblemEditorWindow *window);
    std::optional<double> _estimate_board_width_for_bbox(const QRectF &bbox) const;
    std::optional<double> _estimate_detected_board_width(int detected_index) const;
    void _resize_input_problems_window(ProblemEditorWindow *window, std::optional<double> board_width_px,
                                       bool retry = true);
    void _position_input_problems_beside_document(ProblemEditorWindow *window);
    // The current editor when it is still open.
    ProblemEditorWindow *_live_input_problems_window() const;

    // Generated problem books in the open PDF.
    // The older board-only redraw for an answer without a generated card: the board drawn into `rect`
    // (x0, y0, x1, y1) of the shown page, saved through a verified copy (a PDF MuPDF repaired keeps it
    // in the open document only, and a box says so). False without a MuPDF document or when the copy
    // could not replace the file; ValueError for a variation the SGF lacks.
    bool _redraw_answer_in_open_pdf(const QString &sgf, int variation_number, const QString &area, int width,
                                    int height, const QRectF &rect);
    // A board alone drawn over `rect` (points from the top left) of page `page_index` for an answer
    // without a generated card, and the PDF saved through _save_locally_redrawn_document.
    // RuntimeError without an editable MuPDF document or when the file could not be replaced (it
    // then keeps its old content); ValueError for a variation the SGF lacks.
    void _replace_answer_image_in_pdf(int page_index, const QString &sgf, int variation_number, const QString &area,
                                      int width, int height, const QRectF &rect);
    // Both: the board drawn over the page and saved with _save_board_redraw; a change kept in the
    // open document only is shown in an auto-closing box.
    BoardRedrawSave _draw_and_save_board(int page_index, const QString &sgf, int variation_number, const QString &area,
                                         int width, int height, const QRectF &rect);
    // "Add Diagram": the answer slot missing from the shown answer page of a generated book restored
    // and opened in the problem editor; a refusal is shown in a box, a cancelled prompt stores nothing.
    void _add_diagram_to_current_page();
    void _start_problem_book_rebuild_run();
    // A rebuilt PDF in place of the open one, shown at page_index (clamped) and remembered as the
    // current book; errors of opening reach the caller with the old document still shown.
    void _show_rebuilt_pdf(const QString &path, int page_index);
    // Tools > "Problem Book Layout...": the options of the open generated book (PostgreSQL) in the
    // layout dialog, whose "Save and Rebuild" regenerates the book on a worker with a connection of
    // its own. The outcome comes back to this window: the dialog, when still open, is told of a
    // failure or closed after the new PDF is shown.
    void _edit_problem_book_layout();
    // The last rebuild the layout dialog started (tests wait on it).
    QFuture<void> _problem_book_layout_rebuild;
    // The booklet dialog's callback: the print PDF remembered for printing and recorded as the
    // book's artifact (PostgreSQL only); errors reach the dialog.
    void _record_created_booklet(const QString &path, const QJsonObject &parameters);
    // File > "Print...": the remembered print PDF, or the open PDF when it has A4 pages.
    void _print_book_pdf();
    QString _last_print_pdf_path;
    QString _last_print_source_path;
    problem_pages::BookRebuildQueue _problem_book_rebuild;
    // The book found not to be a generated problem book: no rebuild is tried while it is this one.
    std::optional<qint64> _non_generated_problem_book_id;

    bool _page_has_diagram_markup(int page_number);
    void _clear_diagrams();

    // Diagram detection and the page markup store (book_viewer_detection.cpp): the window-free
    // engine over this window's page, document and book.
    Boxes _detect_go_diagrams_balanced(const QImage &image, const DetectionSettings &settings = {});
    TextHints _get_pdf_text_layout_hints(std::optional<int> page_index = std::nullopt,
                                         std::optional<double> scale = std::nullopt);
    std::vector<recognition::VectorBoard> _vector_board_boxes(int page_number);
    Boxes _expand_diagram_boxes(const Boxes &boxes, double margin_px);
    std::optional<bool> _save_page_diagrams_replace(int page_number, const Boxes &diagrams);
    void _save_page_diagrams(int page_number, const Boxes &diagrams);
    std::pair<int, int> _delete_diagram_markup_range(int start_page, int end_page);
    bool _clear_page_diagrams(int page_number);
    void _clear_existing_diagram_data();
    DiagramDetection &diagram_detection();

    // Page detection commands and the markup display (book_viewer_page_detection.cpp).
    // Diagrams > "Find Diagrams on Page", toolbar "Find Diagrams": the manual selection on the page.
    void _detect_diagrams_on_page();
    // Fills diagram_db_info and diagrams from the database; never raises, does not redraw.
    void _load_page_diagrams_from_db();
    // Single-page detection with a result dialog (no entry reaches it).
    void _detect_diagrams_on_page_legacy();
    std::optional<QVariantMap> last_scan_settings;
    // Switched off by "Hide Markup": the stored boxes stay off the canvas until it is shown again.
    bool _stored_markup_hidden = false;
    // The scan settings dialog of one page: the settings, {"manual_mode": true}, or nothing when
    // cancelled. Until the scan tools are part of this build it says so and gives nothing.
    virtual std::optional<QVariantMap> _show_scan_settings_dialog(bool single_page);
    // The result dialog of the single-page detection: "save", "refine", or empty (cancel, closed).
    virtual QString _ask_detection_result_action(const QString &text);
    // The manual diagram selection (book_viewer_manual_selection.cpp), seeded with boxes in pixels
    // of the rendered page, else the page's stored boxes; waits for the dialog, then stores the
    // frames after a question.
    virtual void _start_manual_diagram_selection(const QList<QRectF> &initial_diagrams = {});
    // Goes to the page, then starts the manual selection on it.
    void _open_markup_editor_at_page(int page_number);
    // The book markup editor over the open document at the shown page (book_viewer_markup_editor.cpp);
    // a warning and nothing without a document or a book id.
    BookMarkupEditor *_open_markup_editor();

    // The outside page-markup run (book_viewer_page_markup.cpp): Diagrams > "Gemini Markup
    // Current Page...", the generator's markup tab with its model.
    void _run_gemini_page_markup(const QString &model = QString());
    double _page_markup_time_limit = PAGE_MARKUP_TIME_LIMIT_SECONDS;
    QPointer<PageMarkupWindow> _page_markup_window;
    // The worker of the run in progress (finished when none runs).
    QFuture<void> _page_markup_future;
    bool _page_markup_running = false;

    // The recognition output folder of the book and its SGF files; the task and answer links
    // commands (book_viewer_answer_links.cpp).
    QString _get_recognition_output_dir() const;
    // The DGR / SGF workflow window for this book (both open the same window); the read-only
    // preview of a structured-series plan.
    editor::dgr_workflows::DgrWorkflowDialog *_import_structured_series_dgr_dialog();
    editor::dgr_workflows::DgrWorkflowDialog *_structured_diagrams_dialog();
    QWidget *_show_structured_series_dgr_plan(const editor::ImportPlan &plan, QWidget *parent);
    // A folder of DGR files named after the book's four chapters paired with its marked slots
    // (book_viewer_structured_series.cpp): the plan (nothing written), its preview, its import
    // (the board sizes asked about first). ValueError without a book.
    editor::structured_series::SeriesPlan
    _build_structured_series_dgr_plan(const QString &folder, const QString &scope,
                                      const std::optional<QSet<int>> &chapter_filter = std::nullopt);
    QWidget *_show_structured_series_dgr_plan(const editor::structured_series::SeriesPlan &plan,
                                              QWidget *parent = nullptr);
    editor::structured_series::SeriesImportResult
    _import_structured_series_dgr_plan(const editor::structured_series::SeriesPlan &plan, const QString &output_dir);
    QString _recognition_sgf_path(int page, int index) const;
    QString _recognition_sgf_path(const RecognitionItem &item) const;
    void _build_task_answer_links_json_dialog();
    void _apply_task_answer_links_json_dialog();
    TaskAnswerApplyResult _apply_task_answer_links_json(const QString &json_path);
    void _link_simple_answer_pages_to_recognized_tasks_dialog();
    SimpleAnswerLinkResult _link_simple_answer_pages_to_recognized_tasks(int start_page, int end_page);

    // Diagram frames cut out of the pages for recognition (book_viewer_recognition_items.cpp).
    // The page as 8-bit BGR at `scale` pixels per point.
    cv::Mat _render_page_bgr_for_recognition(int page_number, double scale = RECOGNITION_RENDER_SCALE);
    // The stored boxes of the page, else (the page shown) its marked or detected boxes, in points.
    QList<QRectF> _get_page_diagram_boxes_for_recognition(int page_number);
    // `honour_only_empty` off: frames whose diagram holds a position are cut too, whatever the send
    // dialog's "only empty" choice says.
    QList<RecognitionItem> _extract_recognition_diagrams_for_range(
        int start_page, int end_page, const std::optional<QVariant> &diagram_selection = std::nullopt,
        PageParity page_parity = PageParity::All, const std::optional<QVariantList> &pixel_size_range = std::nullopt,
        bool honour_only_empty = true);
    QList<RecognitionItem>
    _extract_recognition_diagrams_for_page(int page_number,
                                           const std::optional<QVariant> &diagram_selection = std::nullopt);
    QList<FrameEntry> _drop_entered_diagram_entries(const QList<FrameEntry> &entries);
    static void _deskew_recognition_diagrams(QList<RecognitionItem> &items, const QVariantMap &recognition_settings);
    QList<RecognitionItem> _filter_recognition_diagrams_to_task_slots(const QList<RecognitionItem> &items);

    // Named DGR files of a lesson (book_viewer_dgr_import.cpp): the dialogs (shown and run modal
    // unless a test opens them) and the tools with this window's book.
    QDialog *_prepare_dgr_sgf_dialog(bool run_modal = true);
    QDialog *_import_dgr_diagrams_dialog(bool run_modal = true);
    DgrPrepareResult _prepare_dgr_sgf_files(const DgrPrepareRequest &request);
    DgrImportResult _import_dgr_diagrams_into_book(const DgrImportRequest &request);

    // The static diagram audit (book_viewer_static_audit.cpp): Diagrams > "Audit Static Diagrams vs
    // DB SGF...". The run returns its results window (nothing when it stopped before one).
    void _audit_static_diagrams_vs_db_sgf_dialog();
    virtual std::optional<std::pair<int, int>> _ask_static_audit_range();
    QWidget *_run_static_diagrams_vs_db_sgf_audit(int start_page, int end_page);
    QList<StaticAuditSource> _get_static_sgf_audit_sources(int start_page, int end_page);
    QWidget *_show_static_sgf_audit_results(const QList<AuditEntry> &entries, const QString &report_path);

    // Sending diagrams to recognition (book_viewer_recognition_send.cpp): the dialog, the command
    // and the batches it starts; the recognition links window.
    void _send_diagram_to_recognition();
    RecognitionSendOptions _ask_recognition_send_options();
    RecognitionSendHost _recognition_send_host();
    QVariantMap _get_recognition_profile_settings(const QString &profile, const std::optional<QString> &content_type,
                                                  const QPair<int, int> &size);
    void _open_diagrams_in_recognition_lab(QList<RecognitionItem> &items, const RecognitionSendOptions &options);
    void _open_diagrams_in_single_recognition(QList<RecognitionItem> &items, const RecognitionSendOptions &options);
    RecognitionBatchSummary _batch_recognize_diagrams_to_sgf(QList<RecognitionItem> &items,
                                                             const RecognitionSendOptions &options);
    RecognitionBatchSummary _batch_recognize_diagrams_with_llm(QList<RecognitionItem> &items,
                                                               const RecognitionSendOptions &options,
                                                               const QString &model, const QString &provider,
                                                               bool codex_fallback);
    void _open_recognition_links_dialog();
    QPointer<QWidget> _recognition_links_window;
    // The board geometry window (book_viewer_board_geometry.cpp): one per main window, raised when
    // asked again.
    void _open_board_geometry();
    QPointer<QWidget> _board_geometry_window;
    // The markup review window (book_viewer_markup_review.cpp): one per main window. A window
    // already open is raised; outside its automatic run it takes the new range and, with
    // `auto_start`, starts an interactive review of it.
    void _open_diagram_markup_refinement_dialog(std::optional<int> start_page = std::nullopt,
                                                std::optional<int> end_page = std::nullopt, bool auto_start = false);
    // An interactive review of the current page, started at once.
    void _open_automatic_markup();
    // The review over pages 1 to the page count, not started.
    void _scan_entire_book();
    // The book's page rows completed up to `total_pages` ((1, 1), or nothing without a book or on
    // failure) and the title the scan shows (book_page_structure.h).
    std::optional<std::pair<int, int>> _ensure_book_structure(int total_pages) {
        return ensure_book_structure(book_id, total_pages);
    }
    QString _get_book_display_name() const { return book_display_name(book_id); }
    // The legacy part, chapter and page rows of the book inside the caller's transaction (no command
    // builds them); nothing without a book.
    std::optional<std::pair<qint64, qint64>> _create_complete_book_structure(Cursor &cursor, int total_pages) {
        if (!book_id) return std::nullopt;
        return create_complete_book_structure(cursor, std::nullopt, *book_id, total_pages);
    }
    // The older page-range scan (book_viewer_book_scan.cpp), which no command reaches: settings,
    // question, then every page of the range detected and stored under a progress window.
    void _scan_entire_book_legacy();
    void _perform_book_scan(const QVariantMap &scan_params);
    Boxes _detect_diagrams_for_page(int page_index, const QVariantMap &scan_params);
    void _save_scan_book_settings(const QVariantMap &scan_params);
    int _get_total_pages() const;
    QPointer<QWidget> _markup_refinement_window;
    // The Rudizuvodid Ada and the single recognition window (recognition_lab_open_viewer.cpp). The
    // open Lab is reused by every later launch; errors reach the calling command.
    QPointer<recognition::RecognitionLab> _recognition_lab_window;
    // `recognition_content_mode` is a content type (auto, full, marked, numbered, stones_only) or
    // empty; `diagram_size` the visible lines to force.
    void _open_diagrams_in_recognition_lab(const QList<RecognitionItem> &items, const QString &recognition_profile = {},
                                           const QString &recognition_content_mode = {},
                                           const std::optional<QSize> &diagram_size = std::nullopt,
                                           const QString &static_position_mode = QStringLiteral("profile"));
    void _open_diagram_in_recognition_lab(const RecognitionItem &item);
    recognition::RecognitionApp *
    _open_diagrams_in_single_recognition(const QList<RecognitionItem> &items, const QString &recognition_profile = {},
                                         const QString &recognition_content_mode = {},
                                         const std::optional<QSize> &diagram_size = std::nullopt);
    // What the openers read of this window, and the Lab's book side.
    RecognitionLabHost recognition_lab_host();
    // Recognition profiles, the batch progress window, the book's knowledge of recognition items and
    // the static-position policies (recognition_context_viewer.cpp).
    QStringList _list_recognition_profiles() const;
    QVariantMap _get_last_lab_recognition_settings() const;
    BatchProgressHandle _create_batch_recognition_progress(int total_count, const QString &log_path,
                                                           const QString &title = QStringLiteral("Batch Recognition"));
    // Questions of the "ask" policy go over `parent` (this window when none).
    RecognitionContextHost _recognition_context_host(QWidget *parent = nullptr);
    void _prepare_book_recognition_context(QList<RecognitionItem> &items);
    static void _share_recognized_setup(QList<RecognitionItem> &items, const RecognitionItem &source,
                                        const QString &sgf, const QString &mode) {
        eklo::book::_share_recognized_setup(items, source, sgf, mode);
    }
    std::optional<recognition::StaticPosition>
    _resolve_recognition_static_position_for_item(RecognitionItem &item, const QString &mode,
                                                  const QVariantMap &recognition_settings = {},
                                                  QWidget *parent = nullptr);
    std::optional<recognition::StaticPosition> _recognition_static_position_from_diagram_variant0(int page_number,
                                                                                                  int position);
    std::optional<recognition::StaticPosition> _recognition_static_position_from_linked_task(int page_number,
                                                                                             int position);
    QString _recognition_diagram_text(int page_number, int position);
    static std::optional<recognition::StaticPosition>
    _recognized_static_position_from_sgf(const QString &sgf_text, const QVariant &page = {},
                                         const QVariant &position = {}) {
        return eklo::book::_recognized_static_position_from_sgf(sgf_text, page, position);
    }
    // What the classic batch uses of this window: its book, output folder, time limit, context,
    // quick settings, questions, progress window and page refresh.
    ClassicBatchHost _classic_batch_host();
    LlmBatchHost _llm_batch_host();
    // The language-model batch under way in this window, and its Stop flag.
    bool _llm_batch_running = false;
    std::shared_ptr<BatchCancelState> _llm_batch_cancel;

    // Book SGF merge and SGF import into the book (book_viewer_sgf_import.cpp).
    void _merge_book_sgf_diagrams_dialog();
    void _batch_merge_book_sgf_diagrams_dialog();
    MergeResult _merge_book_sgf_diagram_files(const QString &base_path, const QStringList &source_paths,
                                              const QString &output_dir, bool write_json,
                                              bool overwrite_existing = false);
    BatchMergeResult _batch_merge_book_sgf_diagram_folder(const QString &source_dir, const QString &output_dir,
                                                          bool write_json, bool overwrite_existing = false);
    MergeProgress _create_book_sgf_merge_progress(int total_count);
    void _import_merged_sgf_links_from_json_dialog();
    void _batch_import_sgf_folder_into_book_dialog();
    SgfImportResult _import_merged_sgf_links_from_json(const QString &json_path, int width = 13, int height = 8);
    // ValueError "Source folder does not exist: <folder>".
    SgfImportResult _batch_import_sgf_folder_into_book(const QString &source_dir,
                                                       const std::optional<QString> &json_path, int width = 13,
                                                       int height = 8);
    SgfImportResult _import_sgf_links_to_book(const std::optional<QString> &json_path,
                                              const std::optional<QString> &sgf_dir, int width, int height,
                                              const SgfImportProgressFactory &progress_factory);
    SgfImportProgress _create_book_sgf_import_progress(int total_count);

    // The markup refinement engine over this window (book_viewer_markup_refinement.cpp); its undo
    // history lives as long as the window and is shared by every review window.
    QList<int> _markup_refinement_pages(int start_page, int end_page, bool include_unmarked = false);
    QList<StoredRow> _markup_refinement_rows(int page_number);
    static std::pair<double, double> _markup_box_overlap(const PointBox &first, const PointBox &second) {
        return eklo::book::_markup_box_overlap(first, second);
    }
    std::vector<QRectF> _markup_caption_lines(int page_number);
    std::pair<double, int> _markup_pdf_text_coverage(int page_number, const PointBox &box);
    QList<PointBox> _detect_missing_markup_boxes(int page_number, const cv::Mat &page_image, double render_scale);
    RefinementPreview _build_markup_refinement_preview(int page_number, bool find_missing = false);
    int _apply_markup_refinement(const QList<PreviewItem> &items);
    int _apply_markup_refinement_with_missing(const QList<PreviewItem> &items);
    int _delete_markup_refinement_items(const QList<PreviewItem> &items);
    std::pair<int, std::optional<int>> _undo_markup_refinement();
    MarkupUndoHistory _markup_refinement_history;

    // A left press anywhere in the window gives the keyboard focus back to it (not raising it).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class BookViewerDetectionPage;
    friend class BookViewerRecognitionPages;
    // The recognition package's pages of this window's PDF, read once per page of the document of
    // that serial.
    std::shared_ptr<std::map<int, recognition::PdfPage>> recognition_pdf_pages_;
    quint64 recognition_pdf_pages_for_ = 0;
    friend class BookViewerRefinementPage;
    template <class Work>
    auto with_refinement_store(Work &&work);
    void rerender_if_shown(const QList<int> &pages);
    std::unique_ptr<DetectionPageContext> detection_page_;
    std::unique_ptr<DiagramDetection> detection_;
    bool open_with_mupdf();
    bool open_with_qtpdf();
    std::optional<QString> ask_password_until_right(const std::function<bool(const QString &)> &try_password);
    void fail_and_destroy(const QString &title, const QString &message);
    QSizeF current_page_size() const;
    void change_page(int index);
    void sync_text_window();
    // The operations the book text window reaches this window through.
    BookTextHost _text_window_host();
    // The recognised-SGF folder, else (when it does not exist) the PDF's folder.
    QString sgf_start_folder() const;
    void refresh_after_sgf_import(const QString &tag);
    bool pointer_over_box_ = false;
    generator::GeneratorViewer generator_viewer_;
};

} // namespace eklo::book
