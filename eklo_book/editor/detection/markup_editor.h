#pragma once
// The book markup editor: one page of the open book at one pixel per point with its stored boxes
// drawn and listed; boxes are drawn, inserted at a place, edited, deleted, cleared and exchanged
// with their neighbour; "Save Markup" writes the page's boxes, "Change places" and "Answer / Board
// Area" write at once. The main window lends its document and answers through a host.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/detection/answer_board_area.h"
#include "eklo_book/editor/detection/markup_editor_store.h"
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QTreeWidget;

namespace eklo::book {

class PdfDocument;

inline constexpr double MARKUP_EDITOR_MIN_BOX = 20; // page units

struct MarkupEditorHost {
    // The main window's open document, asked for at every use (a save of the PDF may replace it).
    std::function<PdfDocument *()> document;
    // Empty: markup_editor::_open_books_connection().
    std::function<BooksConnection()> open_connection;
    // Whether a changed answer variation is asked about; empty: it is.
    std::function<bool()> confirm_answer_variation_change;
    // The answer board drawn over `rect` (points) of page `page_index` of the open PDF and the file
    // saved; raises what failed, the file then left as it was.
    std::function<void(int page_index, const QRectF &rect, const QString &sgf, const AnswerAreaChoice &choice)>
        replace_answer_image;
    // After the PDF changed: the main window's page and its text window follow (1-based page).
    std::function<void(int page_number)> pdf_changed;
};

class MarkupEditorCanvas;

class BookMarkupEditor : public toolkit::TopWindow {
    Q_OBJECT
    friend class BookMarkupEditorTestPeer;

public:
    // `initial_page` is 1-based. Builds the window, renders the page and loads its markup.
    BookMarkupEditor(QWidget *parent, MarkupEditorHost host, qint64 book_id, int initial_page = 1);

    qint64 book_id = 0;
    int current_page_index = 0;
    QList<MarkupBox> diagrams;
    double effective_scale = 1.0;
    bool drawing_mode = false;
    bool insert_mode = false;
    std::optional<int> insert_position;

    // The questions the commands ask; replaceable in tests.
    std::function<std::optional<int>(int count)> ask_insert_position;
    std::function<std::optional<QRectF>(const QRectF &box)> ask_edit;
    std::function<std::optional<AnswerAreaChoice>(const QString &sgf, int n_var, const QString &board_part, int width,
                                                  int height)>
        ask_answer_area;

    int total_pages() const;

    // Canvas positions (page image pixels, scrolling included).
    void canvas_press(const QPointF &point);
    void canvas_move(const QPointF &point);
    void canvas_release(const QPointF &point);

    QTreeWidget *list() const { return list_; }
    QLineEdit *page_field() const { return page_field_; }
    QScrollArea *scroll() const { return scroll_; }
    MarkupEditorCanvas *canvas() const { return canvas_; }
    const QImage &page_image() const { return image_; }
    std::optional<QRectF> rubber_band() const;
    // List rows chosen, as 0-based record indexes in ascending order.
    QList<int> selected_indexes() const;
    void select_row(int index);

private:
    void _render_page();
    void _load_page_markup();
    void _save_page_markup();
    void _start_drawing();
    void _start_insert();
    void _clear_all();
    void _edit_selected_diagram();
    void _delete_selected_diagram();
    void _change_diagram_places();
    void _edit_answer_area_selected();
    void _insert_diagram_at_position(int position, const QRectF &box);
    void _prev_page();
    void _next_page();
    void _goto_page(); // the page field's number

    friend class MarkupEditorCanvas;
    // Change places: the exchange in the list, then its write to the stored rows.
    void _swap_diagram_records(int first);
    void _persist_diagram_swap(int first);
    MarkupPage page(BooksConnection &books) const;
    BooksConnection open_connection() const;
    void refill_list();
    void leave_modes();
    void show_page_move();

    MarkupEditorHost host_;
    QImage image_;
    std::optional<QPointF> drag_start_;
    QPointF drag_end_;
    QLineEdit *page_field_ = nullptr;
    QTreeWidget *list_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    MarkupEditorCanvas *canvas_ = nullptr;
};

// The page image and its boxes; pointer events go to the editor.
class MarkupEditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MarkupEditorCanvas(BookMarkupEditor *editor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BookMarkupEditor *editor_;
};

} // namespace eklo::book
