/*
 * Lets a user move and resize the blocks of one page by mouse or by typed millimetres, and hands
 * the rectangles back as JSON. For each key blocks_ holds the initial and the current rectangle in
 * millimetres, while keys_ fixes the drawing order. A press picks the block and the drag mode, and
 * the drag then recalculates from the rectangle at the press; typed values pass a stricter check.
 * After an edit the fields are refreshed and the canvas is redrawn. redraw() also sets scale_ and
 * origin_, on which screen positions and hit tests depend.
 */
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace eklo::book::layouts {

namespace {

// Used for both ways of editing: a drag stops at this size, while typed values below it are
// refused. The refusal message spells out 3 mm, so the two must change together.
constexpr double MIN_SIDE_MM = 3.0;
// Measured in pixels, so the corner is equally easy to grab at any zoom. The zone is larger than
// the visible handle, which is 8 pixels wide.
constexpr double HANDLE_REACH_PX = 10.0;
const QColor SELECTED_OUTLINE(QStringLiteral("#b33b27"));
const QColor OTHER_OUTLINE(QStringLiteral("#615d55"));

// A type without an entry gets a neutral fill, so an unknown block type is still drawn.
QColor block_fill(const QString &type) {
    const auto found = COLORS.find(type);
    return found == COLORS.end() ? QColor(QStringLiteral("#eadfd6")) : found->second;
}

// Label lines broken at spaces, or anywhere inside a word wider than the width.
QString wrapped_label(const QString &text, const QFont &font, double width) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QChar c : line) {
            // The width is tested before the character is added. Requiring a non-empty line
            // guarantees at least one character per line, even where the width is smaller than a
            // single letter.
            if (!current.isEmpty() && metrics.horizontalAdvance(current + c) > width) {
                const int space = current.lastIndexOf(QLatin1Char(' '));
                // The part after the last space moves to the next line and the space is dropped.
                // With room for eight equal characters, "go diagram" reaches "go diagr", then "go"
                // is stored and "diagr" carries on. A space at position 0 does not count, since
                // breaking there would store an empty line.
                if (space > 0) {
                    lines << current.left(space);
                    current = current.mid(space + 1);
                } else {
                    lines << current;
                    current.clear();
                }
            }
            current += c;
        }
        // Stores the rest of the line even when it is empty, so blank lines in the text survive.
        lines << current;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Several types share a colour, so the fill alone does not identify a block type; the label drawn
// on the block does.
const std::map<QString, QColor> COLORS = {{QStringLiteral("go_diagram"), QColor(QStringLiteral("#d7b66c"))},
                                          {QStringLiteral("go_storyboard"), QColor(QStringLiteral("#d7b66c"))},
                                          {QStringLiteral("go_variant_group"), QColor(QStringLiteral("#d7b66c"))},
                                          {QStringLiteral("anchored_diagrams"), QColor(QStringLiteral("#e1c987"))},
                                          {QStringLiteral("text"), QColor(QStringLiteral("#dbe8df"))},
                                          {QStringLiteral("text_flow"), QColor(QStringLiteral("#dbe8df"))},
                                          {QStringLiteral("heading"), QColor(QStringLiteral("#d9e2ef"))},
                                          {QStringLiteral("problem_heading"), QColor(QStringLiteral("#d9e2ef"))},
                                          {QStringLiteral("answer_heading"), QColor(QStringLiteral("#d9e2ef"))}};

// Doubling, rounding and halving gives steps of 0.5. In the default rounding mode ties go to the
// even number: 10.25 becomes 10.0 and 10.75 becomes 11.0. Half steps are exact in binary, so
// snapped values can be compared with ==.
double snap_half_mm(double mm) { return std::nearbyint(mm * 2.0) / 2.0; }

// Corrects a drag instead of refusing it. Both deltas are in millimetres and count from the
// rectangle at the start of the drag, so the result does not depend on the moves in between.
RectMM dragged_rect(DragMode mode, const RectMM &start, double dx, double dy, double page_width, double page_height) {
    RectMM r = start;
    if (mode == DragMode::Resize) {
        r.width = std::max(MIN_SIDE_MM, start.width + dx);
        r.height = std::max(MIN_SIDE_MM, start.height + dy);
    } else {
        r.x = start.x + dx;
        r.y = start.y + dy;
    }
    // The position is limited before the size, using the size still uncut. For x 100 and width 40
    // on a 148 mm page, a resize by 100 gives width 140 and pulls x back to 8. A resize by 200
    // gives width 240, so x becomes 0 and the width is then cut to 148.
    r.x = std::max(0.0, std::min(r.x, page_width - r.width));
    r.y = std::max(0.0, std::min(r.y, page_height - r.height));
    r.width = std::min(r.width, page_width);
    r.height = std::min(r.height, page_height);
    return RectMM{snap_half_mm(r.x), snap_half_mm(r.y), snap_half_mm(r.width), snap_half_mm(r.height)};
}

// Unlike a drag, typed values are never adjusted beyond snapping: a rectangle that is too small or
// leaves the page throws, and the caller's block stays as it was.
RectMM typed_rect(double x, double y, double width, double height, double page_width, double page_height) {
    const RectMM r{snap_half_mm(x), snap_half_mm(y), snap_half_mm(width), snap_half_mm(height)};
    // The checks see the snapped values, so a typed width of 2.8 counts as 3 and passes, while 2.7
    // counts as 2.5 and fails.
    if (r.width < MIN_SIDE_MM || r.height < MIN_SIDE_MM)
        throw core::ValueError(QStringLiteral("Block width and height must be at least 3 mm"));
    // Touching the right or bottom edge is allowed, hence the strict comparison.
    if (r.x < 0 || r.y < 0 || r.right() > page_width || r.bottom() > page_height)
        throw core::ValueError(QStringLiteral("Block must stay inside the page"));
    return r;
}

VisualGeometryEditor::VisualGeometryEditor(QWidget *parent, GeometryPage page, AcceptGeometry on_accept)
    : toolkit::TopWindow(parent), page_(std::move(page)), on_accept_(std::move(on_accept)) {
    for (const BlockPlacement &placement : page_.blocks) {
        const QString key = PageGeometryEngine::placement_key(placement);
        // A repeated key keeps the place of its first placement and is listed once, so the choice
        // box and the drawing loop have no duplicates.
        if (!blocks_.count(key)) keys_ << key;
        blocks_[key] = Block{placement.rect, placement.rect, placement}; // a later placement of a key counts
    }
    setWindowTitle(QStringLiteral("Page Geometry - Page %1").arg(page_.number));
    resize(980, 760);
    set_min_size(760, 600);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *split = new toolkit::SplitPane(Qt::Horizontal, central);
    canvas_ = new toolkit::TagCanvas(split);
    canvas_->set_background(QColor(QStringLiteral("#c9c6bd")));
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scale and origin come from the canvas size, so a resize needs a full redraw, not just a
    // repaint.
    canvas_->on_resize([this](QSize) { redraw(); });
    canvas_->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) { press(hit.pos); });
    canvas_->bind(toolkit::CanvasEvent::Drag, [this](const toolkit::CanvasHit &hit) { drag(hit.pos); });
    // Ends the drag; without this, later drag events would keep moving the block.
    canvas_->bind(toolkit::CanvasEvent::Release, [this](const toolkit::CanvasHit &) { mode_ = DragMode::None; });
    split->add(canvas_, 4);

    auto *side = new QWidget(split);
    auto *side_layout = new QVBoxLayout(side);
    auto *heading = new QLabel(QStringLiteral("Selected block"), side);
    QFont bold = heading->font();
    bold.setPointSize(10);
    bold.setBold(true);
    heading->setFont(bold);
    side_layout->addWidget(heading);
    choice_ = new QComboBox(side);
    choice_->setEditable(false);
    // Filling the box selects its first entry and emits a change, but the handler is connected
    // further down, so select() does not run before the fields exist.
    choice_->addItems(keys_);
    choice_->setMinimumWidth(toolkit::width_in_chars(choice_->font(), 30));
    side_layout->addWidget(choice_);
    auto *form = new QFormLayout;
    // The order matters: refresh_fields() and apply_coordinates() address the fields by index as
    // x, y, width and height.
    for (const char *name : {"x", "y", "width", "height"}) {
        auto *spin = new QDoubleSpinBox(side);
        spin->setRange(0, 1000);
        spin->setSingleStep(0.5);
        // Three decimals let unsnapped input such as 12.3 be shown as it is until the block is
        // edited.
        spin->setDecimals(3);
        spin->setObjectName(QString::fromLatin1(name));
        fields_.push_back(spin);
        form->addRow(QStringLiteral("%1, mm:").arg(QString::fromLatin1(name)), spin);
    }
    side_layout->addLayout(form);
    for (const char *text : {"Apply Coordinates", "Reset Selected", "Reset Page"}) {
        auto *b = new QPushButton(QString::fromLatin1(text), side);
        side_layout->addWidget(b);
    }
    auto *help = new QLabel(
        QStringLiteral("Drag a block to move it.\nDrag its lower-right corner to resize.\nCoordinates snap to 0.5 mm."),
        side);
    help->setWordWrap(true);
    help->setMaximumWidth(220);
    side_layout->addWidget(help);
    side_layout->addStretch(1);
    split->add(side, 1);
    split->setSizes({784, 196}); // the weights' share of the window, not the panes' size hints
    layout->addWidget(split, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *use = new QPushButton(QStringLiteral("Use Geometry"), central);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    footer->addWidget(use);
    footer->addWidget(cancel);
    layout->addLayout(footer);
    setCentralWidget(central);

    // The buttons are looked up by caption, and a failed lookup gives a null pointer, so the texts
    // here must equal those in the loop above.
    connect(button(QStringLiteral("Apply Coordinates")), &QPushButton::clicked, this,
            &VisualGeometryEditor::apply_coordinates);
    connect(button(QStringLiteral("Reset Selected")), &QPushButton::clicked, this,
            &VisualGeometryEditor::reset_selected);
    connect(button(QStringLiteral("Reset Page")), &QPushButton::clicked, this, &VisualGeometryEditor::reset_page);
    connect(use, &QPushButton::clicked, this, &VisualGeometryEditor::use_geometry);
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(choice_, &QComboBox::currentTextChanged, this, [this](const QString &key) { select(key); });

    // Called by hand because the choice box took its first entry before the connection was made.
    if (!keys_.isEmpty()) select(keys_.first());
    // Still needed for a page without blocks, where select() is not called and the sheet would
    // stay undrawn.
    redraw();
}

// Returns the first button with exactly this text, or null if there is none.
QPushButton *VisualGeometryEditor::button(const QString &text) const {
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Gives each block, edited or not, as an array of x, y, width and height in millimetres.
QJsonObject VisualGeometryEditor::result() const {
    QJsonObject out;
    for (const auto &[key, block] : blocks_)
        out[key] = QJsonArray{block.current.x, block.current.y, block.current.width, block.current.height};
    return out;
}

// Converts millimetres to canvas pixels with the scale and origin of the latest redraw, so it is
// valid only after one. A key that is not in blocks_ makes at() throw.
QRectF VisualGeometryEditor::screen_rect(const QString &key) const {
    const RectMM &r = blocks_.at(key).current;
    return QRectF(origin_.x() + r.x * scale_, origin_.y() + r.y * scale_, r.width * scale_, r.height * scale_);
}

// The common path for choosing a block, from the canvas as well as from the choice box. An unknown
// key clears the selection.
void VisualGeometryEditor::select(const QString &key) {
    selected_ = blocks_.count(key) ? key : QString();
    if (choice_->currentText() != selected_) {
        // Changing the index would emit currentTextChanged and call select() a second time, so
        // signals are held back for this block.
        const QSignalBlocker quiet(choice_);
        choice_->setCurrentIndex(choice_->findText(selected_));
    }
    refresh_fields();
    redraw();
}

void VisualGeometryEditor::refresh_fields() {
    // Without a selection the fields keep their last numbers. Writing to them never alters a
    // block, since they are read only on Apply Coordinates.
    if (selected_.isEmpty()) return;
    const RectMM &r = blocks_.at(selected_).current;
    const double values[] = {r.x, r.y, r.width, r.height};
    for (size_t i = 0; i < 4; ++i) fields_[i]->setValue(values[i]);
}

// Rebuilds the whole picture from the current rectangles; no item is kept or moved.
void VisualGeometryEditor::redraw() {
    canvas_->delete_items(QStringLiteral("all"));
    const QSize size = canvas_->viewport()->size();
    // Leaves 20 pixels on each side. The floor of 100 keeps the scale positive while the canvas is
    // very small or not yet laid out.
    const double available_width = std::max(100, size.width() - 40);
    const double available_height = std::max(100, size.height() - 40);
    // Avoids a division by zero. The canvas has already been cleared, so a page without a size
    // shows nothing.
    if (page_.width_mm <= 0 || page_.height_mm <= 0) return;
    // The smaller ratio makes the page fit both ways without distortion. A 640 x 880 viewport and
    // a 148 x 210 mm page give min(600 / 148, 840 / 210) = 4 pixels per millimetre, a sheet of 592
    // x 840 pixels and an origin of (24, 20).
    scale_ = std::min(available_width / page_.width_mm, available_height / page_.height_mm);
    const double page_w = page_.width_mm * scale_;
    const double page_h = page_.height_mm * scale_;
    origin_ = QPointF(std::max(20.0, (size.width() - page_w) / 2), std::max(20.0, (size.height() - page_h) / 2));
    toolkit::ItemStyle sheet;
    sheet.fill = QColor(QStringLiteral("#fffdf7"));
    sheet.outline = QColor(QStringLiteral("#55524d"));
    sheet.width = 2;
    sheet.tags = {QStringLiteral("page")};
    canvas_->create_rectangle(origin_.x(), origin_.y(), origin_.x() + page_w, origin_.y() + page_h, sheet);
    QFont label_font;
    label_font.setPointSize(8);
    // Later keys are drawn on top of earlier ones; block_at() searches in reverse to match.
    for (const QString &key : keys_) {
        const Block &block = blocks_.at(key);
        const QRectF r = screen_rect(key);
        const bool selected = key == selected_;
        toolkit::ItemStyle style;
        style.fill = block_fill(block.placement.block_type);
        style.outline = selected ? SELECTED_OUTLINE : OTHER_OUTLINE;
        style.width = selected ? 3 : 1;
        style.tags = {QStringLiteral("block"), QStringLiteral("block_") + key};
        canvas_->create_rectangle(r.left(), r.top(), r.right(), r.bottom(), style);
        toolkit::ItemStyle label;
        label.font = label_font;
        label.anchor = Qt::AlignLeft | Qt::AlignTop;
        label.tags = {QStringLiteral("label")};
        canvas_->create_text(r.topLeft() + QPointF(5, 5),
                             wrapped_label(key + QLatin1Char('\n') + block.placement.block_type, label_font,
                                           std::max(20.0, r.width() - 10)),
                             label);
    }
    // Drawn after all blocks, so that no overlapping block hides the handle of the selected one.
    if (!selected_.isEmpty()) {
        const QRectF r = screen_rect(selected_);
        toolkit::ItemStyle handle;
        handle.fill = SELECTED_OUTLINE;
        handle.tags = {QStringLiteral("handle")};
        const int id = canvas_->create_rectangle(r.right() - 7, r.bottom() - 7, r.right() + 1, r.bottom() + 1, handle);
        // The id belongs to the rectangle just created, which makes the static cast valid. Without
        // a pen the handle keeps its exact 8 x 8 pixels.
        static_cast<QGraphicsRectItem *>(canvas_->item(id))->setPen(Qt::NoPen);
    }
}

// Searches from the last drawn block backwards, so where blocks overlap the one on top is hit.
// Gives an empty key when the point is on none.
QString VisualGeometryEditor::block_at(const QPointF &point) const {
    for (auto key = keys_.crbegin(); key != keys_.crend(); ++key)
        if (screen_rect(*key).contains(point)) return *key;
    return {};
}

void VisualGeometryEditor::press(const QPointF &point) {
    const QString key = block_at(point);
    // A press beside the blocks keeps the selection and starts no drag, because mode_ is still
    // None from the last release.
    if (key.isEmpty()) return;
    press_point_ = point;
    // The drag works from this saved rectangle, not from the current one, which it overwrites with
    // every move.
    press_rect_ = blocks_.at(key).current;
    const QPointF corner = screen_rect(key).bottomRight();
    // Both distances must be within reach of the corner. The point already lies inside the block,
    // so the zone does not extend beyond the block's edges.
    mode_ = std::abs(point.x() - corner.x()) <= HANDLE_REACH_PX && std::abs(point.y() - corner.y()) <= HANDLE_REACH_PX
                ? DragMode::Resize
                : DragMode::Move;
    select(key);
}

void VisualGeometryEditor::drag(const QPointF &point) {
    if (mode_ == DragMode::None || selected_.isEmpty() || scale_ <= 0) return;
    // Measured from the press point rather than from the previous move. Steps of 0.2 mm would each
    // snap back to nothing if they were applied one by one. At 4 pixels per millimetre, a pointer
    // 10 pixels away from the press means 2.5 mm.
    const double dx = (point.x() - press_point_.x()) / scale_;
    const double dy = (point.y() - press_point_.y()) / scale_;
    blocks_.at(selected_).current = dragged_rect(mode_, press_rect_, dx, dy, page_.width_mm, page_.height_mm);
    refresh_fields();
    redraw();
}

void VisualGeometryEditor::apply_coordinates() {
    if (selected_.isEmpty()) return;
    try {
        // typed_rect() throws before the assignment takes place, so a refused entry leaves the
        // block unchanged, and the early return leaves the typed numbers in the fields for
        // correction.
        blocks_.at(selected_).current = typed_rect(fields_[0]->value(), fields_[1]->value(), fields_[2]->value(),
                                                   fields_[3]->value(), page_.width_mm, page_.height_mm);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Page Geometry"), e.message());
        return;
    }
    // Shows what was really stored: a typed 10.25 turns into 10.
    refresh_fields();
    redraw();
}

void VisualGeometryEditor::reset_selected() {
    if (selected_.isEmpty()) return;
    Block &block = blocks_.at(selected_);
    // The initial rectangle is the one passed in, never snapped, so a reset restores values such
    // as 12.3 exactly.
    block.current = block.initial;
    refresh_fields();
    redraw();
}

// Resets the blocks but keeps the selection, so the fields then show the selected block's original
// values.
void VisualGeometryEditor::reset_page() {
    for (auto &[key, block] : blocks_) block.current = block.initial;
    refresh_fields();
    redraw();
}

void VisualGeometryEditor::use_geometry() {
    // The callback is optional. It gets its result before the window is destroyed, while the
    // blocks still exist.
    if (on_accept_) on_accept_(result());
    destroy_window();
}

// Opens the editor on its own copy of the page, so the caller's page is not changed. The window
// destroys itself when the user accepts or cancels, so a caller that keeps the pointer should hold
// it in a QPointer.
VisualGeometryEditor *show_visual_geometry_editor(QWidget *parent, const GeometryPage &page,
                                                  VisualGeometryEditor::AcceptGeometry on_accept) {
    auto *window = new VisualGeometryEditor(parent, page, std::move(on_accept));
    window->show();
    return window;
}

} // namespace eklo::book::layouts
