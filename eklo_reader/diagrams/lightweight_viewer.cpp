/*
 * Puts the logic of DiagramViewerBehavior on screen in two forms: a top-level window and a small
 * board set inside another widget. Both load a record, configure the viewport and select the
 * sequence, in that order, before they build the board and buttons, whose sizes and presence
 * depend on the results. The base class then steps, draws and runs timers through overrides such
 * as board_canvas, _after and _show_status, which forward to the current widgets. The window
 * discards and remakes its board and buttons in _build_layout, so those pointers change or turn
 * null, while the inline board is built once and later refitted by fit_width.
 */
#include "eklo_reader/diagrams/lightweight_viewer.h"

#include "eklo_reader/ui/error_report.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_shared/render/scene_board_canvas.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.diagrams"));
    return logger;
}

// A board canvas whose preferred size is the board's, so layouts size the window around it.
class BoardCanvasView : public toolkit::TagCanvas {
public:
    using toolkit::TagCanvas::TagCanvas;
    QSize hint{200, 200};
    QSize sizeHint() const override { return hint; }
    // Kept small so that the canvas can shrink below its preferred size; the explicit minimum set
    // in _build_layout, or the fixed size set by fit_width, takes precedence over it.
    QSize minimumSizeHint() const override { return QSize(40, 40); }
};

// With no frame and no scroll bars the viewport covers the whole canvas, which is what lets the
// inline board use the canvas size as its drawing size.
BoardCanvasView *make_board_canvas(QWidget *parent, const QString &background) {
    auto *canvas = new BoardCanvasView(parent);
    canvas->set_background(QColor(background));
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return canvas;
}

// A width_chars of 0 leaves the button its natural width. Otherwise the width is fixed from the
// digit width: with digits 7 pixels wide, 4 characters give 4 * 7 + 16 = 44 pixels, and 28 is the
// least.
QPushButton *button(QWidget *parent, const QString &text, int width_chars, std::function<void()> fn) {
    auto *b = new QPushButton(text, parent);
    if (width_chars > 0)
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars + 16, 28));
    // A click on the button must not take the keyboard focus from the window or the inline canvas,
    // where the arrow keys are handled.
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    return b;
}

// Empties a layout for refilling. takeAt(0) returns null once nothing is left, and a nested layout
// is emptied first so that its widgets go too, since deleting a layout does not delete the widgets
// in it.
void clear_layout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deletion is put off to the event loop because the rebuild can be started by one of
            // these very widgets: ticking the full-board box runs set_full_board, which clears the
            // row holding that box while its signal is still being delivered.
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear_layout(inner);
        }
        // The item taken out belongs to the caller. For a nested layout the item is the layout
        // itself, so this frees it as well as spacers and widget wrappers.
        delete item;
    }
}

// Sizes the box from its font: 5 lines at a spacing of 15 pixels give a fixed height of 5 * 15 +
// 12 = 87, while the width is only a minimum and may grow.
QTextEdit *comment_box(QWidget *parent, int chars, int lines) {
    auto *box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    const QFontMetrics fm(box->font());
    box->setFixedHeight(fm.lineSpacing() * lines + 12);
    box->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return box;
}

} // namespace

// ---------------------------------------------------------------- the window

LightweightDiagramViewerWindow::LightweightDiagramViewerWindow(QWidget *parent, DiagramViewerSource *source,
                                                               int dia_id_, int n_var_, const QString &diagram_name_)
    : toolkit::TopWindow(parent), DiagramViewerBehavior(source, dia_id_, n_var_, diagram_name_) {
    // Registered before anything is loaded, so the failure path below has to take the registration
    // back.
    if (parent_window) parent_window->set_lightweight_diagram_viewer(this);
    _read_settings();
    status_var = QStringLiteral("Loading...");
    setWindowTitle(QStringLiteral("Diagram - ") + diagram_name);
    const QString geometry =
        _get_config("diagram_viewer.lightweight_geometry", "diagram_viewer_lightweight_geometry", QString()).toString();
    // Remains false when nothing was saved or the saved text was not accepted; the window then
    // gets a computed size and a place beside its opener.
    if (!geometry.isEmpty()) geometry_restored_ = set_geometry_string(geometry);
    set_min_size(480, 240);
    on_close_request([this] { _on_close(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Left), [this] { _step_back(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Right), [this] { _step_forward(); });
    toolkit::bind_key(this, QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { _navigate_diagram(-1); });
    toolkit::bind_key(this, QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { _navigate_diagram(1); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Home), [this] { _goto_start(); });
    toolkit::bind_key(this, QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { _goto_game_start(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_End), [this] { _goto_end(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Escape), [this] { _on_close(); });
    // Has to come after status_var is set, which the label reads, and before _build_layout, which
    // fills the rows made here.
    _build_shell();
    try {
        _load_diagram_from_db();
        _configure_viewport();
        _select_sequence();
    } catch (...) {
        // An exception leaving a constructor means this class's destructor does not run, so the
        // opener is told here to drop the window. The comparison leaves alone another viewer that
        // may have been registered meanwhile.
        if (parent_window && parent_window->lightweight_diagram_viewer() == this) parent_window->viewer_closed(this);
        parent_window = nullptr;
        throw;
    }
    _build_layout(geometry_restored_);
    // A first viewer goes beside the window it was opened from, not over it.
    if (!geometry_restored_ && parent) toolkit::place_beside(this, parent->window());
    _draw();
    after(50, [this] {
        activateWindow();
        setFocus();
    });
}

// The opener's references are guarded pointers; the source may already be gone here.
LightweightDiagramViewerWindow::~LightweightDiagramViewerWindow() { _auto_job = 0; }

// Makes the parts that outlive a rebuild: the status label, the board area and two empty rows.
// _build_layout empties and refills the last three, so the status text is kept when the board
// changes.
void LightweightDiagramViewerWindow::_build_shell() {
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    status_label = new QLabel(status_var, central);
    status_label->setContentsMargins(8, 6, 8, 4);
    outer->addWidget(status_label);
    board_area_ = new QWidget(central);
    board_layout_ = new QVBoxLayout(board_area_);
    board_layout_->setContentsMargins(8, 0, 8, 0);
    // The stretch of 1 gives spare height to the board area, while the label and the button rows
    // keep their own.
    outer->addWidget(board_area_, 1);
    diagram_row_ = new QHBoxLayout;
    diagram_row_->setContentsMargins(8, 0, 8, 6);
    outer->addLayout(diagram_row_);
    controls_row_ = new QHBoxLayout;
    controls_row_->setContentsMargins(8, 6, 8, 6);
    outer->addLayout(controls_row_);
    setCentralWidget(central);
}

// Remakes the board, comment box and both button rows from the current state. The load, viewport
// and sequence steps must have run, as moves, visible_w, visible_h and _has_visible_comments are
// read here. It does not draw; the callers here do that afterwards.
void LightweightDiagramViewerWindow::_build_layout(bool preserve_window) {
    // While this is set, resize callbacks neither draw on a half-built board nor queue a fit.
    building_ = true;
    clear_layout(board_layout_);
    clear_layout(diagram_row_);
    clear_layout(controls_row_);
    // The scene was built on the old canvas, so it goes first. That canvas still exists at this
    // point, because clear_layout only scheduled its deletion.
    scene_.reset();
    // These pointers are tested for null by the _show_ methods and _has_comment_box, so they must
    // not keep pointing at widgets due for deletion; some are not made again below.
    canvas = nullptr;
    comment_text = nullptr;
    _auto_btn = nullptr;
    _guess_btn = nullptr;

    const int pad = show_coordinates ? 22 : 8;
    const int d = static_cast<int>(stone_diameter);
    // For 9 columns at 24 pixels with coordinates shown this gives 2 * 22 + 8 * 24 + 24 = 260. A
    // single visible column is sized as if there were two, since the gap count is kept at 1 or
    // more.
    const int cw = 2 * pad + std::max(1, visible_w - 1) * d + d;
    const int ch = 2 * pad + std::max(1, visible_h - 1) * d + d;
    auto *view = make_board_canvas(board_area_, BOARD_COLOR);
    view->hint = QSize(cw, ch);
    canvas = view;
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    canvas->on_resize([this](QSize) {
        if (!building_) _draw();
    });
    canvas->bind(toolkit::CanvasEvent::RightClick,
                 [this](const toolkit::CanvasHit &hit) { _show_menu(hit.global_pos); });
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) _guess_click(hit.pos);
    });
    // Wheel events arrive at the viewport rather than the canvas, so eventFilter has to watch the
    // viewport to see Ctrl with the wheel.
    canvas->viewport()->installEventFilter(this);

    const bool with_comments = show_comments && _has_visible_comments;
    // A view 5 wide and 9 high has its comments at the side; a square 9 by 9 one has them
    // underneath.
    const bool beside = with_comments && visible_h > visible_w;
    if (with_comments && beside) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(canvas, 1);
        comment_text = comment_box(board_area_, 28, 10);
        // Lifts the fixed height given by comment_box so that the box follows the board's height.
        // setFixedHeight sets the minimum as well, so the minimum has to be lowered after it.
        comment_text->setFixedHeight(QWIDGETSIZE_MAX);
        comment_text->setMinimumHeight(0);
        row->addWidget(comment_text, 1);
        board_layout_->addLayout(row, 1);
    } else {
        board_layout_->addWidget(canvas, 1);
        if (with_comments) {
            board_layout_->addSpacing(6);
            comment_text = comment_box(board_area_, 20, 5);
            // In a small window the comment box gives up its lines before the board its rows.
            comment_text->setMaximumHeight(comment_text->height());
            comment_text->setMinimumHeight(0);
            board_layout_->addWidget(comment_text);
        }
    }
    // The whole board fits at the smallest spacing the fitting allows.
    canvas->setMinimumSize(2 * pad + std::max(1, visible_w - 1) * 14 + 14,
                           2 * pad + std::max(1, visible_h - 1) * 14 + 14);

    QWidget *host = centralWidget();
    diagram_row_->addWidget(button(host, QStringLiteral("Previous Diagram"), 0, [this] { _navigate_diagram(-1); }));
    diagram_row_->addWidget(button(host, QStringLiteral("Next Diagram"), 0, [this] { _navigate_diagram(1); }));
    full_board_check = new QCheckBox(QStringLiteral("Full board / Ціла дошка"), host);
    full_board_check->setChecked(full_board);
    full_board_check->setFocusPolicy(Qt::NoFocus);
    // Connected after setChecked, so that restoring the tick does not call set_full_board and
    // start another rebuild inside this one.
    connect(full_board_check, &QCheckBox::toggled, this, [this](bool on) { set_full_board(on); });
    diagram_row_->addWidget(full_board_check);
    diagram_row_->addStretch(1);

    if (n_var > 0 && !moves.isEmpty()) {
        controls_row_->addWidget(button(host, QStringLiteral("<<"), 4, [this] { _goto_start(); }));
        controls_row_->addWidget(button(host, QStringLiteral("<"), 4, [this] { _step_back(); }));
        controls_row_->addWidget(button(host, QStringLiteral(">"), 4, [this] { _step_forward(); }));
        controls_row_->addWidget(button(host, QStringLiteral(">|"), 4, [this] { _goto_end(); }));
        // A rebuild can happen during auto-play, for example through the full-board box, so the
        // label is taken from the running state instead of starting at the play sign. The guess
        // button does the same.
        _auto_btn = button(host, _auto_running() ? QStringLiteral("\u25A0") : QStringLiteral("\u25B6"), 4,
                           [this] { _toggle_auto(); });
        controls_row_->addWidget(_auto_btn);
        _guess_btn = button(host, _guess ? QStringLiteral("Stop") : QStringLiteral("Guess"), 6,
                            [this] { _toggle_guess(); });
        controls_row_->addWidget(_guess_btn);
    }
    controls_row_->addStretch(1);
    coordinates_check = new QCheckBox(QStringLiteral("Coordinates"), host);
    coordinates_check->setChecked(show_coordinates);
    coordinates_check->setFocusPolicy(Qt::NoFocus);
    connect(coordinates_check, &QCheckBox::toggled, this, [this](bool on) { _toggle_coordinates(on); });
    controls_row_->addWidget(coordinates_check);
    controls_row_->addWidget(button(host, QStringLiteral("+"), 3, [this] { _change_stone_diameter(2); }));
    controls_row_->addWidget(button(host, QStringLiteral("-"), 3, [this] { _change_stone_diameter(-2); }));

    // Brings the layout up to date with the new buttons before minimumSizeHint is read for the
    // width.
    if (auto *layout = centralWidget()->layout()) layout->activate();
    if (!preserve_window) {
        // At least as wide as the rows of buttons need, so that none is cut (the step row of a
        // variant with moves needs more than 480 pixels).
        const int width = std::max({480, cw + 16 + (beside ? 260 : 0), minimumSizeHint().width()});
        // A board 260 pixels high gives 260 + 82 + 32 = 374, or 484 with comments underneath;
        // comments at the side add to the width instead.
        const int height = std::max(260, ch + 82 + (with_comments && !beside ? 110 : 0) + 32);
        resize(width, height);
    }
    building_ = false;
}

// Sets the scroll region to the viewport on every call, so that scene coordinates start at the top
// left corner and stay in step with the present size. Null means that there is nothing to draw on
// yet.
shared::BoardCanvas *LightweightDiagramViewerWindow::board_canvas() {
    if (!canvas) return nullptr;
    canvas->set_scroll_region(QRectF(QPointF(0, 0), QSizeF(canvas_size())));
    return scene_.get();
}

// Without a canvas the size is 1 by 1 rather than empty.
QSize LightweightDiagramViewerWindow::canvas_size() const { return canvas ? canvas->viewport()->size() : QSize(1, 1); }

void LightweightDiagramViewerWindow::_show_status(const QString &text) {
    if (status_label) status_label->setText(text);
}

void LightweightDiagramViewerWindow::_show_comment(const QString &text) {
    if (comment_text) comment_text->setPlainText(text);
}

quint64 LightweightDiagramViewerWindow::_after(int ms, std::function<void()> fn) { return after(ms, std::move(fn)); }
void LightweightDiagramViewerWindow::_cancel_after(quint64 id) { toolkit::scheduler().cancel(id); }
// The button is missing for a diagram without a variant or moves; the text is then dropped.
void LightweightDiagramViewerWindow::_show_auto_label(const QString &text) {
    if (_auto_btn) _auto_btn->setText(text);
}
void LightweightDiagramViewerWindow::_show_guess_label(const QString &text) {
    if (_guess_btn) _guess_btn->setText(text);
}

// The size of the delta does not matter: 120 and 240 both add 2, and -120 takes 2 away.
void LightweightDiagramViewerWindow::_on_zoom(int wheel_delta) { _change_stone_diameter(wheel_delta > 0 ? 2 : -2); }

void LightweightDiagramViewerWindow::_on_configure() {
    // A closing window must not queue another fit, and a rebuild sets its own sizes.
    if (building_ || closed_) return;
    // Each event replaces the waiting job: events at 0, 50 and 100 ms lead to a single fit at 180
    // ms.
    if (fit_job_) toolkit::scheduler().cancel(fit_job_);
    fit_job_ = after(80, [this] {
        // Cleared before the fit, so that a resize caused by it does not try to cancel a job that
        // is already running.
        fit_job_ = 0;
        _fit_board_to_window();
    });
}

// Returning true consumes the Ctrl wheel event, so it zooms without also reaching the canvas. A
// plain wheel event goes on to the base class.
bool LightweightDiagramViewerWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            _on_zoom(wheel->angleDelta().y());
            return true;
        }
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

void LightweightDiagramViewerWindow::resizeEvent(QResizeEvent *e) {
    toolkit::TopWindow::resizeEvent(e);
    _on_configure();
}

void LightweightDiagramViewerWindow::moveEvent(QMoveEvent *e) {
    toolkit::TopWindow::moveEvent(e);
    _on_configure();
}

// What the window shows of its diagram, kept while a reload runs so that a failed one puts it back
// as it was (the record is not read again: the opener may by now hand out another record for it).
struct LightweightDiagramViewerWindow::Shown {
    // Copies the fields except parsed_data, which is moved and so leaves the window's own one
    // moved-from. root is kept as a bare pointer, not as a copy of its node. A new field that
    // loading can change has to be added here, in restore and among the members below.
    explicit Shown(LightweightDiagramViewerWindow &v)
        : dia_id(v.dia_id), n_var(v.n_var), diagram_name(v.diagram_name), diagram_data(v.diagram_data),
          parsed_data(std::move(v.parsed_data)), root(v.root), board_w(v.board_w), board_h(v.board_h),
          start_x(v.start_x), start_y(v.start_y), visible_w(v.visible_w), visible_h(v.visible_h),
          move_number_start(v.move_number_start), setup(v.setup), markups(v.markups), moves(v.moves),
          current_move(v.current_move), variation_start(v.variation_start), comments(v.comments),
          frame_states(v._frame_states), has_visible_comments(v._has_visible_comments),
          show_full_sequence(v.show_full_sequence), report_source(v.report_source) {}

    // Good for one call, since parsed_data is moved back out. It touches data alone, no widgets.
    void restore(LightweightDiagramViewerWindow &v) {
        v.dia_id = dia_id;
        v.n_var = n_var;
        v.diagram_name = diagram_name;
        v.diagram_data = diagram_data;
        v.parsed_data = std::move(parsed_data);
        v.root = root;
        v.board_w = board_w;
        v.board_h = board_h;
        v.start_x = start_x;
        v.start_y = start_y;
        v.visible_w = visible_w;
        v.visible_h = visible_h;
        v.move_number_start = move_number_start;
        v.setup = setup;
        v.markups = markups;
        v.moves = moves;
        v.current_move = current_move;
        v.variation_start = variation_start;
        v.comments = comments;
        v._frame_states = frame_states;
        v._has_visible_comments = has_visible_comments;
        v.show_full_sequence = show_full_sequence;
        v.report_source = report_source;
    }

    int dia_id, n_var;
    QString diagram_name;
    book::Diagram diagram_data;
    shared::SgfParseResult parsed_data;
    const SgfNodeView *root;
    int board_w, board_h, start_x, start_y, visible_w, visible_h, move_number_start;
    StoneMap setup;
    QList<SgfMark> markups;
    QList<ReplayMove> moves;
    int current_move, variation_start;
    QMap<int, QString> comments;
    std::optional<QList<ReplayState>> frame_states;
    bool has_visible_comments, show_full_sequence;
    ReportSource report_source;
};

void LightweightDiagramViewerWindow::reload_diagram(int dia_id_, int n_var_, const QString &diagram_name_) {
    // Stopped before the state is saved, so that no pending step moves within the new diagram.
    // After a failed load auto-play therefore stays off.
    _stop_auto();
    Shown shown(*this);
    dia_id = dia_id_;
    n_var = n_var_;
    // An empty name falls back to the number: 12 becomes "Diagram 12".
    diagram_name = diagram_name_.isEmpty() ? QStringLiteral("Diagram %1").arg(dia_id_) : diagram_name_;
    // Read again from the configuration, so a value changed while viewing the last diagram is not
    // carried over. full_board is not reset here.
    show_full_sequence = _config_bool("diagram_viewer.show_full_sequence", "diagram_viewer_show_full_sequence", true);
    try {
        _load_diagram_from_db();
        _configure_viewport();
        _select_sequence();
    } catch (...) {
        // The window keeps showing what it showed, with its shell and status.
        shown.restore(*this);
        throw;
    }
    // The title and widgets change only after loading has succeeded, which is why the failure path
    // has just data to put back. The layout is rebuilt with the window size preserved.
    setWindowTitle(QStringLiteral("Diagram - ") + diagram_name);
    _build_layout(true);
    _draw();
    show();
    raise();
    activateWindow();
    setFocus();
}

// Recomputes the visible part first, since the rebuild takes its sizes from it. The record is not
// loaded again and the sequence is not selected anew. The rebuild also replaces the tick box, so
// its state matches when the call did not come from it.
void LightweightDiagramViewerWindow::set_full_board(bool value) {
    full_board = value;
    _configure_viewport();
    _build_layout(true);
    _draw();
}

// The window does not choose the next diagram; it passes its own numbers and a direction of -1 or
// 1 to the opener. With no opener, or one without navigation, it just sounds the bell.
void LightweightDiagramViewerWindow::_navigate_diagram(int direction) {
    if (!parent_window || !parent_window->has_diagram_navigation()) {
        toolkit::bell();
        return;
    }
    parent_window->navigate_diagram_from_viewer(dia_id, n_var, direction < 0 ? -1 : 1);
}

void LightweightDiagramViewerWindow::_report_error() {
    // Counted from the start of the variation: current_move 7 with variation_start 5 gives 2, and
    // any position before the start gives 0.
    const int move = std::max(0, current_move - variation_start);
    log().info(
        QStringLiteral("Diagram error report: diagram %1, variant %2, move %3").arg(dia_id).arg(n_var).arg(move));
    // The place was taken when the diagram was loaded (a PDF page already counted from 1).
    ReportOrigin origin;
    origin.book_id = report_source.book_id;
    origin.current_page = report_source.current_page;
    origin.content_language = report_source.content_language;
    // The opener may be gone by now; the report is then opened without its database and
    // configuration.
    if (parent_window) {
        origin.db_manager = parent_window->db_manager();
        origin.config = parent_window->config();
    }
    open_report(this, origin, dia_id, n_var, move);
}

void LightweightDiagramViewerWindow::_show_menu(const QPoint &global_pos) {
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu has to delete itself on closing or each right click would
    // leave one behind until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Variation start / Початок варіанта"), this, [this] { _goto_start(); });
    menu->addAction(QStringLiteral("Game start / Початок партії"), this, [this] { _goto_game_start(); });
    menu->addAction(QStringLiteral("Report diagram error… / Повідомити про помилку…"), this,
                    [this] { _report_error(); });
    menu->popup(global_pos);
}

void LightweightDiagramViewerWindow::_on_close() {
    // Both the close request and Escape lead here, and the steps below must run once. The flag is
    // set before them, so a call coming back during the shutdown returns at once.
    if (closed_) return;
    closed_ = true;
    _stop_guess();
    _stop_auto();
    // The geometry is saved and the opener told while the window and parent_window are still
    // usable; destroy_window has to be last.
    _set_config("diagram_viewer.lightweight_geometry", "diagram_viewer_lightweight_geometry", geometry_string());
    if (parent_window) parent_window->viewer_closed(this);
    destroy_window();
}

// The returned function captures nothing, so it does not depend on the configuration staying
// alive. The window it makes belongs to the given Qt parent, and exceptions from its constructor
// reach the caller.
DiagramViewerFactory get_diagram_viewer_class(const ConfigManager *) {
    return [](QWidget *parent, DiagramViewerSource *source, int dia_id, int n_var, const QString &name) {
        return new LightweightDiagramViewerWindow(parent, source, dia_id, n_var, name);
    };
}

// ---------------------------------------------------------------- the inline board

// The inline board reads its language from its page and borrows the configuration, settings and
// full-board option of the given source; it registers itself nowhere.
class InlineDiagramViewer::Source : public DiagramViewerSource {
public:
    Source(DiagramViewerSource *lender, QString language) : lender_(lender), language_(std::move(language)) {}
    ConfigManager *config() const override { return lender_ ? lender_->config() : nullptr; }
    bool has_settings() const override { return lender_ && lender_->has_settings(); }
    QVariant setting(const QString &key, const QVariant &fallback) const override {
        return lender_ ? lender_->setting(key, fallback) : fallback;
    }
    // Writes go through to the lender, so a setting changed on the inline board is changed for the
    // opener too; without a lender they are dropped.
    void set_setting(const QString &key, const QVariant &value) override {
        if (lender_) lender_->set_setting(key, value);
    }
    std::optional<QString> content_language() const override { return language_; }
    std::optional<bool> show_full_board() const override { return lender_ ? lender_->show_full_board() : std::nullopt; }

private:
    // Not owned and may be null, in which case reads give the fallback or an empty answer.
    // Otherwise it has to stay alive for as long as the board may ask it something.
    DiagramViewerSource *lender_;
    QString language_;
};

InlineDiagramViewer::InlineDiagramViewer(QWidget *master, DiagramViewerSource *source, const QVariantMap &data,
                                         int dia_id_, int n_var_, const QString &diagram_name_, const QString &language,
                                         std::function<void()> on_open)
    : QFrame(master), DiagramViewerBehavior(nullptr, dia_id_, n_var_, diagram_name_),
      own_source_(std::make_unique<Source>(source, language)), on_open_(std::move(on_open)) {
    // The base class is constructed before own_source_ exists, so it is given null first and gets
    // the source here, ahead of the first configuration read.
    parent_window = own_source_.get();
    const std::optional<bool> opener = source ? source->show_full_board() : std::nullopt;
    // No source, or a source with no answer, means the partial board.
    full_board = opener.value_or(false);
    show_coordinates = _config_bool("diagram_viewer.show_coordinates", "diagram_viewer_show_coordinates", true);
    show_move_numbers = true;
    show_full_sequence = true;
    show_comments = false;
    // The record comes from the caller's data instead of the opener's database. Loading precedes
    // the widgets because the button row and comment box depend on moves and comments.
    _load_diagram_data(data);
    _configure_viewport();
    _select_sequence();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *view = make_board_canvas(this, BOARD_COLOR);
    canvas = view;
    canvas->setFocusPolicy(Qt::ClickFocus);
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    layout->addWidget(canvas);
    if (n_var > 0 && !moves.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(button(this, QStringLiteral("|<"), 3, [this] { _goto_start(); }));
        row->addWidget(button(this, QStringLiteral("<"), 3, [this] { _step_back(); }));
        row->addWidget(button(this, QStringLiteral(">"), 3, [this] { _step_forward(); }));
        row->addWidget(button(this, QStringLiteral(">|"), 3, [this] { _goto_end(); }));
        _auto_btn = button(this, QStringLiteral("\u25B6"), 3, [this] { _toggle_auto(); });
        row->addWidget(_auto_btn);
        _guess_btn = button(this, QStringLiteral("Guess"), 6, [this] { _toggle_guess(); });
        row->addWidget(_guess_btn);
        row->addStretch(1);
        // Made only when a callback was passed, since calling an empty std::function throws.
        if (on_open_) row->addWidget(button(this, QStringLiteral("\u29C9"), 3, [this] { on_open_(); }));
        layout->addLayout(row);
    }
    status_label = new QLabel(this);
    status_label->setWordWrap(true);
    status_label->setMaximumWidth(320);
    layout->addWidget(status_label);
    // Going through a QMap this way visits its values, here the comment texts. One non-empty text
    // is enough for a box, and show_comments, off until now, is turned on with it.
    if (std::any_of(comments.begin(), comments.end(), [](const QString &c) { return !c.isEmpty(); })) {
        show_comments = true;
        comment_text = comment_box(this, 20, 3);
        layout->addWidget(comment_text);
    }
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        canvas->setFocus();
        if (hit.button == Qt::LeftButton) _guess_click(hit.pos);
    });
    // The keys are bound to the canvas and not to the whole frame, so the board has to have the
    // focus; the press handler above gives it.
    toolkit::on_key(canvas, [this](QKeyEvent &e) {
        switch (e.key()) {
        case Qt::Key_Left: _step_back(); return true;
        case Qt::Key_Right: _step_forward(); return true;
        case Qt::Key_Home: _goto_start(); return true;
        case Qt::Key_End: _goto_end(); return true;
        default: return false;
        }
    });
    // Needs no building flag as in the window, because this canvas is never replaced.
    canvas->on_resize([this](QSize) { _draw(); });
    // Comes last because it uses canvas and status_label without testing them and draws the first
    // picture.
    fit_width(340);
}

// Forgets the job number without calling the source: own_source_ is destroyed after this body and
// before the base classes, so nothing later may rely on it.
InlineDiagramViewer::~InlineDiagramViewer() { _auto_job = 0; }

void InlineDiagramViewer::fit_width(int width) {
    width_ = width;
    const int pad = show_coordinates ? 44 : 16;
    // At width 340 with coordinates, 19 columns give 296 / 19 = 15.6 pixels each, while 9 columns
    // would give 32.9 and are held at 24. The height follows from the limited value, so 9 rows
    // take 44 + 9 * 24 = 260, while the canvas keeps the full width.
    stone_diameter = std::clamp(double(width - pad) / std::max(1, visible_w), 4.0, 24.0);
    const int height = static_cast<int>(std::lround(pad + visible_h * stone_diameter));
    canvas->setFixedSize(width, height);
    status_label->setMaximumWidth(std::max(80, width - 8));
    _draw();
}

void InlineDiagramViewer::set_coordinates(bool value) {
    show_coordinates = value;
    // The margin depends on the flag (44 or 16 pixels), so the spacing and height are worked out
    // again for the last width.
    fit_width(width_);
}

shared::BoardCanvas *InlineDiagramViewer::board_canvas() {
    if (!canvas) return nullptr;
    canvas->set_scroll_region(QRectF(QPointF(0, 0), QSizeF(canvas_size())));
    return scene_.get();
}

QSize InlineDiagramViewer::canvas_size() const { return canvas ? canvas->size() : QSize(1, 1); }

void InlineDiagramViewer::_show_status(const QString &text) {
    if (status_label) status_label->setText(text);
}

void InlineDiagramViewer::_show_comment(const QString &text) {
    if (comment_text) comment_text->setPlainText(text);
}

quint64 InlineDiagramViewer::_after(int ms, std::function<void()> fn) {
    return toolkit::scheduler().after(this, ms, std::move(fn));
}
void InlineDiagramViewer::_cancel_after(quint64 id) { toolkit::scheduler().cancel(id); }
void InlineDiagramViewer::_show_auto_label(const QString &text) {
    if (_auto_btn) _auto_btn->setText(text);
}
void InlineDiagramViewer::_show_guess_label(const QString &text) {
    if (_guess_btn) _guess_btn->setText(text);
}

} // namespace eklo::reader
