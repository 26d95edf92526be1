#pragma once
// A drawing surface of items with integer ids and tags, over QGraphicsScene.
//
// Coordinates are canvas coordinates: without a scroll region the canvas's top-left pixel is (0, 0)
// and one unit is one pixel; with one, the region's top-left shows at the view's top-left when
// scrolled to the start. canvas_point() turns a viewport pixel into canvas coordinates (scrolling
// included). Items stack in creation order (raise/lower move them); they are never scaled: a zoom
// redraws at the new scale. An item spec is an id ("12"), a tag, or "all".
//
// Bindings: bind() sets the canvas's handler for an event, tag_bind() a handler for items with a
// tag (run first, for the topmost item under the pointer that has it); binding an event again
// replaces the handler. Drag is motion with a button held, Motion is motion without one.
#include <QGraphicsView>
#include <QImage>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QGraphicsItem;

namespace eklo::toolkit {

struct ItemStyle {
    std::optional<QColor> fill;
    // Qt::Dense4Pattern is the half stipple ("gray50"): every other pixel, the rest shows through.
    Qt::BrushStyle fill_pattern = Qt::SolidPattern;
    std::optional<QColor> outline; // lines: their colour; default black
    double width = 1.0;
    QVector<qreal> dash; // in multiples of width, as QPen dash patterns
    QFont font;
    Qt::Alignment anchor = Qt::AlignCenter; // text and images: which point of the item is at (x, y)
    QStringList tags;
};

enum class CanvasEvent { Press, Drag, Release, DoubleClick, RightClick, Motion };

struct CanvasHit {
    QPointF pos; // canvas coordinates
    QPoint global_pos;
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
    int item = 0; // topmost item under the pointer, 0 for none
};
using CanvasHandler = std::function<void(const CanvasHit &)>;

class TagCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit TagCanvas(QWidget *parent = nullptr);
    ~TagCanvas() override;

    int create_line(const QVector<QPointF> &points, const ItemStyle &style = {});
    // Corners (x0, y0) and (x1, y1), as drawings give them.
    int create_rectangle(double x0, double y0, double x1, double y1, const ItemStyle &style = {});
    int create_oval(double x0, double y0, double x1, double y1, const ItemStyle &style = {});
    int create_polygon(const QVector<QPointF> &points, const ItemStyle &style = {});
    int create_text(const QPointF &at, const QString &text, const ItemStyle &style = {});
    int create_image(const QPointF &at, const QImage &image, const ItemStyle &style = {});
    // Takes ownership of the widget.
    int create_widget(const QPointF &at, QWidget *widget, const ItemStyle &style = {});

    void delete_items(const QString &spec);
    QList<int> find_withtag(const QString &spec) const;    // in stacking order, lowest first
    QList<int> find_overlapping(const QRectF &rect) const; // in stacking order
    int find_topmost(const QPointF &canvas_pos) const;     // 0 for none
    std::optional<QRectF> bbox(const QString &spec) const;
    QStringList gettags(int id) const;
    void addtag(const QString &spec, const QString &tag);
    void dtag(const QString &spec, const QString &tag);
    void move(const QString &spec, double dx, double dy);
    void raise(const QString &spec);
    void lower(const QString &spec);
    void set_fill(const QString &spec, const QColor &color);
    void set_outline(const QString &spec, const QColor &color);
    void set_text(const QString &spec, const QString &text);
    void set_visible(const QString &spec, bool visible);
    QGraphicsItem *item(int id) const;
    int item_count() const { return int(items_.size()); }

    void bind(CanvasEvent event, CanvasHandler handler);
    void unbind(CanvasEvent event);
    void tag_bind(const QString &tag, CanvasEvent event, CanvasHandler handler);
    void on_resize(std::function<void(QSize)> handler) { resize_handler_ = std::move(handler); }
    int binding_count() const;

    // Empty: the region follows the canvas size.
    void set_scroll_region(const QRectF &region);
    // The bounding box of every item.
    void scroll_region_to_items();
    QPointF canvas_point(const QPoint &viewport_pos) const;
    QPoint view_point(const QPointF &canvas_pos) const;
    void set_background(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int add(QGraphicsItem *item, const ItemStyle &style);
    QList<QGraphicsItem *> resolve(const QString &spec) const;
    void dispatch(CanvasEvent event, QMouseEvent *e);

    QGraphicsScene *scene_;
    std::map<int, QGraphicsItem *> items_;
    int next_id_ = 1;
    qreal top_z_ = 0, bottom_z_ = 0;
    std::map<CanvasEvent, CanvasHandler> handlers_;
    std::map<QString, std::map<CanvasEvent, CanvasHandler>> tag_handlers_;
    std::function<void(QSize)> resize_handler_;
    bool fixed_region_ = false;
};

} // namespace eklo::toolkit
