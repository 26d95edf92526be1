#pragma once
// The reader's PDF viewer: the printed book's pages one at a time beside the text windows, with
// page turning, zoom and fit to width. One viewer per reader, a top-level window of the main
// reader window; it reads the book through its own copy of the opener's book source.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/pdf/pdf_open.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::reader {

class ConfigManager;
class SessionManager;
class PDFViewerWindow;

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
};

class PDFViewerWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    // A viewer whose libraries or document fail shows its error box and destroys itself 50 ms
    // later (is_destroyed() then, or no document at once).
    PDFViewerWindow(PdfViewerOpener opener, const QString &pdf_path, const QString &book_name = QString(),
                    const std::optional<QString> &password = std::nullopt);
    ~PDFViewerWindow() override;

    // Shows the 1-based page, held to the book's readable pages and the document.
    void goto_page(int page_num);
    // The text window the viewer follows and moves; nothing unlinks it.
    void bind_text(QWidget *window);
    // Marks of the page's problems (drawn by the diagram-box layer).
    void draw_problem_marks() {}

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
    QList<QVariantMap> page_diagrams;
    QStringList _owned_temp_paths;

protected:
    friend class PdfViewerTestPeer;

    QStringList _password_candidates() const;
    std::optional<QString> _ask_password();
    bool _open_pdf();
    void _build_ui();
    void _render_page();
    void _initial_render_and_fit();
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

    toolkit::TagCanvas *canvas = nullptr;
    QLabel *page_label = nullptr;
    QLineEdit *page_entry = nullptr;

private:
    ConfigManager *config_ = nullptr;
    SessionManager *session_ = nullptr;
    std::function<void(PDFViewerWindow *)> on_closed_;
    bool closed_ = false;
};

} // namespace eklo::reader
