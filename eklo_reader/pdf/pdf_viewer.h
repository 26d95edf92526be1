#pragma once
// The reader's PDF viewer: the printed book's pages one at a time beside the text windows, with
// page turning, zoom and fit to width. One viewer per reader, a top-level window of the main
// reader window; it reads the book through its own copy of the opener's book source.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/pdf/pdf_open.h"
#include "eklo_reader/problems/problem_host.h"

#include <QImage>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::reader {

class ConfigManager;
class DiagramViewerSource;
class ProblemController;
class SessionManager;
class PDFViewerWindow;

// What the viewer reads of a reader text window and asks of it, for the text link.
class PdfTextWindow {
public:
    virtual ~PdfTextWindow() = default;
    virtual std::optional<int> text_book_id() const = 0;
    virtual std::optional<int> text_page() const = 0; // 1-based
    virtual QString text_title() const = 0;
    // "Sync PDF and Text Pages"; switching it runs the window's own sync handler.
    virtual bool text_sync() const = 0;
    virtual void set_text_sync(bool on) = 0;
    // The window's reference to its PDF viewer.
    virtual QWidget *text_pdf_viewer() const = 0;
    virtual void set_text_pdf_viewer(QWidget *viewer) = 0;
    virtual void text_goto_page(int page) = 0;
};

// What the viewer takes from the reader window that opens it.
struct PdfViewerOpener {
    QWidget *reader_root = nullptr;   // the main reader window, owner of the viewer
    QWidget *parent_window = nullptr; // the text window that opened it
    ConfigManager *config = nullptr;
    SessionManager *session = nullptr;
    std::optional<int> book_id;
    QString content_language = QStringLiteral("en");
    std::unique_ptr<BookSource> db_manager; // the viewer's own copy
    int readable_pages = 0;                 // the book's page count; 0: no bound
    bool show_full_board = false;
    // The reader windows forget the viewer (it is closing).
    std::function<void(PDFViewerWindow *)> on_closed;
    // The reader's text windows in their order (the main window first, then the secondary ones in
    // order of opening); each is a PdfTextWindow.
    std::function<QList<QWidget *>()> text_windows;
    // Problem mode: the main window, and its controller (nothing: no problem mode).
    ProblemHost *problem_root = nullptr;
    std::function<ProblemController *()> controller;
};

class PDFViewerWindow : public toolkit::TopWindow, public ProblemHost {
    Q_OBJECT
public:
    // A viewer whose libraries or document fail shows its error box and destroys itself 50 ms
    // later (is_destroyed() then, or no document at once).
    PDFViewerWindow(PdfViewerOpener opener, const QString &pdf_path, const QString &book_name = QString(),
                    const std::optional<QString> &password = std::nullopt);
    ~PDFViewerWindow() override;

    // Shows the 1-based page, held to the book's readable pages and the document.
    void goto_page(int page_num);
    // Links the viewer to a text window of its book, which it then follows and moves; nothing
    // unlinks it.
    void bind_text(QWidget *window);
    // True while bind_text runs: the text windows' sync handlers then leave the link alone.
    bool binding() const { return _binding; }
    // Covers of hidden answers and marks of tried problems on the current page.
    void draw_problem_marks();
    // A temporary file the viewer now owns: it is removed when the viewer closes.
    void own_temp_file(const QString &path) { _owned_temp_paths << path; }

    QWidget *parent_window = nullptr;
    QWidget *reader_root = nullptr;
    const bool is_pdf_source = true;
    std::optional<int> book_id;
    QString content_language;
    std::unique_ptr<BookSource> db_manager;
    QPointer<QWidget> diagram_viewer;
    QPointer<QWidget> linked_text;
    int readable_pages = 0;
    toolkit::BoolVar show_full_board_var;
    QString pdf_path;
    QString book_name;
    std::optional<QString> password;
    std::unique_ptr<book::PdfDocument> doc;
    std::optional<book::PdfBackend> backend;
    int current_page = 0; // 0-based
    int total_pages = 0;
    double scale = 1.0;
    QImage current_image;
    bool rendering = false;
    QList<PageDiagramBox> page_diagrams;

protected:
    friend class PdfViewerTestPeer;

    QStringList _password_candidates() const;
    std::optional<QString> _ask_password();
    bool _open_pdf();
    void _build_ui();
    void _render_page();
    void _initial_render_and_fit();
    // A 1-based page held to the book's readable pages (no bound when there are none).
    int _clamp_to_parent_limit(int page) const {
        return readable_pages > 0 ? std::clamp(page, 1, readable_pages) : page;
    }
    void _first_page() { goto_page(1); }
    void _prev_page();
    void _next_page();
    void _last_page() { goto_page(total_pages); }
    // The page entry's "Go" and Return.
    void _goto_page();
    void _zoom_in();
    void _zoom_out();
    void _fit_width();
    void _on_close();
    void _fail(const QString &message);
    void _report_page_error();
    void keyPressEvent(QKeyEvent *event) override;

    // --- diagram boxes and the text link
    void _build_text_link_row(QWidget *parent, QVBoxLayout *column);
    void _load_page_diagrams();
    // The first link whose box holds the canvas point, or nothing.
    const PageDiagramBox *_link_at(const QPointF &pos) const;
    void _on_canvas_click(const QPointF &pos);
    void _on_canvas_motion(const QPointF &pos);
    std::optional<int> _find_later_page_for_diagram(int dia_id, int n_var);
    void _open_diagram(int dia_id, int n_var);
    void _refresh_text_links();
    // After a render: the linked text window shows the same page.
    void _follow_linked_text();
    ProblemController *controller_for() const;
    DiagramViewerSource *_diagram_viewer_source();
    // The record the diagram window shows: with the board range of the link it was opened from.
    std::optional<book::Diagram> _get_diagram_for_viewer(int dia_id);
    // The place in page_diagrams of the link the diagram window was last opened from.
    std::optional<qsizetype> _opened_link;

    // --- what problem mode reads of the viewer
    QWidget *problem_widget() override { return this; }
    BookSource *problem_source() override { return db_manager.get(); }
    std::optional<int> problem_book_id() const override { return book_id; }
    std::optional<int> problem_page() const override { return current_page + 1; }
    ProblemHost &problem_root() override { return problem_root_ ? *problem_root_ : *this; }
    ConfigManager &problem_config() override;
    void problem_goto_page(int page) override { goto_page(page); }
    void refresh_problem_marks() override;
    const ServerAuthClient *problem_server_client() const override;
    const AuthManager *problem_auth() const override;

    toolkit::TagCanvas *canvas = nullptr;
    QLabel *page_label = nullptr;
    QLineEdit *page_entry = nullptr;
    QComboBox *text_link_choice = nullptr;
    // The link choice's labels and their windows (nothing for "Independent / Незалежно").
    QList<std::pair<QString, QPointer<QWidget>>> _text_links;
    bool _binding = false;

private:
    // The diagram window's previous and next diagram, across pages.
    void _navigate_diagram_from_viewer(int dia_id, int n_var, int direction);

    QStringList _owned_temp_paths;

    ConfigManager *config_ = nullptr;
    SessionManager *session_ = nullptr;
    std::function<void(PDFViewerWindow *)> on_closed_;
    std::function<QList<QWidget *>()> text_windows_;
    ProblemHost *problem_root_ = nullptr;
    std::function<ProblemController *()> controller_;
    class DiagramSource;
    std::shared_ptr<DiagramSource> viewer_source_;
    bool closed_ = false;
};

} // namespace eklo::reader
