/*
 * Lets the user correct the frames marked on one page image, and hands back either the edited list
 * or nothing. The list `diagrams` is kept in page units; the canvas paints it through
 * `canvas_frame`, and pointer input is divided by the same scale on the way back. A frame's number
 * is its index plus one, so changing the order of the list renumbers the page. Commands change
 * `diagrams` and `selected_index` first and then call `refresh_list`, which rebuilds the table and
 * repaints the canvas. `show_image` has to run before drawing can start, because it sets the
 * scale, the offset and the scaled picture.
 */
#include "eklo_book/editor/detection/manual_diagram_dialog.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

// Built on the first call and kept, so no logger is made before something needs to be logged.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.manual_diagram_dialog"));
    return logger;
}

// Pixels the pointer must travel vertically before a press on a row counts as a drag; a smaller
// movement remains a plain selection.
constexpr int LIST_DRAG_START = 5;
// Milliseconds between two steps of the automatic scrolling during a row drag.
constexpr int LIST_DRAG_TICK_MS = 90;

} // namespace

// Turns detection results into frames in page order. The sort is stable, so items with equal
// positions keep the order in which the preview gave them. The result may be empty, which
// `auto_detect` treats as nothing found.
QList<QRectF> frames_from_preview(const RefinementPreview &preview) {
    QList<PreviewItem> items = preview.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const PreviewItem &a, const PreviewItem &b) { return a.position < b.position; });
    QList<QRectF> frames;
    for (const PreviewItem &item : items) {
        // An item marked as a duplicate of another is dropped, so one diagram does not get two
        // numbers.
        if (item.duplicate_of) continue;
        // A box holds left, top, right and bottom; it is usable only with a positive width and
        // height. The stored box stands in for an unusable proposal, and an item with neither is
        // left out.
        const auto usable = [](const WholeBox &b) { return b[2] > b[0] && b[3] > b[1]; };
        WholeBox box = item.proposed;
        if (!usable(box) && item.stored) box = *item.stored;
        if (!usable(box)) continue;
        // Corners become position and size: {10, 20, 110, 140} gives a frame at 10, 20 that is 100
        // wide and 120 high.
        frames.append(QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]));
    }
    return frames;
}

// Names the part of a frame under a point, with `t` as the reach on both sides of an edge; an
// empty string means a miss. Point and frame must be in the same units, here canvas pixels. For a
// frame from 0, 0 to 100, 100 and a reach of 5, the point 97, 3 gives "ne", 103, 50 gives "e" and
// 50, 50 gives "move".
QString frame_hit(const QRectF &f, const QPointF &p, double t) {
    const bool near_left = std::abs(p.x() - f.left()) <= t, near_right = std::abs(p.x() - f.right()) <= t;
    const bool near_top = std::abs(p.y() - f.top()) <= t, near_bottom = std::abs(p.y() - f.bottom()) <= t;
    const bool within_height = p.y() >= f.top() - t && p.y() <= f.bottom() + t;
    const bool within_width = p.x() >= f.left() - t && p.x() <= f.right() + t;
    // Corners are tested before sides because a point near a corner is also near two sides. In a
    // frame so small that the reaches overlap, the earlier test wins.
    if (near_left && near_top) return QStringLiteral("nw");
    if (near_right && near_top) return QStringLiteral("ne");
    if (near_left && near_bottom) return QStringLiteral("sw");
    if (near_right && near_bottom) return QStringLiteral("se");
    if (near_left && within_height) return QStringLiteral("w");
    if (near_right && within_height) return QStringLiteral("e");
    if (near_top && within_width) return QStringLiteral("n");
    if (near_bottom && within_width) return QStringLiteral("s");
    if (f.contains(p)) return QStringLiteral("move");
    return {};
}

// Computes the new frame from the frame at the start of the drag and the total movement in page
// units. Left and top edges stop at 0; there is no limit to the right or below, since the page
// size is not known here.
QRectF dragged_frame(const QRectF &s, const QString &action, double dx, double dy) {
    // Has to be settled before the letter tests below: "move" contains an "e" and would otherwise
    // also stretch the right edge.
    if (action == u"move") {
        return QRectF(std::max(0.0, s.x() + dx), std::max(0.0, s.y() + dy), s.width(), s.height());
    }
    double left = s.left(), top = s.top(), right = s.right(), bottom = s.bottom();
    // Each letter moves one edge while the opposite one stays put, so a corner such as "nw" moves
    // two. The dragged edge stops MIN_DIAGRAM_SIZE short of the opposite edge, so a resize cannot
    // turn the frame inside out.
    if (action.contains(u'w')) left = std::max(0.0, std::min(left + dx, right - MIN_DIAGRAM_SIZE));
    if (action.contains(u'e')) right = std::max(right + dx, left + MIN_DIAGRAM_SIZE);
    if (action.contains(u'n')) top = std::max(0.0, std::min(top + dy, bottom - MIN_DIAGRAM_SIZE));
    if (action.contains(u's')) bottom = std::max(bottom + dy, top + MIN_DIAGRAM_SIZE);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// ---------------------------------------------------------------------------------------------

ManualDiagramCanvas::ManualDiagramCanvas(ManualDiagramDialog *dialog) : QWidget(dialog), dialog_(dialog) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setMouseTracking(false);
}

void ManualDiagramCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const ManualDiagramDialog &d = *dialog_;
    if (!d.shown_image_.isNull()) painter.drawImage(d.image_offset_, d.shown_image_);
    // The number follows the zoom but does not go below 10 pixels: a scale of 0.5 gives 10 instead
    // of 6, a scale of 1.5 gives 18.
    const double font_scale = std::max(10, int(12 * d.display_scale_));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(int(font_scale));
    painter.setFont(font);
    for (int i = 0; i < d.diagrams.size(); ++i) {
        const QRectF f = d.canvas_frame(d.diagrams[i]);
        if (f.width() <= 0 || f.height() <= 0) continue;
        const bool selected = d.selected_index == i;
        const QColor colour = selected ? Qt::red : QColor(0, 160, 0);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(f);
        // The point given to `drawText` is the baseline of the text, so the font height is added
        // to keep the number inside the frame.
        painter.drawText(f.topLeft() + QPointF(5, 5 + font_scale), QString::number(i + 1));
        if (selected) {
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(Qt::red);
            // Handles are centred on the corners and the middles of the sides, so half of each
            // lies outside the frame. `frame_hit` accepts points just outside an edge to match.
            const double h = RESIZE_HANDLE_SIZE / 2;
            for (const QPointF &c : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight(),
                                     QPointF(f.center().x(), f.top()), QPointF(f.center().x(), f.bottom()),
                                     QPointF(f.left(), f.center().y()), QPointF(f.right(), f.center().y())})
                painter.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
        }
    }
    // The rubber band is kept in canvas pixels until the release and may be pulled in any
    // direction, hence `normalized`.
    if (d.draw_start_) {
        QPen pen(Qt::blue, 2);
        pen.setDashPattern({2.5, 2.5}); // dashes of 5 and gaps of 5 pixels at width 2
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(*d.draw_start_, d.draw_end_).normalized());
    }
}

void ManualDiagramCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dialog_->canvas_press(event->position());
}
void ManualDiagramCanvas::mouseMoveEvent(QMouseEvent *event) {
    // A move event carries its held buttons in `buttons()`; `button()` is empty for moves.
    if (event->buttons() & Qt::LeftButton) dialog_->canvas_move(event->position());
}
void ManualDiagramCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dialog_->canvas_release(event->position());
}

// ---------------------------------------------------------------------------------------------

ManualDiagramDialog::ManualDiagramDialog(QWidget *parent, ManualSelectionPage page,
                                         const QList<QRectF> &initial_diagrams)
    : TopWindow(parent), diagrams(initial_diagrams), page_(std::move(page)) {
    setWindowTitle(QStringLiteral("Manual Diagram Edit"));
    resize(1280, 820);
    setMinimumSize(980, 620);
    setWindowModality(Qt::ApplicationModal);
    // The commands ask their questions through these callables and not through the dialog classes
    // directly, so a caller can put other answers in their place.
    ask_swap = [this](int count) { return SwapDiagramsDialog::ask(this, count); };
    ask_insert = [this](int count) { return InsertDiagramDialog::ask(this, count); };
    ask_edit = [this](const QRectF &frame) { return EditCoordinatesDialog::ask(this, frame); };

    auto *central = new QWidget(this);
    auto *columns = new QHBoxLayout(central);
    auto *left = new QVBoxLayout();
    auto *title = new QLabel(QStringLiteral("Diagrams on Page"), central);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    left->addWidget(title);
    auto *row1 = new QHBoxLayout();
    auto *draw = new QPushButton(QStringLiteral("Draw"), central);
    continuous_ = new QCheckBox(QStringLiteral("Continuous"), central);
    auto *remove = new QPushButton(QStringLiteral("Delete"), central);
    auto *clear = new QPushButton(QStringLiteral("Clear All"), central);
    for (QWidget *w : std::initializer_list<QWidget *>{draw, continuous_, remove, clear}) row1->addWidget(w);
    auto *row2 = new QHBoxLayout();
    auto *insert = new QPushButton(QStringLiteral("Insert"), central);
    auto *edit = new QPushButton(QStringLiteral("Edit"), central);
    auto *swap = new QPushButton(QStringLiteral("Change places"), central);
    for (QWidget *w : std::initializer_list<QWidget *>{insert, edit, swap}) row2->addWidget(w);
    auto *row3 = new QHBoxLayout();
    auto_button_ = new QPushButton(QStringLiteral("Auto-detect Frames"), central);
    undo_auto_ = new QPushButton(QStringLiteral("Undo Auto"), central);
    undo_auto_->setEnabled(false);
    row3->addWidget(auto_button_);
    row3->addWidget(undo_auto_);
    left->addLayout(row1);
    left->addLayout(row2);
    left->addLayout(row3);
    status_ = new QLabel(central);
    status_->setWordWrap(true);
    left->addWidget(status_);
    list_ = new QTableWidget(0, 5, central);
    list_->setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("X"), QStringLiteral("Y"),
                                      QStringLiteral("Width"), QStringLiteral("Height")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, c == 0 ? 60 : 66);
    // Mouse events of a table arrive at its viewport, not at the table itself, so the filter for
    // row drags has to sit there.
    list_->viewport()->installEventFilter(this);
    left->addWidget(list_, 1);
    left->addWidget(new QLabel(QStringLiteral("Drag a row up or down to change its number."), central));
    auto *bottom = new QHBoxLayout();
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    auto *save_button = new QPushButton(QStringLiteral("Save"), central);
    bottom->addWidget(cancel_button);
    bottom->addWidget(save_button);
    left->addLayout(bottom);
    columns->addLayout(left, 0);

    auto *right = new QVBoxLayout();
    auto *zoom_row = new QHBoxLayout();
    zoom_row->addWidget(new QLabel(
        QStringLiteral("Draw: drag the mouse. Esc: select a frame; drag its edges to resize or its interior to move."),
        central));
    auto *fit = new QPushButton(QStringLiteral("Fit"), central);
    auto *plus = new QPushButton(QStringLiteral("+"), central);
    auto *minus = new QPushButton(QStringLiteral("-"), central);
    zoom_row->addWidget(fit);
    zoom_row->addWidget(plus);
    zoom_row->addWidget(minus);
    right->addLayout(zoom_row);
    scroll_ = new QScrollArea(central);
    // With both bars permanently shown, the viewport keeps its size when the canvas grows or
    // shrinks. `show_image` derives the scale from that size, and a bar coming or going would
    // change it and set off another resize.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The canvas keeps the size `show_image` gives it, which may be larger than the view.
    scroll_->setWidgetResizable(false);
    canvas_ = new ManualDiagramCanvas(this);
    scroll_->setWidget(canvas_);
    scroll_->viewport()->installEventFilter(this);
    right->addWidget(scroll_, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    connect(draw, &QPushButton::clicked, this, [this] { set_drawing(true); });
    // `clicked` fires for the user's clicks but not for `setChecked`, so code that changes the box
    // itself must also call `set_drawing` or `end_drawing`, as `auto_detect` and the start below
    // do.
    connect(continuous_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) set_drawing(true);
        else end_drawing();
    });
    connect(remove, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_all(); });
    connect(insert, &QPushButton::clicked, this, [this] { insert_diagram(); });
    connect(edit, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(swap, &QPushButton::clicked, this, [this] { change_places(); });
    connect(auto_button_, &QPushButton::clicked, this, [this] { auto_detect(); });
    connect(undo_auto_, &QPushButton::clicked, this, [this] { undo_auto(); });
    connect(fit, &QPushButton::clicked, this, [this] { zoom_fit(); });
    connect(plus, &QPushButton::clicked, this, [this] { zoom_in(); });
    connect(minus, &QPushButton::clicked, this, [this] { zoom_out(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        // Ignores selection changes caused by the code's own filling of the table; otherwise a
        // rebuild could overwrite `selected_index` halfway through.
        if (filling_list_) return;
        const QList<QTableWidgetItem *> chosen = list_->selectedItems();
        if (!chosen.isEmpty()) {
            selected_index = chosen.front()->row();
            redraw();
        }
    });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { edit_selected(false); });
    // Closing the window counts as Cancel, so `result` is left empty.
    on_close_request([this] { cancel(); });

    // With no frames to edit, the dialog starts in continuous drawing; otherwise it starts in
    // selection mode on the first frame.
    if (diagrams.isEmpty()) {
        continuous_->setChecked(true);
        set_drawing(true);
    } else {
        selected_index = 0;
    }
    refresh_list();
    // Put off until the event loop is idle, since the viewport has its real size only after the
    // layout has run.
    after_idle([this] { show_image(); });
}

QString ManualDiagramDialog::status() const { return status_->text(); }

// Maps page units to canvas pixels: scale first, then shift by the image offset. With an offset of
// 10, 10 and a scale of 0.5, a frame at 100, 100 sized 100 by 200 appears at 60, 60 sized 50 by
// 100. `canvas_release` does the reverse, so the two must change together.
QRectF ManualDiagramDialog::canvas_frame(const QRectF &frame) const {
    const double s = page_to_canvas_scale();
    return QRectF(image_offset_.x() + frame.x() * s, image_offset_.y() + frame.y() * s, frame.width() * s,
                  frame.height() * s);
}

QPointF ManualDiagramDialog::canvas_point(const QPointF &page_point) const {
    const double s = page_to_canvas_scale();
    return image_offset_ + page_point * s;
}

// Scales the page to the view and lays out the canvas; called again after each zoom step and once
// a resize has settled. Without an image it returns before setting a picture, and `canvas_press`
// then refuses to start a drawing.
void ManualDiagramDialog::show_image() {
    const QImage &image = page_.image;
    if (image.isNull()) {
        log().warning(QStringLiteral("[MANUAL_DIALOG] No page image available"));
        return;
    }
    const QSize view = scroll_->viewport()->size();
    // The view has no usable size yet, so the method tries again in 100 ms.
    if (view.width() <= 1 || view.height() <= 1) {
        after(100, [this] { show_image(); });
        return;
    }
    // The page is fitted whole but not enlarged beyond its own size, and the zoom is applied on
    // top. A page of 1600 by 2400 in a view of 800 by 600 fits at 0.25; a zoom of 1.25 makes that
    // 0.3125, or 500 by 750 pixels.
    display_scale_ = std::min({double(view.width()) / image.width(), double(view.height()) / image.height(), 1.0}) *
                     zoom_;
    const int w = std::max(1, int(image.width() * display_scale_));
    const int h = std::max(1, int(image.height() * display_scale_));
    shown_image_ = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Centres the page with a margin of at least 10. In the same example the offset is 150, 10, as
    // the height no longer fits, and the canvas becomes 800 by 770.
    image_offset_ = QPointF(std::max(10, (view.width() - w) / 2), std::max(10, (view.height() - h) / 2));
    canvas_->resize(std::max(view.width(), int(image_offset_.x()) + w + 10),
                    std::max(view.height(), int(image_offset_.y()) + h + 10));
    redraw();
}

void ManualDiagramDialog::redraw() { canvas_->update(); }

// Rebuilds the table from `diagrams` and repaints the canvas. It must follow each change in the
// number of frames, because `move_dragged_row_to` relies on every row having its five cells.
void ManualDiagramDialog::refresh_list() {
    // A row drag remembers a row index, which may no longer fit the changed list, so the drag ends
    // first.
    list_release();
    filling_list_ = true;
    list_->clearSelection();
    list_->setRowCount(int(diagrams.size()));
    for (int i = 0; i < diagrams.size(); ++i) {
        const QRectF &f = diagrams[i];
        const QStringList cells{QString::number(i + 1), QString::number(f.x(), 'f', 1), QString::number(f.y(), 'f', 1),
                                QString::number(f.width(), 'f', 1), QString::number(f.height(), 'f', 1)};
        for (int c = 0; c < 5; ++c) list_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // An index beyond the list selects no row; the check also covers an empty list.
    if (selected_index && *selected_index < diagrams.size()) {
        list_->selectRow(*selected_index);
        list_->scrollToItem(list_->item(*selected_index, 0));
    }
    filling_list_ = false;
    redraw();
}

// An index outside the list clears the selection and is not stored.
void ManualDiagramDialog::select(std::optional<int> index) {
    selected_index = index && *index >= 0 && *index < diagrams.size() ? index : std::nullopt;
    refresh_list();
}

// ---------------------------------------------------------------------------------------------
// Modes and commands

void ManualDiagramDialog::set_drawing(bool on) {
    drawing_ = on;
    canvas_->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Leaves drawing mode and drops a half-drawn band without adding a frame. The Continuous box is
// not touched, so if it stays checked the next Draw is continuous again.
void ManualDiagramDialog::end_drawing() {
    drawing_ = false;
    draw_start_.reset();
    canvas_->setCursor(Qt::ArrowCursor);
    redraw();
}

void ManualDiagramDialog::keyPressEvent(QKeyEvent *event) {
    // Keys the list and buttons leave alone come here.
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Escape) end_drawing();
    else if (control && event->key() == Qt::Key_S) save();
    else if (control && event->key() == Qt::Key_Z) delete_last();
    else if (event->key() == Qt::Key_Delete) delete_selected();
    else TopWindow::keyPressEvent(event);
}

// The selection stays at the same position, on the frame that moved up, or falls back to the new
// last one. Deleting index 0 of three leaves 0 selected; deleting index 2 leaves 1.
void ManualDiagramDialog::delete_selected() {
    if (!selected_index || *selected_index >= diagrams.size()) return;
    const int at = *selected_index;
    diagrams.removeAt(at);
    if (diagrams.isEmpty()) selected_index.reset();
    else selected_index = std::min(at, int(diagrams.size()) - 1);
    refresh_list();
}

// Bound to Ctrl+Z: it removes the frame with the highest number, whichever change was made last.
void ManualDiagramDialog::delete_last() {
    if (diagrams.isEmpty()) return;
    selected_index = int(diagrams.size()) - 1;
    delete_selected();
}

void ManualDiagramDialog::clear_all() {
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm"), QStringLiteral("Delete all diagrams?"))) return;
    diagrams.clear();
    selected_index.reset();
    refresh_list();
}

void ManualDiagramDialog::insert_diagram() {
    try {
        const std::optional<InsertedDiagram> inserted = ask_insert(int(diagrams.size()));
        if (!inserted) return;
        // The answer counts from 1 and the list from 0. With three frames, position 4 appends at
        // index 3, a larger number does the same, and 0 goes to the front.
        const int at = std::clamp(inserted->position - 1, 0, int(diagrams.size()));
        diagrams.insert(at, inserted->frame);
        selected_index = at;
        refresh_list();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MANUAL_DIALOG] Error inserting diagram: %1").arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Could not insert diagram: %1").arg(core::error_text(e)));
    }
}

// With `warn` off, a missing selection is passed over without a message. The frame is replaced
// only once an answer has arrived, so cancelling or an exception leaves it as it was.
void ManualDiagramDialog::edit_selected(bool warn) {
    if (!selected_index || *selected_index >= diagrams.size()) {
        if (warn)
            toolkit::dialogs().show_message(this, toolkit::MessageKind::Warning, QStringLiteral("Warning"),
                                            QStringLiteral("Select a diagram to edit."));
        return;
    }
    try {
        const std::optional<QRectF> edited = ask_edit(diagrams[*selected_index]);
        if (!edited) return;
        diagrams[*selected_index] = *edited;
        refresh_list();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MANUAL_DIALOG] Error editing diagram: %1").arg(core::error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Could not edit diagram: %1").arg(core::error_text(e)));
    }
}

void ManualDiagramDialog::change_places() {
    if (diagrams.size() < 2) {
        toolkit::dialogs().show_auto_close(this, toolkit::MessageKind::Warning, QStringLiteral("Not Enough Diagrams"),
                                           QStringLiteral("At least two diagrams are required to swap positions."), 2);
        return;
    }
    const std::optional<std::pair<int, int>> pair = ask_swap(int(diagrams.size()));
    if (!pair) return;
    const auto [first, second] = *pair;
    // The numbers count from 1; a pair outside the list or naming the same frame twice is dropped
    // without a message.
    if (first < 1 || second < 1 || first > diagrams.size() || second > diagrams.size() || first == second) return;
    // The selection belongs to the position, not to the frame: if number 1 is selected and swapped
    // with 3, number 1 stays selected and now shows the former 3.
    diagrams.swapItemsAt(first - 1, second - 1);
    refresh_list();
    toolkit::dialogs().show_auto_close(
        this, toolkit::MessageKind::Info, QStringLiteral("Swap Complete"),
        QStringLiteral("Diagrams %1 and %2 have swapped positions.").arg(first).arg(second), 2);
}

// Runs the detection inside this call and replaces the whole list only if it finds something. An
// empty result or an exception leaves the frames, the selection and the earlier undo state
// untouched.
void ManualDiagramDialog::auto_detect() {
    auto_button_->setEnabled(false);
    status_->setText(QStringLiteral("Detecting frames on page %1…").arg(page_.page_number));
    // Painted at once, because the window handles no events while the detection runs and a normal
    // update would show only afterwards.
    status_->repaint();
    try {
        if (!page_.build_preview) throw core::RuntimeError(QStringLiteral("Frame detection is not available."));
        const QList<QRectF> found = frames_from_preview(page_.build_preview(page_.page_number));
        if (found.isEmpty()) {
            status_->setText(QStringLiteral("No frames found. Existing frames kept."));
        } else {
            // Saved before the list is replaced. There is one level of undo: a second successful
            // detection overwrites this with the frames present at that moment.
            before_auto_ = std::make_pair(diagrams, selected_index);
            end_drawing();
            continuous_->setChecked(false);
            diagrams = found;
            selected_index = 0;
            refresh_list();
            undo_auto_->setEnabled(true);
            status_->setText(QStringLiteral("Found %1 frames. Review and edit them, then Save.").arg(found.size()));
        }
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MANUAL_DIALOG] Automatic frame detection failed: %1").arg(core::error_text(e)));
        status_->setText(QStringLiteral("Automatic detection failed. Existing frames kept."));
        toolkit::dialogs().show_error(this, QStringLiteral("Auto-detect Frames"), core::error_text(e));
    }
    auto_button_->setEnabled(true);
}

// Goes back to the list and selection from before the last detection, which also discards any
// edits made since. The saved state is used up, so the button is disabled again.
void ManualDiagramDialog::undo_auto() {
    if (!before_auto_) return;
    end_drawing();
    diagrams = before_auto_->first;
    selected_index = before_auto_->second;
    before_auto_.reset();
    undo_auto_->setEnabled(false);
    refresh_list();
    status_->setText(QStringLiteral("Previous frames restored."));
}

// Zoom 1 means the page fitted to the view, not one image pixel per screen pixel.
void ManualDiagramDialog::zoom_fit() {
    zoom_ = 1.0;
    show_image();
}
void ManualDiagramDialog::zoom_in() {
    // Stops at 4 times the fitted size. From 1, the sixth step gives about 3.81 and the seventh is
    // cut to 4, so zooming out from there gives 3.2.
    zoom_ = std::min(4.0, zoom_ * 1.25);
    show_image();
}
void ManualDiagramDialog::zoom_out() {
    zoom_ = std::max(0.5, zoom_ / 1.25);
    show_image();
}

// `result` is set before the window goes. Saving an empty list still counts as a result, unlike
// Cancel, which leaves none.
void ManualDiagramDialog::save() {
    result = diagrams;
    destroy_window();
}

void ManualDiagramDialog::cancel() {
    result.reset();
    destroy_window();
}

// ---------------------------------------------------------------------------------------------
// The canvas pointer

void ManualDiagramDialog::canvas_press(const QPointF &p) {
    if (drawing_) {
        // A band can start only on the page picture; a press in the margin does nothing and
        // drawing mode stays on.
        const QRectF image(image_offset_, QSizeF(shown_image_.size()));
        if (shown_image_.isNull() || !image.contains(p)) return;
        draw_start_ = p;
        draw_end_ = p;
        return;
    }
    std::optional<int> hit_index;
    QString action;
    // The selected frame is tried first and with the full reach of `frame_hit`, so its handles
    // work even where they stick out or another frame covers them.
    if (selected_index && *selected_index < diagrams.size()) {
        action = frame_hit(canvas_frame(diagrams[*selected_index]), p);
        if (!action.isEmpty()) hit_index = selected_index;
    }
    if (!hit_index) {
        // Goes backwards because later frames are painted over earlier ones, so the topmost is hit
        // first. These need the point inside the frame; near an edge, the same press already
        // starts a resize.
        for (int i = int(diagrams.size()) - 1; i >= 0; --i) {
            if (!canvas_frame(diagrams[i]).contains(p)) continue;
            selected_index = i;
            action = frame_hit(canvas_frame(diagrams[i]), p);
            hit_index = i;
            break;
        }
    }
    // A press on empty space clears the selection.
    if (!hit_index) {
        selected_index.reset();
        refresh_list();
        return;
    }
    refresh_list();
    // Keeps the press point and a copy of the frame as it was, from which each move is computed.
    edit_ = EditDrag{*hit_index, action, p, diagrams[*hit_index]};
    static const QHash<QString, Qt::CursorShape> cursors{
        {QStringLiteral("nw"), Qt::SizeFDiagCursor}, {QStringLiteral("se"), Qt::SizeFDiagCursor},
        {QStringLiteral("ne"), Qt::SizeBDiagCursor}, {QStringLiteral("sw"), Qt::SizeBDiagCursor},
        {QStringLiteral("n"), Qt::SizeVerCursor},    {QStringLiteral("s"), Qt::SizeVerCursor},
        {QStringLiteral("e"), Qt::SizeHorCursor},    {QStringLiteral("w"), Qt::SizeHorCursor},
        {QStringLiteral("move"), Qt::SizeAllCursor}};
    canvas_->setCursor(cursors.value(action, Qt::ArrowCursor));
}

void ManualDiagramDialog::canvas_move(const QPointF &p) {
    if (draw_start_) {
        draw_end_ = p;
        redraw();
        return;
    }
    if (!edit_ || edit_->index >= diagrams.size()) return;
    const double s = page_to_canvas_scale();
    // Measured from the press and not from the previous move, so rounding does not add up and a
    // frame held at a limit follows again once the pointer returns. At a scale of 0.5, 30 canvas
    // pixels are 60 page units. The table shows the new numbers only after the release.
    const QPointF delta = (p - edit_->press) / s;
    diagrams[edit_->index] = dragged_frame(edit_->start, edit_->action, delta.x(), delta.y());
    redraw();
}

void ManualDiagramDialog::canvas_release(const QPointF &p) {
    if (draw_start_) {
        const double s = page_to_canvas_scale();
        const QPointF a = *draw_start_, b = p;
        draw_start_.reset();
        // Sorts the two ends and maps them back to page units. With an offset of 10, 10 and a
        // scale of 0.5, a press at 110, 60 and a release at 60, 160 give a frame from 100, 100 to
        // 200, 300.
        const double left = (std::min(a.x(), b.x()) - image_offset_.x()) / s;
        const double top = (std::min(a.y(), b.y()) - image_offset_.y()) / s;
        const double right = (std::max(a.x(), b.x()) - image_offset_.x()) / s;
        const double bottom = (std::max(a.y(), b.y()) - image_offset_.y()) / s;
        // A band too small in either direction, such as a plain click, adds no frame and leaves
        // the selection alone.
        if (right - left >= MIN_DIAGRAM_SIZE && bottom - top >= MIN_DIAGRAM_SIZE) {
            diagrams.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
            selected_index = int(diagrams.size()) - 1;
        }
        // Without Continuous, one band ends drawing mode, even if it was too small to add a frame.
        drawing_ = continuous_->isChecked();
        canvas_->setCursor(drawing_ ? Qt::CrossCursor : Qt::ArrowCursor);
        refresh_list();
        return;
    }
    if (edit_) {
        edit_.reset();
        canvas_->setCursor(drawing_ ? Qt::CrossCursor : Qt::ArrowCursor);
        refresh_list();
    }
}

// ---------------------------------------------------------------------------------------------
// Row drags of the list

bool ManualDiagramDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton && list_->itemAt(e->position().toPoint())) {
                list_press(e->position().toPoint());
                return true; // the list's own press handling is suppressed
            }
        } else if (event->type() == QEvent::MouseMove && list_drag_) {
            list_move(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && list_drag_) {
            list_release();
            return true;
        }
    } else if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        if (!shown_image_.isNull()) {
            static quint64 resizes = 0;
            const quint64 token = ++resizes;
            // Waits until the size has been steady for 200 ms: each resize raises the counter, so
            // only the timer of the latest one still finds its own number and rescales the page.
            after(200, [this, token] {
                if (token == resizes) show_image();
            });
        }
    }
    return TopWindow::eventFilter(watched, event);
}

// Does the selecting itself, since the filter keeps the press from the table, and notes the row as
// a possible drag. The drag begins in `list_move`.
void ManualDiagramDialog::list_press(const QPoint &p) {
    const int row = list_->rowAt(p.y());
    if (row < 0 || row >= diagrams.size()) return;
    selected_index = row;
    filling_list_ = true;
    list_->selectRow(row);
    filling_list_ = false;
    redraw();
    list_drag_ = ListDrag{row, p.y(), p.y(), false};
}

void ManualDiagramDialog::list_move(const QPoint &p) {
    if (!list_drag_) return;
    list_drag_->pointer_y = p.y();
    if (!list_drag_->begun) {
        // The distance is measured from the press, so slow movements add up to the start of a
        // drag.
        if (std::abs(p.y() - list_drag_->press_y) < LIST_DRAG_START) return;
        list_drag_->begun = true;
        list_->viewport()->setCursor(Qt::SizeAllCursor);
        // Started once per drag; after that the tick renews itself.
        after(LIST_DRAG_TICK_MS, [this] { list_drag_tick(); });
    }
    const int height = list_->viewport()->height();
    // Keeps the looked-up point inside the view: at a height of 200, a pointer at 260 is read as
    // 195. The inner `max` keeps the upper bound from falling below 25 in a very low view, which
    // `std::clamp` does not allow.
    const int y = std::clamp(p.y(), 25, std::max(25, height - 5));
    int target = list_->rowAt(y);
    // `rowAt` gives -1 below the last row; near or beyond the lower edge that means the end of the
    // list.
    if (target < 0 && p.y() >= height - 25) target = int(diagrams.size()) - 1;
    if (target >= 0) move_dragged_row_to(target);
}

// Reorders the frames while the drag is still going on, so the release has nothing left to apply.
void ManualDiagramDialog::move_dragged_row_to(int target) {
    if (!list_drag_ || target == list_drag_->row || target >= diagrams.size()) return;
    const QRectF frame = diagrams.takeAt(list_drag_->row);
    // The target is the index after removal. Moving row 0 of A, B, C, D to 2 leaves B, C, D and
    // then gives B, C, A, D.
    diagrams.insert(target, frame);
    list_drag_->row = target;
    selected_index = target;
    filling_list_ = true;
    // Rewrites the text of the existing cells, because `refresh_list` would end the drag through
    // `list_release`.
    for (int i = 0; i < diagrams.size(); ++i) {
        const QRectF &f = diagrams[i];
        const QStringList cells{QString::number(i + 1), QString::number(f.x(), 'f', 1), QString::number(f.y(), 'f', 1),
                                QString::number(f.width(), 'f', 1), QString::number(f.height(), 'f', 1)};
        for (int c = 0; c < 5; ++c) list_->item(i, c)->setText(cells[c]);
    }
    list_->selectRow(target);
    filling_list_ = false;
    redraw();
}

// Scrolls one step while the pointer is near the upper or lower edge, and stops renewing itself
// once the drag is gone.
void ManualDiagramDialog::list_drag_tick() {
    if (!list_drag_ || !list_drag_->begun) return;
    const int height = list_->viewport()->height();
    QScrollBar *bar = list_->verticalScrollBar();
    if (list_drag_->pointer_y < 35) bar->setValue(bar->value() - 1);
    else if (list_drag_->pointer_y > height - 25) bar->setValue(bar->value() + 1);
    // Repeats the last pointer position, so the dragged row follows the scrolling even when the
    // mouse is still. The x of 0 does not matter, as only y is used.
    list_move(QPoint(0, list_drag_->pointer_y));
    after(LIST_DRAG_TICK_MS, [this] { list_drag_tick(); });
}

// Ends a row drag and keeps the order reached so far. Without a drag it does nothing, so
// `refresh_list` can call it each time.
void ManualDiagramDialog::list_release() {
    if (!list_drag_) return;
    list_drag_.reset();
    list_->viewport()->unsetCursor();
}

} // namespace eklo::book
