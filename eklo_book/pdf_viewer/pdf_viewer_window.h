#pragma once
// The PDF viewer of the book tools: one PDF file page by page, with the page editing operations in
// its menus, toolbar and edit panel. Opened empty on a parent window (open_pdf_viewer), by a caller
// that hands it a file, a password and a book-creation callback ("Manage PDF File"), or alone by
// the program eklo_pdf_viewer.
#include "eklo_book/pdf_viewer/pdf_window_mixin.h"
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QSpinBox;

namespace eklo::toolkit {
class MenuBuilder;
class TagCanvas;
} // namespace eklo::toolkit

namespace eklo::book::pdf_viewer {

// Called with the viewer's file and its password (nothing for none) on the next turn of the event
// loop; true when the book was made (the viewer then closes), false to keep the viewer open.
using CreateBookCallback = std::function<bool(const QString &path, const std::optional<QString> &password)>;

class PDFViewerWindow : public toolkit::TopWindow, public _PDFWindowMixin {
    Q_OBJECT
    friend class PDFViewerWindowTestPeer;

public:
    // Without the PDF library the window shows "Missing Library" and destroys itself at once
    // (is_destroyed()). A file handed in is loaded 120 ms later, its first page shown.
    explicit PDFViewerWindow(QWidget *parent = nullptr, const QString &initial_pdf = QString(),
                             const std::optional<QString> &initial_password = std::nullopt,
                             CreateBookCallback on_create_book = {});
    ~PDFViewerWindow() override;

    CreateBookCallback on_create_book;
    int current_page = 0; // 0-based
    int total_pages = 0;
    double zoom = 1.0; // within MIN_ZOOM .. MAX_ZOOM
    QImage photo_image;

    static constexpr double MIN_ZOOM = 0.5;
    static constexpr double MAX_ZOOM = 3.0;

    // Shown values and parts, for the window's tests.
    QString page_label_text() const;
    QString zoom_label_text() const;
    QSpinBox *page_entry() const { return page_entry_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    QStringList menu_labels(const QString &menu) const;
    QWidget *edit_panel() const { return edit_panel_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Opens a file into the viewer, replacing the current one; does not draw.
    void _load_pdf(const QString &path);
    // Shows the 0-based page; an index outside the document is ignored.
    void _display_page(int index);
    // Offered after a tool wrote a PDF: "Open the created PDF in this viewer?".
    void _open_result_pdf_if_wanted(const QString &path);
    void _create_book_from_current_pdf();

    // --- navigation and zoom
    void _prev_page();
    void _next_page();
    void _jump_pages(int delta);
    void _first_page();
    void _last_page();
    void _goto_page();
    void _zoom_in();
    void _zoom_out();
    void _fit_page();

    // --- launchers of the other PDF tools
    void _open_text_extraction();
    void _open_crop_dialog();
    void _open_password_dialog();
    void _open_edit_panel();

    // --- page editing commands
    bool _save_reordered_pdf(const QString &source_path, const QString &output_path, const QList<int> &order);
    void _edit_split_vertical_spreads();
    void _edit_sort_booklet_pages();
    void _edit_split_and_sort_booklet();
    void _edit_merge_two_pdfs();
    void _edit_merge_multiple_pdfs();
    void _edit_insert_pdf();
    void _edit_delete_pages();
    void _edit_swap_page_with_next();
    void _edit_move_active_page();
    void _insert_blank_page();

    void _build_menus();
    void _open_pdf_file();
    void _build_toolbar(QWidget *parent, QHBoxLayout *row);
    void _close_viewer();
    void _set_zoom(double value);
    void _clear_canvas();
    // The 1-based page that swap and move work on: the shown page of the viewer's own file, else 1.
    int active_page_for(const QString &path) const;
    int _insert_position_default(int n) const override { return std::min(current_page + 2, n + 1); }
    void _offer_page_command_result(const QString &path) override { _open_result_pdf_if_wanted(path); }

    QLabel *page_label_ = nullptr;
    QLabel *zoom_label_ = nullptr;
    QSpinBox *page_entry_ = nullptr;
    toolkit::TagCanvas *canvas_ = nullptr;
    QList<QMenu *> menus_;
    QPointer<QWidget> edit_panel_;
};

// Both open an empty viewer on the parent and return it.
PDFViewerWindow *open_pdf_viewer(QWidget *parent);
PDFViewerWindow *open_pdf_management(QWidget *parent);

} // namespace eklo::book::pdf_viewer
