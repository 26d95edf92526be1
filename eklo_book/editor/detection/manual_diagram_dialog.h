#pragma once
// Manual diagram selection: the page image with its frames, drawn with the mouse, selected, moved
// and resized, renumbered by dragging rows of the list, inserted or edited by coordinates,
// exchanged, deleted, or replaced by the frames the refinement engine finds on the page (one
// level of undo). Frames are (x, y, width, height) in PDF points of the page, in diagram order.
#include "eklo_book/editor/detection/markup_editor_dialogs.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace eklo::book {

inline constexpr double MIN_DIAGRAM_SIZE = 20;  // points
inline constexpr double RESIZE_HANDLE_SIZE = 8; // canvas pixels

// The frames of an engine preview, in the order of their places: duplicates passed over, each
// item's proposal (else its stored box) as (x0, y0, x1 - x0, y1 - y0) when it is not empty.
QList<QRectF> frames_from_preview(const RefinementPreview &preview);

// The part of a frame a press at `point` (canvas pixels) grabs, with `tolerance` pixels around
// its edges: "nw", "ne", "sw", "se", "w", "e", "n", "s", "move", or empty.
QString frame_hit(const QRectF &canvas_frame, const QPointF &point, double tolerance = RESIZE_HANDLE_SIZE);

// The frame at the press moved or resized by (dx, dy) points: left and top stay at 0 or more,
// no side comes closer than MIN_DIAGRAM_SIZE to the opposite one.
QRectF dragged_frame(const QRectF &start, const QString &action, double dx, double dy);

// What the dialog reads of the main window.
struct ManualSelectionPage {
    QImage image;                 // the page as rendered (the original render when there is one)
    double effective_scale = 1.0; // pixels of `image` per point
    int page_number = 1;
    // The engine's preview of the page with missing boxes sought.
    std::function<RefinementPreview(int page)> build_preview;
};

class ManualDiagramCanvas;

class ManualDiagramDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ManualDiagramDialog(QWidget *parent, ManualSelectionPage page, const QList<QRectF> &initial_diagrams = {});

    QList<QRectF> diagrams;
    std::optional<int> selected_index;
    // Set by Save; empty after Cancel or closing.
    std::optional<QList<QRectF>> result;

    // The questions the commands ask; replaceable in tests.
    std::function<std::optional<std::pair<int, int>>(int count)> ask_swap;
    std::function<std::optional<InsertedDiagram>(int count)> ask_insert;
    std::function<std::optional<QRectF>(const QRectF &frame)> ask_edit;

    void set_drawing(bool on);
    bool drawing() const { return drawing_; }
    void end_drawing();
    void delete_selected();
    void delete_last();
    void clear_all();
    void insert_diagram();
    void edit_selected(bool warn = true);
    void change_places();
    void auto_detect();
    void undo_auto();
    void zoom_fit();
    void zoom_in();
    void zoom_out();
    void save();
    void cancel();
    void select(std::optional<int> index);

    // Canvas pixels of a point of the page, and the scale between them.
    QPointF canvas_point(const QPointF &page_point) const;
    double page_to_canvas_scale() const { return display_scale_ * effective_scale(); }
    double zoom() const { return zoom_; }
    QString status() const;
    QTableWidget *list() const { return list_; }
    ManualDiagramCanvas *canvas() const { return canvas_; }
    QCheckBox *continuous_check() const { return continuous_; }
    QPushButton *undo_auto_button() const { return undo_auto_; }
    // Shows the page image again at the current size and zoom.
    void show_image();

    // Pointer events of the canvas and the list (canvas pixels, list viewport pixels).
    void canvas_press(const QPointF &p);
    void canvas_move(const QPointF &p);
    void canvas_release(const QPointF &p);
    void list_press(const QPoint &p);
    void list_move(const QPoint &p);
    void list_release();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ManualDiagramCanvas;
    double effective_scale() const { return page_.effective_scale > 0 ? page_.effective_scale : 1.0; }
    QRectF canvas_frame(const QRectF &frame) const;
    void refresh_list();
    void redraw();
    void move_dragged_row_to(int target);
    void list_drag_tick();

    ManualSelectionPage page_;
    bool drawing_ = false;
    double zoom_ = 1.0;
    double display_scale_ = 1.0;
    QPointF image_offset_;
    QImage shown_image_;
    // Drawing a new rectangle.
    std::optional<QPointF> draw_start_;
    QPointF draw_end_;
    // The edit drag.
    struct EditDrag {
        int index = 0;
        QString action;
        QPointF press;
        QRectF start;
    };
    std::optional<EditDrag> edit_;
    // The list drag.
    struct ListDrag {
        int row = 0;
        int press_y = 0;
        int pointer_y = 0;
        bool begun = false;
    };
    std::optional<ListDrag> list_drag_;
    // Before the last automatic detection.
    std::optional<std::pair<QList<QRectF>, std::optional<int>>> before_auto_;
    bool filling_list_ = false;

    QCheckBox *continuous_ = nullptr;
    QPushButton *auto_button_ = nullptr;
    QPushButton *undo_auto_ = nullptr;
    QLabel *status_ = nullptr;
    QTableWidget *list_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    ManualDiagramCanvas *canvas_ = nullptr;
};

// The page and its frames; pointer events go to the dialog.
class ManualDiagramCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ManualDiagramCanvas(ManualDiagramDialog *dialog);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ManualDiagramDialog *dialog_;
};

} // namespace eklo::book
