/*
 * Shows one PDF page with its boxes and turns button clicks, list selections and mouse drags into
 * edits of the in-memory list `diagrams`. The canvas forwards pointer events to the editor and
 * paints from the editor's state, while refill_list renumbers the same list and rebuilds the tree
 * widget from it. Drawing, inserting, editing and deleting touch memory alone; commands that reach
 * the database open a connection for that one command and hold it in a ConnectionScope. A page
 * change leaves the drawing modes, renders the page and then loads its boxes, in that order.
 */
#include "eklo_book/editor/detection/markup_editor.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/markup_editor_connection.h"
#include "eklo_book/editor/detection/markup_editor_dialogs.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

// A function-local static, so the logger is created on first use and not during static
// initialisation.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.markup_editor"));
    return logger;
}

QString one_decimal(double v) { return QString::number(v, 'f', 1); }

toolkit::Dialogs &boxes() { return toolkit::dialogs(); }

void info(QWidget *parent, const QString &title, const QString &message, int seconds = 2) {
    boxes().show_auto_close(parent, toolkit::MessageKind::Info, title, message, seconds);
}

// Closes the command's connection whatever happens.
struct ConnectionScope {
    // The struct stays an aggregate, so `ConnectionScope scope{open_connection()}` builds this
    // member in place. No temporary scope exists whose destructor could close the connection
    // early.
    BooksConnection books;
    ~ConnectionScope() {
        // Destructors are noexcept by default, and this one also runs while a database error
        // unwinds. An exception leaving it would end the program, so a failed close is dropped and
        // the original error still reaches the caller's catch.
        try {
            markup_editor::_close_books_connection(books);
        } catch (...) {
        }
    }
};

const QString ANSWER_TITLE = QStringLiteral("Answer / Board Area");

} // namespace

// ---------------------------------------------------------------------------------------------

MarkupEditorCanvas::MarkupEditorCanvas(BookMarkupEditor *editor) : QWidget(editor), editor_(editor) {
    // The editor is kept in editor_ and not looked up through parentWidget(), because
    // QScrollArea::setWidget later moves the canvas under its viewport.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

// Box coordinates are page units and are multiplied by effective_scale here. The image and the
// rubber band are already in canvas pixels and are drawn unscaled. At scale 1.0 a box at x 40
// lands on pixel 40.
void MarkupEditorCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const BookMarkupEditor &e = *editor_;
    if (!e.image_.isNull()) painter.drawImage(QPointF(0, 0), e.image_);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    const double s = e.effective_scale;
    for (const MarkupBox &b : e.diagrams) {
        const QRectF r(b.x * s, b.y * s, b.w * s, b.h * s);
        painter.setPen(QPen(Qt::red, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.drawText(r, Qt::AlignCenter, QString::number(b.n_position));
    }
    // The band is drawn last so that it lies over the image and the stored boxes: green while
    // inserting, blue while adding.
    if (const auto band = e.rubber_band()) {
        painter.setPen(QPen(e.insert_mode ? QColor(Qt::green) : QColor(Qt::blue), 2));
        painter.drawRect(*band);
    }
}

void MarkupEditorCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) editor_->canvas_press(event->position());
}
void MarkupEditorCanvas::mouseMoveEvent(QMouseEvent *event) {
    // A move event reports NoButton from button(), so the held buttons have to be tested through
    // buttons().
    if (event->buttons() & Qt::LeftButton) editor_->canvas_move(event->position());
}
void MarkupEditorCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) editor_->canvas_release(event->position());
}

// ---------------------------------------------------------------------------------------------

BookMarkupEditor::BookMarkupEditor(QWidget *parent, MarkupEditorHost host, qint64 book, int initial_page)
    : TopWindow(parent), book_id(book), current_page_index(std::max(0, initial_page - 1)), host_(std::move(host)) {
    // initial_page is 1-based and the stored index 0-based: page 5 gives index 4, and 0 or a
    // negative page gives index 0. There is no upper check here.
    setWindowTitle(QStringLiteral("Book Markup Editor"));
    resize(1000, 800);
    // The questions are std::function members, so a caller can replace them and drive the commands
    // without a window. An empty result means that the user cancelled.
    ask_insert_position = [this](int count) { return InsertPositionDialog::ask(this, count); };
    ask_edit = [this](const QRectF &box) { return EditCoordinatesDialog::ask(this, box); };
    ask_answer_area = [this](const QString &sgf, int n_var, const QString &board_part, int w,
                             int h) -> std::optional<AnswerAreaChoice> {
        AnswerBoardAreaDialog dialog(this, sgf, n_var, board_part, w, h);
        // exec() has to return before result is read. The dialog lives on the stack, so the choice
        // is copied out before it is destroyed.
        dialog.exec();
        return dialog.result;
    };

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Page:"), central));
    page_field_ = new QLineEdit(central);
    page_field_->setMaxLength(6);
    page_field_->setFixedWidth(page_field_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    bar->addWidget(page_field_);
    // The row is taken as QBoxLayout so that the same helper fills the horizontal toolbar and the
    // vertical side column. The slot is captured by value as a member pointer, since the
    // connection outlives this call.
    const auto button = [&](const QString &label, QBoxLayout *row, void (BookMarkupEditor::*slot)()) {
        auto *b = new QPushButton(label, central);
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("Go"), bar, &BookMarkupEditor::_goto_page);
    connect(page_field_, &QLineEdit::returnPressed, this, [this] { _goto_page(); });
    button(QStringLiteral("◀"), bar, &BookMarkupEditor::_prev_page);
    button(QStringLiteral("▶"), bar, &BookMarkupEditor::_next_page);
    bar->addSpacing(16);
    button(QStringLiteral("Add Diagram"), bar, &BookMarkupEditor::_start_drawing);
    button(QStringLiteral("Insert"), bar, &BookMarkupEditor::_start_insert);
    button(QStringLiteral("Clear All"), bar, &BookMarkupEditor::_clear_all);
    button(QStringLiteral("Load Markup"), bar, &BookMarkupEditor::_load_page_markup);
    button(QStringLiteral("Save Markup"), bar, &BookMarkupEditor::_save_page_markup);
    bar->addStretch();
    column->addLayout(bar);

    auto *body = new QHBoxLayout();
    scroll_ = new QScrollArea(central);
    scroll_->setBackgroundRole(QPalette::Base);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The canvas has to exist before _render_page and _load_page_markup run below, because both
    // resize or repaint it. The same holds for page_field_ and list_.
    canvas_ = new MarkupEditorCanvas(this);
    scroll_->setWidget(canvas_);
    body->addWidget(scroll_, 1);

    auto *side = new QVBoxLayout();
    side->addWidget(new QLabel(QStringLiteral("Diagrams:"), central));
    list_ = new QTreeWidget(central);
    list_->setColumnCount(5);
    list_->setHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("W"), QStringLiteral("H")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, c == 0 ? 36 : 56);
    // The height leaves room for the header and about twelve text lines plus a small margin;
    // longer lists scroll.
    list_->setFixedHeight(list_->header()->sizeHint().height() + 12 * list_->fontMetrics().height() + 8);
    side->addWidget(list_);
    button(QStringLiteral("Edit"), side, &BookMarkupEditor::_edit_selected_diagram);
    button(ANSWER_TITLE, side, &BookMarkupEditor::_edit_answer_area_selected);
    button(QStringLiteral("Delete"), side, &BookMarkupEditor::_delete_selected_diagram);
    button(QStringLiteral("Change places"), side, &BookMarkupEditor::_change_diagram_places);
    side->addStretch();
    body->addLayout(side);
    column->addLayout(body, 1);
    setCentralWidget(central);

    // Rendering comes first and sizes the canvas; loading then fills `diagrams` and draws the
    // boxes over the image.
    _render_page();
    _load_page_markup();
}

// The host's opener wins when it is set; otherwise the default opener is used with
// CONNECTION_TIMEOUT. Callers put the result straight into a ConnectionScope, which closes it.
BooksConnection BookMarkupEditor::open_connection() const {
    return host_.open_connection ? host_.open_connection()
                                 : markup_editor::_open_books_connection(markup_editor::CONNECTION_TIMEOUT);
}

// Turns the 0-based index into the 1-based page number used by the store: index 4 becomes page 5.
// The connection pointer is dereferenced, so `books` must hold an open connection, and callers
// keep its scope alive while they use the page.
MarkupPage BookMarkupEditor::page(BooksConnection &books) const {
    return MarkupPage{*books.connection, books.config, book_id, current_page_index + 1};
}

// Gives 0 both without a document and after an error. With 0, _next_page stops and _goto_page
// refuses whatever number is typed, so callers need no separate check.
int BookMarkupEditor::total_pages() const {
    try {
        PdfDocument *doc = host_.document ? host_.document() : nullptr;
        return doc ? doc->page_count() : 0;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Error getting total pages: %1").arg(core::error_text(e)));
        return 0;
    }
}

void BookMarkupEditor::_render_page() {
    // The document is asked for again on each render and not cached, since the host may have
    // replaced it in the meantime.
    PdfDocument *doc = host_.document ? host_.document() : nullptr;
    if (!doc) return;
    try {
        QImage image = doc->render(current_page_index, 1.0);
        // A null image is turned into an exception so that it takes the same path as a failing
        // render. image_ is assigned after this check, so a failure keeps the previous picture.
        if (image.isNull()) throw core::RuntimeError(QStringLiteral("The page could not be rendered."));
        image_ = std::move(image);
        effective_scale = 1.0;
        // The scroll area is not told to resize its widget, so the canvas takes the image's size
        // here. Without this the scroll range would not match the page.
        canvas_->resize(image_.size());
        refill_list();
        page_field_->setText(QString::number(current_page_index + 1));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Error rendering page: %1").arg(core::error_text(e)));
        boxes().show_error(this, QStringLiteral("Error"),
                           QStringLiteral("Ошибка отображения страницы:\n") + core::error_text(e));
    }
}

// Replaces the whole list with the stored boxes, so edits that were not saved are lost. A database
// error is logged without a message box and leaves the list empty, which keeps another page's
// boxes from being shown on this one.
void BookMarkupEditor::_load_page_markup() {
    QList<MarkupBox> loaded;
    try {
        // The scope ends with the try block, so the connection is closed before the list and the
        // canvas are refreshed.
        ConnectionScope scope{open_connection()};
        loaded = load_page_markup(page(scope.books));
        log().info(QStringLiteral("[MARKUP_EDITOR] Found %1 diagrams for page %2")
                       .arg(loaded.size())
                       .arg(current_page_index + 1));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Error getting diagrams from DB: %1").arg(core::error_text(e)));
        loaded.clear();
    }
    diagrams = loaded;
    refill_list();
}

// Restores the rule that n_position equals index + 1, which the list column, the canvas labels and
// selected_indexes depend on. Call it after each change to `diagrams`. Removing #2 of three boxes
// turns the former #3 into #2. Clearing the widget also drops the selection, so a caller that
// wants one must set it again.
void BookMarkupEditor::refill_list() {
    for (qsizetype i = 0; i < diagrams.size(); ++i) diagrams[i].n_position = int(i + 1);
    list_->clear();
    for (const MarkupBox &b : diagrams)
        list_->addTopLevelItem(new QTreeWidgetItem(
            {QString::number(b.n_position), one_decimal(b.x), one_decimal(b.y), one_decimal(b.w), one_decimal(b.h)}));
    canvas_->update();
}

// Reads the index back from the number in column 0, so the row "3" gives 2. Rows whose text is not
// a number are skipped.
QList<int> BookMarkupEditor::selected_indexes() const {
    QList<int> out;
    for (const QTreeWidgetItem *item : list_->selectedItems()) {
        bool ok = false;
        const int number = item->text(0).toInt(&ok);
        if (ok) out << std::max(0, number - 1);
    }
    // selectedItems() promises no row order. Commands that act on a single box take first(), which
    // after sorting is the lowest-numbered selected one.
    std::sort(out.begin(), out.end());
    return out;
}

void BookMarkupEditor::select_row(int index) {
    list_->clearSelection();
    // topLevelItem returns null for an index outside the list, in which case the selection is just
    // cleared.
    if (QTreeWidgetItem *item = list_->topLevelItem(index)) {
        item->setSelected(true);
        list_->setCurrentItem(item);
        list_->scrollToItem(item);
    }
}

// Empty without a drag, or while the pointer is still on its starting point. normalized() allows
// dragging in any direction: from (50, 80) to (20, 30) gives x 20, y 30, width 30, height 50.
std::optional<QRectF> BookMarkupEditor::rubber_band() const {
    if (!drag_start_ || *drag_start_ == drag_end_) return std::nullopt;
    return QRectF(*drag_start_, drag_end_).normalized();
}

void BookMarkupEditor::_start_drawing() {
    drawing_mode = true;
    canvas_->setCursor(Qt::CrossCursor);
    info(this, QStringLiteral("Drawing Mode"), QStringLiteral("Нарисуйте прямоугольник вокруг диаграммы"));
}

// insert_mode and insert_position are set together, after the question has been answered.
// Cancelling leaves the modes as they were.
void BookMarkupEditor::_start_insert() {
    const std::optional<int> position = ask_insert_position(int(diagrams.size()));
    if (!position) return;
    insert_mode = true;
    insert_position = *position;
    canvas_->setCursor(Qt::CrossCursor);
    info(this, QStringLiteral("Insert Mode"),
         QStringLiteral("Нарисуйте прямоугольник для диаграммы #%1.\nПоследующие диаграммы будут перенумерованы.")
             .arg(*position));
}

// A drag begins only in one of the two modes and inside the page image. drag_start_ being set is
// what marks a drag in progress for the move and release handlers.
void BookMarkupEditor::canvas_press(const QPointF &p) {
    if (!drawing_mode && !insert_mode) return;
    if (image_.isNull() || !QRectF(QPointF(0, 0), QSizeF(image_.size())).contains(p)) return;
    drag_start_ = p;
    // Both ends start equal, so rubber_band() yields nothing until the pointer moves.
    drag_end_ = p;
}

void BookMarkupEditor::canvas_move(const QPointF &p) {
    if (!drag_start_) return;
    drag_end_ = p;
    canvas_->update();
}

// Ends the drag and the mode, whether or not a box came out of it; the next box needs its button
// pressed again.
void BookMarkupEditor::canvas_release(const QPointF &p) {
    if (!drag_start_) return;
    const QPointF start = *drag_start_;
    // The start is copied and then reset, so later repaints no longer see a rubber band.
    drag_start_.reset();
    // Dividing by the scale turns canvas pixels into page units, and the fallback avoids a
    // division by zero. At scale 1.0 a drag from (100, 200) to (40, 260) gives x 40, y 200, width
    // 60, height 60.
    const double s = effective_scale > 0 ? effective_scale : 1.0;
    const QRectF box(std::min(start.x(), p.x()) / s, std::min(start.y(), p.y()) / s, std::abs(p.x() - start.x()) / s,
                     std::abs(p.y() - start.y()) / s);
    // Both sides must reach the minimum, which filters out clicks and slips of the mouse: 60 by 15
    // is dropped, 20 by 20 is kept.
    if (box.width() >= MARKUP_EDITOR_MIN_BOX && box.height() >= MARKUP_EDITOR_MIN_BOX) {
        // Insert mode is tested first, so it wins when both mode flags are set.
        if (insert_mode && insert_position) {
            _insert_diagram_at_position(*insert_position, box);
        } else {
            MarkupBox b;
            b.n_position = int(diagrams.size() + 1);
            b.x = box.x(), b.y = box.y(), b.w = box.width(), b.h = box.height();
            diagrams << b;
            log().info(QStringLiteral("[MARKUP_EDITOR] Added diagram: (%1, %2, %3, %4)")
                           .arg(one_decimal(b.x), one_decimal(b.y), one_decimal(b.w), one_decimal(b.h)));
        }
    }
    // This has to follow the insertion, because it clears insert_position.
    leave_modes();
    refill_list();
}

// Also resets drag_start_, so that a drag cannot be finished on another page after a page change.
void BookMarkupEditor::leave_modes() {
    drawing_mode = false;
    insert_mode = false;
    insert_position.reset();
    drag_start_.reset();
    canvas_->unsetCursor();
}

void BookMarkupEditor::_insert_diagram_at_position(int position, const QRectF &box) {
    // The 1-based position becomes an index and is clamped, since the position dialog checks just
    // the lower bound. With three boxes, position 2 gives index 1, and position 9 gives index 3,
    // which appends.
    const int index = std::clamp(position - 1, 0, int(diagrams.size()));
    MarkupBox b;
    b.n_position = position;
    b.x = box.x(), b.y = box.y(), b.w = box.width(), b.h = box.height();
    diagrams.insert(index, b);
    // Renumbers from the index, so the list shows 4 for that clamped position 9, while the log
    // line below still reports the requested 9.
    refill_list();
    log().info(QStringLiteral("[MARKUP_EDITOR] Inserted diagram at position %1: (%2, %3, %4, %5)")
                   .arg(position)
                   .arg(one_decimal(b.x), one_decimal(b.y), one_decimal(b.w), one_decimal(b.h)));
}

// Empties the in-memory list after confirmation; no connection is opened here.
void BookMarkupEditor::_clear_all() {
    if (diagrams.isEmpty()) return;
    if (!boxes().ask_yes_no(this, QStringLiteral("Confirm"),
                            QStringLiteral("Удалить все диаграммы с текущей страницы?")))
        return;
    diagrams.clear();
    refill_list();
}

void BookMarkupEditor::_edit_selected_diagram() {
    const QList<int> chosen = selected_indexes();
    if (chosen.isEmpty()) {
        boxes().show_warning(this, QStringLiteral("Warning"), QStringLiteral("Выберите диаграмму для редактирования"));
        return;
    }
    const int index = chosen.first();
    if (index >= diagrams.size()) return;
    // A reference, so the assignments below change the list entry itself. Only the four
    // coordinates are replaced; its ids and variation stay.
    MarkupBox &b = diagrams[index];
    const std::optional<QRectF> edited = ask_edit(QRectF(b.x, b.y, b.w, b.h));
    if (!edited) return;
    b.x = edited->x(), b.y = edited->y(), b.w = edited->width(), b.h = edited->height();
    refill_list();
}

// Acts on the lowest-numbered selected box even when several rows are selected. The removal is
// made in memory, and the boxes after it move up by one number.
void BookMarkupEditor::_delete_selected_diagram() {
    const QList<int> chosen = selected_indexes();
    if (chosen.isEmpty()) {
        boxes().show_warning(this, QStringLiteral("Warning"), QStringLiteral("Выберите диаграмму для удаления"));
        return;
    }
    const int index = chosen.first();
    if (index >= diagrams.size()) return;
    if (!boxes().ask_yes_no(this, QStringLiteral("Confirm"), QStringLiteral("Удалить выбранную диаграмму?"))) return;
    diagrams.removeAt(index);
    refill_list();
}

void BookMarkupEditor::_save_page_markup() {
    // An empty list ends here with a notice, before a connection is opened.
    if (diagrams.isEmpty()) {
        info(this, QStringLiteral("Info"), QStringLiteral("Нет диаграмм для сохранения."));
        return;
    }
    try {
        ConnectionScope scope{open_connection()};
        save_page_markup(page(scope.books), diagrams);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Error saving markup: %1").arg(core::error_text(e)));
        boxes().show_error(this, QStringLiteral("Error"),
                           QStringLiteral("Ошибка сохранения разметки:\n") + core::error_text(e));
        // Returns with `diagrams` still in memory, so the user can try to save again.
        return;
    }
    refill_list();
    info(this, QStringLiteral("Success"),
         QStringLiteral("Сохранено %1 для страницы %2")
             .arg(diagram_count_text(diagrams.size()))
             .arg(current_page_index + 1));
}

void BookMarkupEditor::_swap_diagram_records(int first) { exchange_markup_neighbours(diagrams, first); }

// Expects `diagrams` to be exchanged already, so _swap_diagram_records must run first with the
// same index. Errors are not caught here; they go to _change_diagram_places.
void BookMarkupEditor::_persist_diagram_swap(int first) {
    ConnectionScope scope{open_connection()};
    persist_markup_swap(page(scope.books), diagrams, first);
}

void BookMarkupEditor::_change_diagram_places() {
    if (diagrams.size() < 2) {
        info(this, QStringLiteral("Info"),
             QStringLiteral("Недостаточно диаграмм для обмена местами. Нужно минимум 2 диаграммы."));
        return;
    }
    if (list_->selectedItems().isEmpty()) {
        info(this, QStringLiteral("Info"), QStringLiteral("Выберите диаграмму для обмена с следующей."));
        return;
    }
    const QList<int> chosen = selected_indexes();
    // Differs from the empty selection above: rows are selected, but none has a readable number.
    if (chosen.isEmpty()) {
        boxes().show_auto_close(this, toolkit::MessageKind::Warning, QStringLiteral("Error"),
                                QStringLiteral("Не удалось определить выбранную диаграмму."));
        return;
    }
    const int first = chosen.first();
    // The last box has no following neighbour. With four boxes, #4 is index 3, and 3 >= 3 is
    // refused.
    if (first >= diagrams.size() - 1) {
        info(this, QStringLiteral("Info"),
             QStringLiteral("Невозможно обменять последнюю диаграмму – выберите диаграмму с меньшим номером."));
        return;
    }
    const int next = first + 1;
    // One stored box of the two is enough to need a database write. Two boxes that were never
    // saved are exchanged in memory alone.
    const bool stored = diagrams[first].page_dia_id || diagrams[next].page_dia_id;
    bool written = true;
    try {
        _swap_diagram_records(first);
        if (stored) _persist_diagram_swap(first);
        else log().info(QStringLiteral("[MARKUP_EDITOR] Swap affects only unsaved diagrams – skipping DB update"));
    } catch (const std::exception &e) {
        written = false;
        log().error(QStringLiteral("[MARKUP_EDITOR] Failed to persist swap: %1").arg(core::error_text(e)));
    }
    refill_list();
    // The selection follows the moved box: exchanging #2 with #3 selects row index 2, so pressing
    // the button again carries the same box further down.
    select_row(next);
    if (!written) {
        // The exchange stays on screen; "Success" would say the rows follow it.
        boxes().show_auto_close(this, toolkit::MessageKind::Warning, QStringLiteral("DB update error"),
                                QStringLiteral("Не удалось обновить базу после обмена диаграмм. Проверьте лог."));
        return;
    }
    info(this, QStringLiteral("Success"),
         QStringLiteral("Диаграммы #%1 и #%2 поменялись местами").arg(first + 1).arg(next + 1));
    log().info(QStringLiteral("[MARKUP_EDITOR] Swapped adjacent diagrams #%1 and #%2").arg(first + 1).arg(next + 1));
}

// Changes the index first and lets show_page_move do the rest; on the first page nothing happens.
void BookMarkupEditor::_prev_page() {
    if (current_page_index <= 0) return;
    --current_page_index;
    show_page_move();
}

void BookMarkupEditor::_next_page() {
    // With ten pages the last index is 9, and 9 >= 9 stops here. A page count of 0 makes the bound
    // -1, so the index never moves without a document.
    if (current_page_index >= total_pages() - 1) return;
    ++current_page_index;
    show_page_move();
}

// Accepts a 1-based number with blanks around it. An empty or non-numeric text fails toInt and is
// reported separately from a number out of range.
void BookMarkupEditor::_goto_page() {
    bool ok = false;
    const int number = page_field_->text().trimmed().toInt(&ok);
    const int count = total_pages();
    if (!ok) {
        boxes().show_warning(this, QStringLiteral("Warning"), QStringLiteral("Введите корректный номер страницы"));
    } else if (number < 1 || number > count) {
        boxes().show_warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Номер страницы должен быть от 1 до %1").arg(count));
    } else {
        current_page_index = number - 1;
        show_page_move();
        // Returns early because _render_page writes the field itself. The line at the end is for
        // refused input and puts the current page's number back.
        return;
    }
    page_field_->setText(QString::number(current_page_index + 1));
}

// The index must already be changed. Loading comes last, since it replaces the previous page's
// boxes with those of the new page.
void BookMarkupEditor::show_page_move() {
    leave_modes();
    _render_page();
    _load_page_markup();
}

// Works in two stages: the answer settings are written to the database first, then the picture in
// the PDF is replaced. A failure in the first stage ends the command; a failure in the second is
// shown as a warning, and the saved settings stay.
void BookMarkupEditor::_edit_answer_area_selected() {
    const QList<int> chosen = selected_indexes();
    if (chosen.isEmpty()) {
        boxes().show_warning(this, ANSWER_TITLE, QStringLiteral("Select an answer diagram first."));
        return;
    }
    const int index = chosen.first();
    if (index >= diagrams.size()) return;
    // A copy, so the ids and coordinates stay fixed while the dialogs are open and the list may
    // change.
    const MarkupBox record = diagrams[index];
    if (record.n_var <= 0 || !record.dia_id) {
        boxes().show_info(this, ANSWER_TITLE,
                          QStringLiteral("This command is available for an answer link (Var 1 or greater)."));
        return;
    }
    QString sgf;
    AnswerAreaChoice choice;
    try {
        ConnectionScope scope{open_connection()};
        const MarkupPage where = page(scope.books);
        const AnswerDiagram stored = read_answer_diagram(where, *record.dia_id);
        sgf = stored.sgf;
        // Thrown and not returned, so that the catch below logs and shows it like any other
        // failure of this stage.
        if (!record.page_dia_id) throw core::ValueError(QStringLiteral("The answer box is not saved yet."));
        const std::optional<AnswerAreaChoice> picked = ask_answer_area(stored.sgf, record.n_var, stored.board_part,
                                                                       stored.width, stored.height);
        // Leaving the try block closes the connection through the scope, and nothing has been
        // written by then.
        if (!picked) return;
        choice = *picked;
        const bool confirm = host_.confirm_answer_variation_change ? host_.confirm_answer_variation_change() : true;
        // The question is asked only for a different variation; a change of board area alone is
        // saved without it. An empty host callback counts as "ask".
        if (choice.variation != record.n_var && confirm &&
            !boxes().ask_yes_no(this, QStringLiteral("Change Answer Variation"),
                                QStringLiteral("Change this answer link from Var %1 to Var %2?")
                                    .arg(record.n_var)
                                    .arg(choice.variation)))
            return;
        const QString board_part = problem_book::db_board_part_for_area(choice.area);
        // Compared in the stored form of the board part, so the chosen area is converted first.
        // When part, width and height are all unchanged, the board is passed as nullopt and the
        // link alone carries new data.
        const bool board_changed = board_part != stored.board_part || choice.width != stored.width ||
                                   choice.height != stored.height;
        save_answer_link(where, *record.page_dia_id, choice.variation, *record.dia_id,
                         board_changed ? std::optional(AnswerBoard{board_part, choice.width, choice.height})
                                       : std::nullopt);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[MARKUP_EDITOR] Could not save the answer: %1").arg(core::error_text(e)));
        boxes().show_error(this, ANSWER_TITLE, QStringLiteral("Could not save the answer:\n") + core::error_text(e));
        return;
    }
    // Brings the in-memory entry in line with the row just written; the bound is checked because
    // dialogs ran since the index was taken.
    if (index < diagrams.size()) diagrams[index].n_var = choice.variation;
    try {
        // Variations count from 1: with three paths in the SGF, 1 to 3 pass, while 0 and 4 go to
        // the warning below.
        if (choice.variation < 1 || choice.variation > answer_variation_paths(sgf).size())
            throw core::ValueError(QStringLiteral("SGF answer Var %1 does not exist.").arg(choice.variation));
        if (!host_.replace_answer_image)
            throw core::RuntimeError(QStringLiteral("The open book does not use the editable MuPDF back end."));
        // This callback takes the 0-based index, while pdf_changed takes the 1-based number: for
        // index 4 they receive 4 and 5. The page is rendered again between the two, so the editor
        // shows the new picture before the host is told.
        host_.replace_answer_image(current_page_index, QRectF(record.x, record.y, record.w, record.h), sgf, choice);
        _render_page();
        if (host_.pdf_changed) host_.pdf_changed(current_page_index + 1);
    } catch (const std::exception &e) {
        boxes().show_warning(
            this, ANSWER_TITLE,
            QStringLiteral("The database settings were saved, but the PDF image could not be updated:\n") +
                core::error_text(e));
    }
    // Runs after success and after the warning alike, since the database settings were written in
    // both cases. The closing message speaks of those settings.
    _load_page_markup();
    info(this, ANSWER_TITLE,
         QStringLiteral("Answer Var %1 saved with %2×%3 board area.")
             .arg(choice.variation)
             .arg(choice.width)
             .arg(choice.height),
         1);
}

} // namespace eklo::book
