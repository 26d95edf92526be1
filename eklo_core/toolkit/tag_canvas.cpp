/*
 * Draws items on a graphics scene and lets callers address them by id or by tag. Each create
 * function builds a Qt item and passes it to add(), which numbers it, stores its tags on the item
 * and enters it in items_. The calls that change or query items turn their spec into a list
 * through resolve(). Mouse events go to dispatch(), which finds the topmost item, runs the
 * handlers bound to its tags and then the canvas-wide one, before the base class sees the event.
 */
#include "eklo_core/toolkit/tag_canvas.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScrollBar>

namespace eklo::toolkit {

namespace {
constexpr int DATA_ID = 0;
// Text items also use the two slots after this one, for the anchor point and the alignment, so
// further data must start at DATA_TAGS + 3.
constexpr int DATA_TAGS = 1;

QPen pen_of(const ItemStyle &s) {
    QPen pen(s.outline.value_or(Qt::black), s.width);
    // Qt counts dash lengths in pen widths, not pixels, so a wider pen also stretches the dashes.
    if (!s.dash.isEmpty()) pen.setDashPattern(s.dash);
    // The default square cap would lengthen lines and dashes by half the pen's width at each end.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Offset of the anchor point from the top-left of a box of the given size.
QPointF anchor_offset(Qt::Alignment a, QSizeF size) {
    // The centre holds for a direction in which no side is named: AlignRight on a 40 by 20 box
    // gives (40, 10).
    qreal x = size.width() / 2, y = size.height() / 2;
    if (a & Qt::AlignLeft) x = 0;
    if (a & Qt::AlignRight) x = size.width();
    if (a & Qt::AlignTop) y = 0;
    if (a & Qt::AlignBottom) y = size.height();
    return {x, y};
}
} // namespace

TagCanvas::TagCanvas(QWidget *parent) : QGraphicsView(parent), scene_(new QGraphicsScene(this)) {
    setScene(scene_);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves with no button held would not arrive and CanvasEvent::Motion would
    // not fire.
    setMouseTracking(true);
    // A fixed rectangle stops the scene from growing with its items, which would shift the view.
    // resizeEvent() replaces it with the viewport's size.
    scene_->setSceneRect(0, 0, 1, 1);
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex); // redrawn often; a BSP index costs more than it saves
}

TagCanvas::~TagCanvas() {
    // Releases what the handlers captured while the scene, a child object, still exists; Qt
    // deletes it later, in the base destructor.
    handlers_.clear();
    tag_handlers_.clear();
    resize_handler_ = nullptr;
}

int TagCanvas::add(QGraphicsItem *item, const ItemStyle &style) {
    const int id = next_id_++;
    item->setData(DATA_ID, id);
    item->setData(DATA_TAGS, style.tags);
    // Each new item goes above those raised or created before it.
    item->setZValue(++top_z_);
    // The scene owns the item from here on and items_ holds a bare pointer, so a removal must
    // update both, as delete_items() does.
    scene_->addItem(item);
    items_[id] = item;
    return id;
}

int TagCanvas::create_line(const QVector<QPointF> &points, const ItemStyle &style) {
    QPainterPath path;
    if (!points.isEmpty()) {
        path.moveTo(points.front());
        for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    }
    auto *item = new QGraphicsPathItem(path);
    ItemStyle s = style;
    if (!s.outline && s.fill) s.outline = s.fill; // a line's colour may be given as its fill
    item->setPen(pen_of(s));
    return add(item, style);
}

int TagCanvas::create_rectangle(double x0, double y0, double x1, double y1, const ItemStyle &style) {
    // Corners may come in any order: (30, 40) and (10, 5) give a box at (10, 5) of 20 by 35.
    auto *item = new QGraphicsRectItem(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
    item->setPen(pen_of(style));
    if (style.fill) item->setBrush(QBrush(*style.fill, style.fill_pattern));
    return add(item, style);
}

int TagCanvas::create_oval(double x0, double y0, double x1, double y1, const ItemStyle &style) {
    auto *item = new QGraphicsEllipseItem(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
    item->setPen(pen_of(style));
    if (style.fill) item->setBrush(QBrush(*style.fill, style.fill_pattern));
    return add(item, style);
}

int TagCanvas::create_polygon(const QVector<QPointF> &points, const ItemStyle &style) {
    auto *item = new QGraphicsPolygonItem(QPolygonF(points));
    // Unlike rectangles and ovals, a polygon without an outline colour gets no pen, and one
    // without a fill is filled black.
    item->setPen(style.outline ? pen_of(style) : QPen(Qt::NoPen));
    item->setBrush(QBrush(style.fill.value_or(Qt::black), style.fill_pattern));
    return add(item, style);
}

int TagCanvas::create_text(const QPointF &at, const QString &text, const ItemStyle &style) {
    auto *item = new QGraphicsSimpleTextItem(text);
    item->setFont(style.font);
    item->setBrush(style.fill.value_or(Qt::black));
    // Qt places an item by its top-left. A 40 by 20 text anchored AlignRight at (100, 50) is put
    // at (60, 40).
    item->setPos(at - anchor_offset(style.anchor, item->boundingRect().size()));
    // The position now depends on the text's size, so the anchor point and alignment are kept for
    // set_text().
    item->setData(DATA_TAGS + 1, at);
    item->setData(DATA_TAGS + 2, int(style.anchor));
    return add(item, style);
}

int TagCanvas::create_image(const QPointF &at, const QImage &image, const ItemStyle &style) {
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(image));
    item->setPos(at - anchor_offset(style.anchor, image.size()));
    return add(item, style);
}

int TagCanvas::create_widget(const QPointF &at, QWidget *widget, const ItemStyle &style) {
    // A widget that was not given a size takes its size hint, and must do so before its size is
    // used for the anchor below.
    if (!widget->testAttribute(Qt::WA_Resized)) widget->resize(widget->sizeHint());
    auto *proxy = new QGraphicsProxyWidget();
    // The proxy takes ownership of the widget, so deleting the item deletes the widget too.
    proxy->setWidget(widget);
    proxy->setPos(at - anchor_offset(style.anchor, widget->size()));
    return add(proxy, style);
}

QList<QGraphicsItem *> TagCanvas::resolve(const QString &spec) const {
    QList<QGraphicsItem *> out;
    bool numeric = false;
    const int id = spec.toInt(&numeric);
    // A spec that reads as a whole number is taken as an id and not looked up as a tag, so tags
    // must not be plain numbers. An unknown id gives an empty list.
    if (numeric) {
        if (auto it = items_.find(id); it != items_.end()) out << it->second;
        return out;
    }
    const bool all = spec == QLatin1String("all");
    for (const auto &[i, item] : items_)
        if (all || item->data(DATA_TAGS).toStringList().contains(spec)) out << item;
    // items_ is not kept in drawing order; raise() and lower() rely on getting the lowest item
    // first.
    std::sort(out.begin(), out.end(), [](QGraphicsItem *a, QGraphicsItem *b) { return a->zValue() < b->zValue(); });
    return out;
}

void TagCanvas::delete_items(const QString &spec) {
    for (QGraphicsItem *item : resolve(spec)) {
        // The id is read from the item, so the entry goes before the delete. The loop is over
        // resolve()'s own list, which the erase does not disturb.
        items_.erase(item->data(DATA_ID).toInt());
        scene_->removeItem(item);
        delete item;
    }
}

QList<int> TagCanvas::find_withtag(const QString &spec) const {
    QList<int> out;
    for (QGraphicsItem *item : resolve(spec)) out << item->data(DATA_ID).toInt();
    return out;
}

QList<int> TagCanvas::find_overlapping(const QRectF &rect) const {
    QList<int> out;
    // Tests bounding boxes, so a rectangle in the empty corner of an oval's box still finds it,
    // while find_topmost() goes by the item's shape.
    QList<QGraphicsItem *> hits = scene_->items(rect, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
    for (QGraphicsItem *item : hits)
        if (item->data(DATA_ID).isValid()) out << item->data(DATA_ID).toInt();
    return out;
}

int TagCanvas::find_topmost(const QPointF &canvas_pos) const {
    for (QGraphicsItem *item : scene_->items(canvas_pos, Qt::IntersectsItemShape, Qt::DescendingOrder))
        if (item->data(DATA_ID).isValid() && item->isVisible()) return item->data(DATA_ID).toInt();
    // dispatch() takes 0 as no item, so no item may have the id 0.
    return 0;
}

std::optional<QRectF> TagCanvas::bbox(const QString &spec) const {
    std::optional<QRectF> box;
    for (QGraphicsItem *item : resolve(spec)) {
        // The bounds include the pen, so a stroked shape's box reaches a little beyond its points.
        const QRectF r = item->sceneBoundingRect();
        box = box ? box->united(r) : r;
    }
    return box;
}

QStringList TagCanvas::gettags(int id) const {
    QGraphicsItem *i = item(id);
    return i ? i->data(DATA_TAGS).toStringList() : QStringList();
}

void TagCanvas::addtag(const QString &spec, const QString &tag) {
    for (QGraphicsItem *item : resolve(spec)) {
        // data() returns a copy, so the changed list has to be written back.
        QStringList tags = item->data(DATA_TAGS).toStringList();
        if (!tags.contains(tag)) item->setData(DATA_TAGS, tags << tag);
    }
}

void TagCanvas::dtag(const QString &spec, const QString &tag) {
    for (QGraphicsItem *item : resolve(spec)) {
        QStringList tags = item->data(DATA_TAGS).toStringList();
        tags.removeAll(tag);
        item->setData(DATA_TAGS, tags);
    }
}

void TagCanvas::move(const QString &spec, double dx, double dy) {
    for (QGraphicsItem *item : resolve(spec)) item->moveBy(dx, dy);
}

void TagCanvas::raise(const QString &spec) {
    // Going from lowest to highest keeps the items' order among themselves: with top_z_ at 8,
    // items at 3 and 5 get 9 and 10.
    for (QGraphicsItem *item : resolve(spec)) item->setZValue(++top_z_);
}

void TagCanvas::lower(const QString &spec) {
    QList<QGraphicsItem *> items = resolve(spec);
    // Runs from the highest down for the same reason: with bottom_z_ at 0, items at 5 and 3 get -1
    // and -2, so the second stays below the first.
    for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->setZValue(--bottom_z_);
}

void TagCanvas::set_fill(const QString &spec, const QColor &color) {
    for (QGraphicsItem *item : resolve(spec)) {
        if (auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item)) {
            // Path items are the lines of create_line(), whose colour is in the pen; a brush would
            // fill the area between their points. Images and widgets are not shape items and are
            // passed over.
            if (dynamic_cast<QGraphicsPathItem *>(item)) {
                QPen pen = shape->pen();
                pen.setColor(color);
                shape->setPen(pen);
            } else {
                shape->setBrush(color);
            }
        }
    }
}

void TagCanvas::set_outline(const QString &spec, const QColor &color) {
    for (QGraphicsItem *item : resolve(spec)) {
        // Text is left out because a pen would stroke the edges of its letters; its colour is the
        // brush, which set_fill() changes.
        if (auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
            shape && !dynamic_cast<QGraphicsSimpleTextItem *>(item)) {
            QPen pen = shape->pen();
            pen.setColor(color);
            shape->setPen(pen);
        }
    }
}

void TagCanvas::set_text(const QString &spec, const QString &text) {
    for (QGraphicsItem *item : resolve(spec)) {
        auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(item);
        if (!t) continue;
        t->setText(text);
        // A new text has a new size, so the offset is worked out again: anchored AlignRight at x
        // 100, a width going from 40 to 60 moves the left edge from 60 to 40.
        const auto anchor = Qt::Alignment(t->data(DATA_TAGS + 2).toInt());
        t->setPos(t->data(DATA_TAGS + 1).toPointF() - anchor_offset(anchor, t->boundingRect().size()));
    }
}

void TagCanvas::set_visible(const QString &spec, bool visible) {
    for (QGraphicsItem *item : resolve(spec)) item->setVisible(visible);
}

QGraphicsItem *TagCanvas::item(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

// An event has one canvas-wide handler; binding it again replaces the former one.
void TagCanvas::bind(CanvasEvent event, CanvasHandler handler) { handlers_[event] = std::move(handler); }
void TagCanvas::unbind(CanvasEvent event) { handlers_.erase(event); }

void TagCanvas::tag_bind(const QString &tag, CanvasEvent event, CanvasHandler handler) {
    tag_handlers_[tag][event] = std::move(handler);
}

int TagCanvas::binding_count() const {
    int n = int(handlers_.size());
    for (const auto &[tag, h] : tag_handlers_) n += int(h.size());
    return n;
}

void TagCanvas::set_scroll_region(const QRectF &region) {
    // An empty region hands the scene rectangle back to resizeEvent(), which then keeps it at the
    // viewport's size. scroll_region_to_items() comes here with one when there are no items.
    fixed_region_ = !region.isEmpty();
    scene_->setSceneRect(fixed_region_ ? region : QRectF(0, 0, viewport()->width(), viewport()->height()));
}

void TagCanvas::scroll_region_to_items() { set_scroll_region(bbox(QStringLiteral("all")).value_or(QRectF())); }

QPointF TagCanvas::canvas_point(const QPoint &viewport_pos) const { return mapToScene(viewport_pos); }
QPoint TagCanvas::view_point(const QPointF &canvas_pos) const { return mapFromScene(canvas_pos); }

void TagCanvas::set_background(const QColor &color) { setBackgroundBrush(color); }

void TagCanvas::dispatch(CanvasEvent event, QMouseEvent *e) {
    CanvasHit hit;
    hit.pos = canvas_point(e->position().toPoint());
    hit.global_pos = e->globalPosition().toPoint();
    hit.button = e->button();
    hit.modifiers = e->modifiers();
    hit.item = find_topmost(hit.pos);
    // A handler may delete the canvas, for instance by closing its window, so self is checked
    // before members are used again.
    QPointer<TagCanvas> self(this);
    if (hit.item) {
        // gettags() gives a list of its own, so the loop goes on with the tags the item had at the
        // event even if a handler deletes or retags it. An item with two bound tags runs both
        // handlers, in tag order.
        for (const QString &tag : gettags(hit.item)) {
            auto t = tag_handlers_.find(tag);
            if (t == tag_handlers_.end()) continue;
            auto h = t->second.find(event);
            if (h == t->second.end()) continue;
            // Called through a copy, since a handler may rebind its own tag and so destroy the
            // stored function while it runs.
            CanvasHandler fn = h->second;
            fn(hit);
            if (!self) return;
        }
    }
    if (auto h = handlers_.find(event); h != handlers_.end()) {
        CanvasHandler fn = h->second;
        fn(hit);
    }
}

void TagCanvas::mousePressEvent(QMouseEvent *e) {
    QPointer<TagCanvas> self(this);
    dispatch(e->button() == Qt::RightButton ? CanvasEvent::RightClick : CanvasEvent::Press, e);
    // The base class passes the event to the scene, which is how embedded widgets get their
    // clicks.
    if (self) QGraphicsView::mousePressEvent(e);
}

void TagCanvas::mouseMoveEvent(QMouseEvent *e) {
    QPointer<TagCanvas> self(this);
    // buttons() holds the buttons that are down; button() is NoButton for a move, so drag handlers
    // find no button in hit.button either.
    dispatch(e->buttons() != Qt::NoButton ? CanvasEvent::Drag : CanvasEvent::Motion, e);
    if (self) QGraphicsView::mouseMoveEvent(e);
}

void TagCanvas::mouseReleaseEvent(QMouseEvent *e) {
    QPointer<TagCanvas> self(this);
    dispatch(CanvasEvent::Release, e);
    if (self) QGraphicsView::mouseReleaseEvent(e);
}

void TagCanvas::mouseDoubleClickEvent(QMouseEvent *e) {
    QPointer<TagCanvas> self(this);
    // Qt sends a press and a release before the double click, so those handlers have already run
    // for the first click.
    dispatch(CanvasEvent::DoubleClick, e);
    if (self) QGraphicsView::mouseDoubleClickEvent(e);
}

void TagCanvas::resizeEvent(QResizeEvent *e) {
    QGraphicsView::resizeEvent(e);
    if (!fixed_region_) scene_->setSceneRect(0, 0, viewport()->width(), viewport()->height());
    if (resize_handler_) {
        // Copied so that the handler may replace resize_handler_ while it runs.
        auto fn = resize_handler_;
        fn(viewport()->size());
    }
}

} // namespace eklo::toolkit
