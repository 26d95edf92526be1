#pragma once
// Moving and resizing the blocks of one laid-out page with the mouse or by typed millimetres. The
// result, every block's rectangle by placement key, goes to the opener's callback.
#include "eklo_book/layouts/page_geometry.h"
#include "eklo_core/toolkit/top_window.h"

#include <QColor>
#include <QJsonObject>
#include <functional>
#include <map>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::book::layouts {

enum class DragMode { None, Move, Resize };

// Block fills by block type; any other type is filled #eadfd6.
extern const std::map<QString, QColor> COLORS;

// Half-millimetre snapping; an exact quarter goes to the even number of half millimetres.
double snap_half_mm(double mm);
// The rectangle a drag of (dx, dy) millimetres from start gives: at least 3 mm wide and high when
// resizing, kept inside the page, snapped.
RectMM dragged_rect(DragMode mode, const RectMM &start, double dx, double dy, double page_width, double page_height);
// Typed coordinates, snapped; throws core::ValueError when too small or outside the page.
RectMM typed_rect(double x, double y, double width, double height, double page_width, double page_height);

class VisualGeometryEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptGeometry = std::function<void(const QJsonObject &rects)>;
    VisualGeometryEditor(QWidget *parent, GeometryPage page, AcceptGeometry on_accept);

    // Key -> [x, y, width, height] of every block's current rectangle.
    QJsonObject result() const;
    QStringList keys() const { return keys_; }
    QString selected_key() const { return selected_; }
    RectMM current_rect(const QString &key) const { return blocks_.at(key).current; }
    double scale() const { return scale_; }
    QPointF page_origin() const { return origin_; }
    // The block's rectangle on the canvas, in pixels.
    QRectF screen_rect(const QString &key) const;

    toolkit::TagCanvas *canvas() const { return canvas_; }
    QComboBox *block_choice() const { return choice_; }
    QDoubleSpinBox *field(int index) const { return fields_[size_t(index)]; } // x, y, width, height
    QPushButton *button(const QString &text) const;

    void apply_coordinates();
    void reset_selected();
    void reset_page();
    void use_geometry();
    void redraw();

private:
    struct Block {
        RectMM initial;
        RectMM current;
        BlockPlacement placement;
    };
    void select(const QString &key);
    void refresh_fields();
    QString block_at(const QPointF &point) const;
    void press(const QPointF &point);
    void drag(const QPointF &point);

    GeometryPage page_;
    AcceptGeometry on_accept_;
    QStringList keys_;
    std::map<QString, Block> blocks_;
    QString selected_;
    DragMode mode_ = DragMode::None;
    QPointF press_point_;
    RectMM press_rect_;
    double scale_ = 1;
    QPointF origin_;
    toolkit::TagCanvas *canvas_;
    QComboBox *choice_;
    std::vector<QDoubleSpinBox *> fields_;
};

VisualGeometryEditor *show_visual_geometry_editor(QWidget *parent, const GeometryPage &page,
                                                  VisualGeometryEditor::AcceptGeometry on_accept);

} // namespace eklo::book::layouts
