/*
 * Runs one problem at a time: a click on the board is compared with the book's next move, the
 * other side's move is played after a delay, and the result goes to the controller. Loading reads
 * the diagram, sets the visible part of the board, splits the moves into start position and
 * solution, rebuilds the widgets and draws, in that order. The current_move counter is the place
 * in the solution and also selects the position shown. While `finished` is empty the user is
 * solving; _finish() fills it, which stops clicks and opens the replay. Delayed jobs keep their
 * ids in members so that loading another problem or closing can cancel them.
 */
#include "eklo_reader/problems/solver_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/problem_rules.h"
#include "eklo_reader/problems/progress.h"
#include "eklo_shared/render/board_canvas.h"
#include "eklo_shared/render/scene_board_canvas.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.problems");
    return logger;
}

QPushButton *button(QWidget *parent, const QString &text, int width_chars, std::function<void()> fn) {
    auto *b = new QPushButton(text, parent);
    // A width of 0 leaves the button at its natural size. Otherwise small buttons get at least 28
    // pixels: with a "0" of 7 pixels, 3 characters give 37, while 1 character would give 23 and
    // becomes 28.
    if (width_chars > 0)
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars + 16, 28));
    // Without focus on the buttons, the arrow, Page and Home/End keys keep reaching the window's
    // keyPressEvent().
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    return b;
}

void clear_layout(QLayout *layout) {
    if (!layout) return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deferred deletion is needed: "Next >" and "Try again" rebuild the layout from inside
        // their own clicked signal, and deleting the button at once would destroy the sender while
        // it is still running.
        if (QWidget *w = item->widget()) w->deleteLater();
        if (QLayout *inner = item->layout()) clear_layout(inner);
        // takeAt() hands the item over to the caller. For a nested layout the item is the layout
        // itself, so it is emptied first and deleted here.
        delete item;
    }
}

} // namespace

// The solver reads its settings from the reader configuration.
class ProblemSolverWindow::Source : public DiagramViewerSource {
public:
    explicit Source(ProblemHost &host) : host_(host) {}
    ConfigManager *config() const override { return &host_.problem_config(); }
    BookSource *db_manager() const override { return host_.problem_source(); }

private:
    ProblemHost &host_;
};

ProblemSolverWindow::ProblemSolverWindow(ProblemHost &parent, ProblemController &controller_,
                                         std::shared_ptr<const BookProblems> problems_, std::optional<Problem> problem_,
                                         std::optional<QList<Problem>> training_)
    : toolkit::TopWindow(parent.problem_root().problem_widget()), DiagramViewerBehavior(nullptr),
      controller(controller_), problems(std::move(problems_)), training(std::move(training_)),
      host_(parent.problem_root()), source_(std::make_unique<Source>(host_)) {
    // The base class was given nullptr because source_ is built after it. The pointer has to be
    // set before the base's methods are used below.
    parent_window = source_.get();
    // The given problem wins, then the first of the training, then the first of the book.
    if (problem_) problem = *problem_;
    else if (training && !training->isEmpty()) problem = training->first();
    else if (problems && !problems->problems.isEmpty()) problem = problems->problems.first();
    _reset_try();
    dia_id = problem.diagram_id;
    n_var = 1;
    diagram_name = QStringLiteral("Problem %1 (%2)").arg(problem.number).arg(problem.label());
    _read_settings();
    show_comments = false;
    show_full_sequence = true;
    setWindowTitle(QStringLiteral("Problems"));
    // The saved diagram window geometry, as for any diagram window (the solver never saves it).
    const QString geometry =
        _get_config("diagram_viewer.lightweight_geometry", "diagram_viewer_lightweight_geometry", QString()).toString();
    // Only a geometry that was both present and accepted counts as restored; otherwise
    // _build_layout() picks a size from the board.
    const bool geometry_restored = !geometry.isEmpty() && set_geometry_string(geometry);
    set_min_size(520, 280);
    on_close_request([this] { _on_close(); });

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    status_label = new QLabel(central);
    status_label->setContentsMargins(8, 6, 8, 4);
    outer->addWidget(status_label);
    board_area_ = new QWidget(central);
    board_layout_ = new QVBoxLayout(board_area_);
    board_layout_->setContentsMargins(8, 0, 8, 0);
    outer->addWidget(board_area_, 1);
    diagram_row_ = new QVBoxLayout;
    diagram_row_->setContentsMargins(8, 0, 8, 6);
    outer->addLayout(diagram_row_);
    controls_row_ = new QHBoxLayout;
    controls_row_->setContentsMargins(8, 6, 8, 6);
    outer->addLayout(controls_row_);
    setCentralWidget(central);

    // An unreadable diagram throws out of the constructor here, as there is no earlier problem to
    // fall back on. The viewport must be known before the layout, which computes the canvas size
    // from visible_w and visible_h.
    _load_diagram_from_db();
    _configure_viewport();
    _select_sequence();
    _build_layout(geometry_restored);
    _draw();
    after(50, [this] {
        activateWindow();
        setFocus();
    });
}

ProblemSolverWindow::~ProblemSolverWindow() {
    _cancel_reply();
    // Compared first, so that a window going away does not unregister another solver the
    // controller has taken in the meantime.
    if (controller.solver == this) controller.solver = nullptr;
}

void ProblemSolverWindow::_reset_try() {
    _cancel_reply();
    mistakes = 0;
    finished.reset();
    wrong_point.reset();
    feedback.clear();
}

void ProblemSolverWindow::_cancel_reply() {
    // An id of 0 means that no reply is pending, so this can be called at any time and more than
    // once. A non-zero id also blocks clicks in _on_click().
    if (waiting_reply) toolkit::scheduler().cancel(waiting_reply);
    waiting_reply = 0;
}

void ProblemSolverWindow::show_set(std::shared_ptr<const BookProblems> problems_, std::optional<Problem> problem_,
                                   std::optional<QList<Problem>> training_) {
    // The new set is put in place before loading, because _read_problem_record() takes the book id
    // from `problems`. The old values are kept to be put back if the diagram cannot be read; the
    // caller then gets the exception and the window still shows the old problem with its old set
    // and training results.
    auto previous_problems = std::exchange(problems, std::move(problems_));
    auto previous_training = std::exchange(training, std::move(training_));
    auto previous_results = std::exchange(training_results, {});
    // With no problem given and both lists empty, the shown problem stays.
    if (!problem_) {
        if (training && !training->isEmpty()) problem_ = training->first();
        else if (problems && !problems->problems.isEmpty()) problem_ = problems->problems.first();
    }
    try {
        if (problem_) _load_problem(*problem_);
    } catch (...) {
        problems = std::move(previous_problems);
        training = std::move(previous_training);
        training_results = std::move(previous_results);
        throw;
    }
    // The previous set's end must not be announced over the new one.
    if (training_end_job_) toolkit::scheduler().cancel(training_end_job_);
    training_end_job_ = 0;
}

// `p` may be the `problem` member itself, as in _retry(), so nothing may clear `problem` before it
// has been copied from `p`.
void ProblemSolverWindow::_load_problem(const Problem &p) {
    // Read first: a diagram that cannot be read leaves the shown problem, board and status as they are.
    const book::Diagram record = _read_problem_record(p);
    _cancel_reply();
    problem = p;
    _reset_try();
    dia_id = p.diagram_id;
    n_var = 1;
    diagram_name = QStringLiteral("Problem %1 (%2)").arg(p.number).arg(p.label());
    _load_diagram_data(record);
    _configure_viewport();
    _select_sequence();
    // The window keeps the size the user gave it; only the widgets inside are replaced.
    _build_layout(true);
    _draw();
}

// For actions started by buttons, keys or timers: an exception must not leave a Qt event handler,
// so they catch it and report it here.
void ProblemSolverWindow::_report_failed_action(const std::exception &error) {
    const QString message = core::error_text(error);
    log().error(QStringLiteral("Problem %1: %2").arg(problem.number).arg(message));
    toolkit::dialogs().show_error(this, QStringLiteral("Problems"), message);
}

book::Diagram ProblemSolverWindow::_read_problem_record(const Problem &p) {
    BookSource *source = host_.problem_source();
    // No source, no record and a default-constructed record are all treated as "not found".
    std::optional<book::Diagram> record = source ? source->get_diagram(p.diagram_id) : std::nullopt;
    if (!record || *record == book::Diagram())
        throw core::RuntimeError(QStringLiteral("Diagram %1 not found").arg(p.diagram_id));
    try {
        // The catalogue's book: a problem opened from a text window on another book is not the main window's.
        const std::optional<int> book = problems ? std::optional<int>(problems->book_id) : host_.problem_book_id();
        if (book) {
            // The page's link can show a smaller part of the board than the diagram stores. Each
            // bound is replaced on its own: a link that sets only col_from = 5 moves the first
            // column and leaves the diagram's other three bounds. The first link with this diagram
            // and variation 0 decides.
            for (const book::PageDiagramLink &view : source->get_page_diagram_views(*book, p.page)) {
                if (view.diagram_id != p.diagram_id || view.variation_number != 0) continue;
                if (view.col_from) record->col_from = view.col_from;
                if (view.col_to) record->col_to = view.col_to;
                if (view.row_from) record->row_from = view.row_from;
                if (view.row_to) record->row_to = view.row_to;
                break;
            }
        }
    } catch (const std::exception &e) {
        // The range only affects how much of the board is shown, so a failure here is logged and
        // the problem opens with the diagram's own bounds.
        log().warning(
            QStringLiteral("No board range for problem %1: %2").arg(p.number).arg(QString::fromUtf8(e.what())));
    }
    return *record;
}

void ProblemSolverWindow::_load_diagram_from_db() { _load_diagram_data(_read_problem_record(problem)); }

void ProblemSolverWindow::_configure_viewport() {
    DiagramViewerBehavior::_configure_viewport();
    // A part of the board chosen by the base class, or the full-board setting, is kept. Only a
    // view that covers the whole board without that setting is narrowed to the used points.
    if (full_board || start_x != 1 || start_y != 1 || visible_w != board_w || visible_h != board_h) return;
    const QList<QPoint> points = _collect_all_points();
    if (points.isEmpty()) return;
    // The limits start crossed over so that the first point sets both. On a 19-line board, points
    // in columns 3 to 7 take min_x from 19 to 3 and max_x from 1 to 7; solver_view_axis() turns
    // such a pair into the first line and the number of lines shown.
    int min_x = board_w, max_x = 1, min_y = board_h, max_y = 1;
    for (const QPoint &p : points) {
        min_x = std::min(min_x, p.x());
        max_x = std::max(max_x, p.x());
        min_y = std::min(min_y, p.y());
        max_y = std::max(max_y, p.y());
    }
    std::tie(start_x, visible_w) = solver_view_axis(min_x, max_x, board_w);
    std::tie(start_y, visible_h) = solver_view_axis(min_y, max_y, board_h);
}

void ProblemSolverWindow::_select_sequence() {
    n_var = 1;
    DiagramViewerBehavior::_select_sequence();
    // Moves before variation_start belong to the start position and the rest must be found. With
    // 10 moves and variation_start 3, moves 0 to 2 are played onto the setup stones and the
    // solution has 7 moves. The clamp keeps the index inside the list.
    const int s = std::clamp(variation_start, 0, static_cast<int>(moves.size()));
    const QSize size(board_w, board_h);
    StoneMap board = _collect_setup();
    for (int i = 0; i < s; ++i) play(board, moves[i].color, moves[i].coords, size);
    solution = moves.mid(s);
    QList<SgfMark> root_marks = markups;
    QList<ReplayState> states;
    NumberMap numbers;
    // State 0 is the start position and state i the position after i solution moves, so there is
    // one state more than moves and current_move can run from 0 to solution.size().
    states.append({board, numbers, root_marks});
    for (int i = 0; i < solution.size(); ++i) {
        const ReplayMove &m = solution[i];
        play(board, m.color, m.coords, size);
        // A captured stone loses its number; otherwise the number would stay on an empty point.
        for (auto it = numbers.begin(); it != numbers.end();) {
            if (!board.contains(it.key())) it = numbers.erase(it);
            else ++it;
        }
        // A move without coordinates gets no number on the board but still counts: if move 2 has
        // none, the next stone is numbered 3.
        if (m.coords) numbers[*m.coords] = i + 1;
        states.append({board, numbers, root_marks});
    }
    _frame_states = states;
    // The moves before the solution are now part of state 0, so the list and its start are
    // replaced together; keeping the old variation_start would skip solution moves.
    moves = solution;
    variation_start = 0;
    current_move = 0;
    comments.clear();
    _has_visible_comments = false;
    // The side of the first solution move is the user's side for the whole problem; _on_click()
    // compares later moves with it to decide who plays them.
    to_play = solution.isEmpty() ? QStringLiteral("B") : solution.first().color;
}

void ProblemSolverWindow::_build_layout(bool preserve_window) {
    // Activating the new layout at the end resizes the canvas. The flag keeps its resize handler
    // from drawing then; the callers draw once the layout is complete.
    building_ = true;
    clear_layout(board_layout_);
    clear_layout(diagram_row_);
    clear_layout(controls_row_);
    // The scene wraps the old canvas, which is now waiting for deletion, and review_buttons points
    // to buttons in the same state. All three are dropped before anything can draw through them.
    scene_.reset();
    canvas = nullptr;
    review_buttons.clear();

    const int pad = show_coordinates ? 22 : 8;
    const int d = static_cast<int>(stone_diameter);
    // For 9 visible columns, a stone diameter of 30 and coordinates, the width is 2 * 22 + 9 * 30
    // = 314.
    const int cw = 2 * pad + visible_w * d;
    const int ch = 2 * pad + visible_h * d;
    canvas = new toolkit::TagCanvas(board_area_);
    canvas->set_background(QColor(BOARD_COLOR));
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum is capped at 200 by 160, so a large board does not stop the user from making the
    // window small.
    canvas->setMinimumSize(std::min(cw, 200), std::min(ch, 160));
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) _on_click(hit.pos);
    });
    canvas->on_resize([this](QSize) {
        if (building_) return;
        _draw();
        // While the window is being dragged, each resize cancels the fit of the one before, so the
        // stone size is recomputed only after 80 ms of rest.
        if (fit_job_) _cancel_after(fit_job_);
        fit_job_ = _after(80, [this] {
            fit_job_ = 0;
            _fit_board_to_window();
        });
    });
    // A scroll area receives its wheel events on the viewport, so the filter for Ctrl+wheel goes
    // there and not on the canvas.
    canvas->viewport()->installEventFilter(this);
    board_layout_->addWidget(canvas, 1);

    QWidget *host = centralWidget();
    feedback_label = new QLabel(host);
    QFont bold(QStringLiteral("Segoe UI"), 11);
    bold.setBold(true);
    feedback_label->setFont(bold);
    feedback_label->setWordWrap(true);
    feedback_label->setMaximumWidth(460);
    diagram_row_->addWidget(feedback_label);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(host, QStringLiteral("< Previous"), 0, [this] { _go(-1); }));
    buttons->addWidget(button(host, QStringLiteral("Next >"), 0, [this] { _go(1); }));
    buttons->addWidget(button(host, QStringLiteral("Try again"), 0, [this] { _retry(); }));
    buttons->addWidget(button(host, QStringLiteral("Show answer"), 0, [this] { _show_answer(); }));
    buttons->addWidget(button(host, QStringLiteral("Answer page"), 0, [this] { _open_answer_page(); }));
    buttons->addStretch(1);
    diagram_row_->addLayout(buttons);

    // The steps of 999 rely on the clamp in _review() to stop at the first or last position.
    for (const auto &[label, step] : {std::pair{QStringLiteral("<<"), -999}, std::pair{QStringLiteral("<"), -1},
                                      std::pair{QStringLiteral(">"), 1}, std::pair{QStringLiteral(">|"), 999}}) {
        QPushButton *b = button(host, label, 4, [this, step = step] { _review(step); });
        review_buttons << b;
        controls_row_->addWidget(b);
    }
    controls_row_->addStretch(1);
    auto *coordinates = new QCheckBox(QStringLiteral("Coordinates"), host);
    coordinates->setChecked(show_coordinates);
    coordinates->setFocusPolicy(Qt::NoFocus);
    connect(coordinates, &QCheckBox::toggled, this, [this](bool on) { _toggle_coordinates(on); });
    controls_row_->addWidget(coordinates);
    controls_row_->addWidget(button(host, QStringLiteral("+"), 3, [this] { _change_stone_diameter(2); }));
    controls_row_->addWidget(button(host, QStringLiteral("-"), 3, [this] { _change_stone_diameter(-2); }));

    // Used only when no saved geometry was restored. The 314 pixels of the example above give 330,
    // so the lower limit of 520 applies.
    if (!preserve_window) resize(std::max(520, cw + 16), std::max(300, ch + 150));
    if (auto *layout = centralWidget()->layout()) layout->activate();
    building_ = false;
}

shared::BoardCanvas *ProblemSolverWindow::board_canvas() {
    if (!canvas) return nullptr;
    // Set again at each call because the viewport may have changed size since the last drawing.
    canvas->set_scroll_region(QRectF(QPointF(0, 0), QSizeF(canvas_size())));
    return scene_.get();
}

QSize ProblemSolverWindow::canvas_size() const { return canvas ? canvas->viewport()->size() : QSize(1, 1); }

void ProblemSolverWindow::_show_status(const QString &text) {
    if (status_label) status_label->setText(text);
}

quint64 ProblemSolverWindow::_after(int ms, std::function<void()> fn) { return after(ms, std::move(fn)); }
void ProblemSolverWindow::_cancel_after(quint64 id) { toolkit::scheduler().cancel(id); }

void ProblemSolverWindow::_draw() {
    // The base class draws first: the cross below needs the `_geometry` of this drawing and has to
    // lie on top of the board.
    DiagramViewerBehavior::_draw();
    shared::BoardCanvas *c = board_canvas();
    if (c && _geometry && wrong_point && _visible(wrong_point->x(), wrong_point->y())) {
        const DiagramGeometry g = *_geometry;
        // Board coordinates become pixels relative to the first visible line: with x0 = 20,
        // start_x = 5 and a step of 30, column 7 is at 20 + 2 * 30 = 80.
        const QPointF centre(g.x0 + (wrong_point->x() - start_x) * g.step,
                             g.y0 + (wrong_point->y() - start_y) * g.step);
        const double r = std::max(5, static_cast<int>(g.step * 0.3));
        const shared::CanvasPen pen{QColor(QStringLiteral("#c62828")), 3};
        c->create_line(QLineF(centre.x() - r, centre.y() - r, centre.x() + r, centre.y() + r), pen, {"wrong"});
        c->create_line(QLineF(centre.x() - r, centre.y() + r, centre.x() + r, centre.y() - r), pen, {"wrong"});
    }
    // Replaying before the end would reveal the solution.
    for (QPushButton *b : review_buttons) b->setEnabled(finished.has_value());
}

void ProblemSolverWindow::_fit_board_to_window() {
    if (!canvas) return;
    const QSize size = canvas_size();
    // The tighter direction decides. A canvas of 640 by 440 with 9 by 9 lines gives 570 / 9 = 63
    // across and 370 / 9 = 41 down, so the spacing is 41. The 70 pixels are left free around the
    // grid, and the result stays within 14 to 72.
    const int across = (size.width() - 70) / std::max(1, visible_w);
    const int down = (size.height() - 70) / std::max(1, visible_h);
    const int spacing = std::clamp(std::min(across, down), 14, 72);
    if (spacing == static_cast<int>(stone_diameter)) return;
    stone_diameter = spacing;
    _draw();
}

QList<Problem> ProblemSolverWindow::_sequence() const {
    // A training replaces the book's list for both the position count and Previous/Next. The list
    // is returned by value, so _go() can load from it while the members change.
    if (training) return *training;
    return problems ? problems->problems : QList<Problem>();
}

void ProblemSolverWindow::_update_status() {
    QString text;
    const QList<Problem> sequence = _sequence();
    int place = 0;
    for (int i = 0; i < sequence.size(); ++i)
        if (sequence[i].diagram_id == problem.diagram_id) place = i + 1;
    if (training) text = QStringLiteral("Training %1 of %2").arg(place).arg(sequence.size());
    else text = QStringLiteral("Problem %1 of %2").arg(problem.number).arg(problems ? problems->size() : 0);
    text += QStringLiteral(" · ") + problem.label();
    if (!finished && problems) {
        // The stored result is shown only during a try; once finished, the new result is in the
        // feedback line. A status without a display text appears as its raw name.
        if (const auto earlier = controller.status(*problems, problem))
            text += QStringLiteral(" · earlier: ") + STATUS_TEXT.value(*earlier, *earlier);
    }
    status_var = text;
    _show_status(text);
    QString line = feedback;
    if (!finished && line.isEmpty()) line = COLOR_NAMES.value(to_play) + QStringLiteral(" to play.");
    if (feedback_label) feedback_label->setText(line);
}

void ProblemSolverWindow::_on_click(const QPointF &pos) {
    // The end of the solution is checked here because solution[current_move] is read below without
    // another test.
    if (finished || waiting_reply || _played_out() || !_geometry || _geometry->step <= 0) return;
    const DiagramGeometry g = *_geometry;
    // The reverse of the conversion in _draw(), rounded to the nearest crossing: with x0 = 20,
    // start_x = 5 and a step of 30, a click at 85 gives 65 / 30 = 2.17, so 2, and column 7.
    const QPoint clicked(start_x + static_cast<int>(std::lround((pos.x() - g.x0) / g.step)),
                         start_y + static_cast<int>(std::lround((pos.y() - g.y0) / g.step)));
    if (!_visible(clicked.x(), clicked.y())) return;
    // An occupied point can't be played, so it rings the bell and costs no try.
    if (_current_position().stones.contains(clicked)) {
        toolkit::bell();
        return;
    }
    const ReplayMove &expected = solution[current_move];
    if (expected.coords && *expected.coords == clicked) {
        wrong_point.reset();
        ++current_move;
        feedback = _played_out() ? QString() : QStringLiteral("Correct.");
        _draw();
        if (_played_out()) {
            _solved();
            return;
        }
        // Only a move of the other colour is played automatically. When the solution has two moves
        // of the user's colour in a row, the user must find the second one too.
        if (solution[current_move].color != to_play) waiting_reply = _after(REPLY_DELAY_MS, [this] { _reply(); });
        return;
    }
    ++mistakes;
    wrong_point = clicked;
    // With 3 attempts, the first mistake leaves 2 and the third leaves 0, which ends the problem
    // as failed. Mistakes add up over the whole solution; a correct move does not reset them.
    const int left = controller.attempts() - mistakes;
    if (left <= 0) {
        _finish(QStringLiteral("failed"));
        return;
    }
    feedback =
        QStringLiteral("Not the book's move. Try again (%1 %2 left).").arg(left).arg(left == 1 ? "try" : "tries");
    _draw();
}

void ProblemSolverWindow::_solved() {
    _finish(mistakes == 0 ? QStringLiteral("solved") : QStringLiteral("solved_after_mistakes"));
}

void ProblemSolverWindow::_reply() {
    // The job has run, so its id must be cleared, or _on_click() would refuse every further click.
    waiting_reply = 0;
    if (finished) return;
    ++current_move;
    // The book's line may end with the other side's move; the problem is then solved without
    // another click.
    if (_played_out()) {
        _draw();
        _solved();
        return;
    }
    feedback = QStringLiteral("Correct. %1 to play.").arg(COLOR_NAMES.value(to_play));
    _draw();
}

void ProblemSolverWindow::_finish(const QString &status) {
    finished = status;
    // After giving up or failing, the board jumps to the end of the book's answer. A solved
    // problem is already there.
    if (status == u"failed" || status == u"shown") {
        current_move = static_cast<int>(solution.size());
        wrong_point.reset();
    }
    if (problems) controller.record(*problems, problem, status, mistakes);
    // Keyed by problem, so solving one again replaces its result and the size counts different
    // problems, not tries.
    training_results.insert(problem_key(problem), status);
    if (status == u"solved") feedback = QStringLiteral("Solved!");
    else if (status == u"solved_after_mistakes")
        feedback = QStringLiteral("Solved, with %1 %2.").arg(mistakes).arg(mistakes == 1 ? "mistake" : "mistakes");
    else if (status == u"failed") feedback = QStringLiteral("Not solved. This is the book's answer.");
    else feedback = QStringLiteral("This is the book's answer.");
    feedback += QStringLiteral(" Use < > to replay the answer.");
    _draw();
    // The question waits 300 ms so that the last result is seen first. An earlier pending job is
    // cancelled, so that the question comes once. Finishing a problem again after the training is
    // complete asks again.
    if (training && training_results.size() >= training->size()) {
        if (training_end_job_) toolkit::scheduler().cancel(training_end_job_);
        training_end_job_ = after(300, [this] {
            training_end_job_ = 0;
            _training_done();
        });
    }
}

void ProblemSolverWindow::_retry() {
    try {
        _load_problem(problem);
    } catch (const std::exception &e) {
        _report_failed_action(e);
    }
}

void ProblemSolverWindow::_show_answer() {
    _cancel_reply();
    // Only an unfinished problem is recorded as "shown". After a result, the button just moves to
    // the last position and the result stands.
    if (!finished) {
        _finish(QStringLiteral("shown"));
        return;
    }
    current_move = static_cast<int>(solution.size());
    _draw();
}

void ProblemSolverWindow::_review(int step) {
    if (!finished) return;
    wrong_point.reset();
    // With 7 solution moves and position 3, a step of 999 gives 7 and a step of -999 gives 0.
    current_move = std::clamp(current_move + step, 0, static_cast<int>(solution.size()));
    _draw();
}

void ProblemSolverWindow::_go(int step) {
    const QList<Problem> sequence = _sequence();
    int place = -1;
    for (int i = 0; i < sequence.size(); ++i)
        if (sequence[i].diagram_id == problem.diagram_id) place = i;
    const int next = place + step;
    // A problem outside the list has no neighbours, and the list does not wrap around at its ends;
    // both cases ring the bell.
    if (place < 0 || next < 0 || next >= sequence.size()) {
        toolkit::bell();
        return;
    }
    try {
        _load_problem(sequence[next]);
    } catch (const std::exception &e) {
        _report_failed_action(e);
    }
}

void ProblemSolverWindow::_open_answer_page() {
    if (!finished) {
        if (!toolkit::dialogs().ask_yes_no(
                this, QStringLiteral("Answer page"),
                QStringLiteral("Open the page with the answer?\nThe problem then counts as \"answer shown\".")))
            return;
        // Recorded before the page opens, so the answer can't be read first and the problem solved
        // afterwards in the same try.
        _show_answer();
    }
    const QList<int> pages = problem.answer_pages();
    if (!pages.isEmpty()) host_.problem_goto_page(pages.first());
}

void ProblemSolverWindow::_training_done() {
    if (!training) return;
    // Failed and shown problems are in neither count. Of 10 problems with 7 solved, 2 solved after
    // mistakes and 1 failed, the text is "7 of 10 solved at the first try, 2 with mistakes."
    int solved = 0, later = 0;
    for (const QString &s : training_results) {
        if (s == u"solved") ++solved;
        else if (s == u"solved_after_mistakes") ++later;
    }
    QString text = QStringLiteral("%1 of %2 solved at the first try").arg(solved).arg(training->size());
    if (later) text += QStringLiteral(", %1 with mistakes").arg(later);
    text += QStringLiteral(".\n\nStart another training?");
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Training finished"), text)) return;
    if (!problems) return;
    try {
        const QList<Problem> set = controller.training_set(*problems, controller.training_size());
        // Passing no problem makes show_set() start with the first of the new training; it also
        // empties the results, so the count starts again from zero.
        show_set(problems, std::nullopt, set);
    } catch (const std::exception &e) {
        _report_failed_action(e);
    }
}

void ProblemSolverWindow::keyPressEvent(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        // With Ctrl the arrow keys do nothing and are not passed on to the base class either.
        if (!ctrl) _review(-1);
        return;
    case Qt::Key_Right:
        if (!ctrl) _review(1);
        return;
    case Qt::Key_PageUp: _go(-1); return;
    case Qt::Key_PageDown: _go(1); return;
    case Qt::Key_Home: _review(-999); return;
    case Qt::Key_End: _review(999); return;
    case Qt::Key_Escape: close(); return;
    default: toolkit::TopWindow::keyPressEvent(event);
    }
}

bool ProblemSolverWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            _change_stone_diameter(wheel->angleDelta().y() > 0 ? 2 : -2);
            // Returning true keeps the canvas from also handling the wheel turn that changed the
            // stone size.
            return true;
        }
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

void ProblemSolverWindow::_on_close() {
    _cancel_reply();
    // The controller must forget the window before it is destroyed. The destructor does the same
    // for a window that goes away without a close request.
    if (controller.solver == this) controller.solver = nullptr;
    destroy_window();
}

} // namespace eklo::reader
