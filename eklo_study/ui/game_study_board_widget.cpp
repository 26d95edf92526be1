/*
 * Runs a guess-the-next-move session on two 19-line boards. load_game parses the game, resets the
 * session state and draws; a left press on either canvas then goes through _on_canvas_click to the
 * move guesser, and from there to the correct or the wrong handler. A move that is guessed or
 * revealed goes through _record_found_move, which advances current_move_index, the count of found
 * moves that picks the next move, the diagram and the labels. Canvas 1 shows the diagram with its
 * hint and overlap notes, while canvas 2 shows the found stones with a ring on the last one. While
 * paused, the navigation buttons replay played_moves on board 2 without changing what has been
 * found.
 */
#include "eklo_study/ui/game_study_board_widget.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/ui/board1_manager.h"
#include "eklo_study/ui/hint_drawing.h"
#include "eklo_study/ui/overlap_overlay.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::study {

namespace {

// The logger is made on the first call and kept, so nothing is set up during static
// initialisation.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.board_widget"));
    return logger;
}

QFont arial(double points, bool bold = false) { return toolkit::font_in_points(QStringLiteral("Arial"), points, bold); }

// The tag by which hint items are deleted from either canvas without touching the stones.
const QString HINT = QStringLiteral("hint");

} // namespace

// Gives seconds as a fraction, so 1500 ms reads as 1.5. The widget uses only differences between
// two readings, so a replacement clock may start anywhere but must count in seconds.
StudyClock wall_clock() {
    return [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
}

// An empty clock_ falls back to the wall clock, so clock can be called without a check later on.
GameStudyBoardWidget::GameStudyBoardWidget(QWidget *parent, int board1_size_, int board2_size_,
                                           MoveCompleted on_move_completed_, StudyClock clock_)
    : QWidget(parent), board1_size(board1_size_), board2_size(board2_size_),
      geometry1(BoardGeometry::for_size(board1_size_)), geometry2(BoardGeometry::for_size(board2_size_)),
      on_move_completed(std::move(on_move_completed_)), clock(clock_ ? std::move(clock_) : wall_clock()) {
    // Has to come first: the scenes, the overlay and the press bindings below use the canvases it
    // creates.
    _create_ui();
    scene1_ = std::make_unique<shared::SceneBoardCanvas>(*canvas1);
    scene2_ = std::make_unique<shared::SceneBoardCanvas>(*canvas2);
    // The pairs copy the handles and not the maps behind them, so these inserts land in the same
    // settings that the renderers are given below.
    for (auto [settings, geometry] : {std::pair{settings1_, geometry1}, std::pair{settings2_, geometry2}}) {
        settings->insert(QStringLiteral("board_type"), QStringLiteral("Full Board"));
        settings->insert(QStringLiteral("cell_size"), geometry.cell_size);
        settings->insert(QStringLiteral("show_coordinates"), true);
    }
    renderer1 = std::make_unique<shared::GoBoardRenderer>(scene1_.get(), &board1, settings1_, geometry1.cell_size,
                                                          geometry1.margin);
    renderer2 = std::make_unique<shared::GoBoardRenderer>(scene2_.get(), &board2, settings2_, geometry2.cell_size,
                                                          geometry2.margin);
    overlap_overlay = new OverlapOverlay(canvas1);
    // Both canvases feed the same handler, each with its own geometry, because the boards may
    // differ in size and the same pixel can mean another point on each. Other mouse buttons are
    // ignored.
    canvas1->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) _on_canvas_click(geometry1, hit.pos.x(), hit.pos.y());
    });
    canvas2->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) _on_canvas_click(geometry2, hit.pos.x(), hit.pos.y());
    });
    renderer1->draw_board();
    renderer2->draw_board();
}

// The delayed reveal set up in _handle_wrong_guess captures this, so it must be cancelled before
// the widget goes away.
GameStudyBoardWidget::~GameStudyBoardWidget() { toolkit::scheduler().cancel_all(this); }

void GameStudyBoardWidget::_create_ui() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto *boards = new QHBoxLayout();
    boards->setSpacing(5);
    // Builds one titled board and returns its column too, so that the navigation row can be added
    // beneath board 2.
    const auto board_column = [&](const QString &title, int size) {
        auto *column = new QVBoxLayout();
        auto *label = new QLabel(title, this);
        label->setFont(arial(12, true));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        auto *canvas = new toolkit::TagCanvas(this);
        canvas->set_background(QColor(QStringLiteral("#DCB35C")));
        canvas->setFixedSize(size, size);
        column->addWidget(canvas);
        boards->addLayout(column);
        return std::pair{column, canvas};
    };
    canvas1 = board_column(QStringLiteral("Static Diagram"), board1_size).second;
    auto [column2, c2] = board_column(QStringLiteral("Your Moves"), board2_size);
    canvas2 = c2;
    auto *nav = new QHBoxLayout();
    nav->setSpacing(2);
    // The order matters: the connections below pick the buttons by position, 0 for Start up to 5
    // for End. The numbers are minimum widths in characters.
    const QList<std::pair<QString, int>> nav_specs = {{QStringLiteral("⏮ Start"), 8}, {QStringLiteral("◀◀ -10"), 8},
                                                      {QStringLiteral("◀ -1"), 6},    {QStringLiteral("+1 ▶"), 6},
                                                      {QStringLiteral("+10 ▶▶"), 8},  {QStringLiteral("End ⏭"), 8}};
    for (const auto &[text, chars] : nav_specs) {
        auto *button = new QPushButton(text, this);
        button->setMinimumWidth(toolkit::width_in_chars(button->font(), chars));
        // Disabled until set_paused(true), since navigation works only during a pause.
        button->setEnabled(false);
        nav->addWidget(button);
        nav_buttons.append(button);
    }
    nav->addStretch(1);
    column2->addLayout(nav);
    column2->addStretch(1);
    layout->addLayout(boards);
    // Reads the count at the moment of the click, not when the button is connected, so the forward
    // buttons stop at the moves found by then. With 25 found and the view at 20, +10 gives min(25,
    // 30) = 25.
    const auto found = [this] { return current_move_index; };
    connect(nav_buttons[0], &QPushButton::clicked, this, [this] { _navigate(0); });
    connect(nav_buttons[1], &QPushButton::clicked, this,
            [this] { _navigate(std::max(0, navigation_move_index - 10)); });
    connect(nav_buttons[2], &QPushButton::clicked, this, [this] { _navigate(std::max(0, navigation_move_index - 1)); });
    connect(nav_buttons[3], &QPushButton::clicked, this,
            [this, found] { _navigate(std::min(found(), navigation_move_index + 1)); });
    connect(nav_buttons[4], &QPushButton::clicked, this,
            [this, found] { _navigate(std::min(found(), navigation_move_index + 10)); });
    connect(nav_buttons[5], &QPushButton::clicked, this, [this, found] { _navigate(found()); });

    auto *info = new QHBoxLayout();
    diagram_label = new QLabel(QStringLiteral("Diagram 1 of 1"), this);
    move_label = new QLabel(QStringLiteral("Move: 0 / 0"), this);
    for (auto *label : {diagram_label, move_label}) {
        label->setFont(arial(10));
        info->addWidget(label);
    }
    info->addStretch(1);
    layout->addLayout(info);

    auto *controls = new QHBoxLayout();
    attempt_label = new QLabel(QStringLiteral("Attempt: 0 / 3"), this);
    attempt_label->setFont(arial(12, true));
    feedback_label = new QLabel(QStringLiteral("Click on Board 1 to guess the next move"), this);
    feedback_label->setFont(arial(10));
    controls->addWidget(attempt_label);
    controls->addWidget(feedback_label, 1);
    hint_button = new QPushButton(QStringLiteral("Show Hint (Board 2)"), this);
    skip_button = new QPushButton(QStringLiteral("Skip Move"), this);
    give_up_button = new QPushButton(QStringLiteral("Give Up"), this);
    for (auto *button : {hint_button, skip_button, give_up_button}) controls->addWidget(button);
    connect(hint_button, &QPushButton::clicked, this, [this] { _show_board2_hint(); });
    connect(skip_button, &QPushButton::clicked, this, [this] { _show_correct_move(); });
    connect(give_up_button, &QPushButton::clicked, this, [this] { _show_correct_move(); });
    layout->addLayout(controls);
    layout->addStretch(1);
}

// Starts a session from the game text and drops the progress of the earlier one. Failures are
// logged, printed and thrown on, so the caller must be ready to catch them.
void GameStudyBoardWidget::load_game(const QString &sgf_content, const BoardWidgetGameOptions &options) {
    try {
        // Built in a local first: if parsing or the size check throws, the earlier game and its
        // progress are still in place.
        auto renderer = std::make_unique<StaticDiagramRenderer>(sgf_content);
        if (renderer->board_size != 19)
            throw core::ValueError(
                QStringLiteral("the study boards have 19 lines, the game has %1").arg(renderer->board_size));
        diagram_renderer = std::move(renderer);
        total_moves = diagram_renderer->total_moves;
        diagram_mode = options.diagram_mode;
        moves_per_diagram = options.moves_per_diagram;
        max_attempts = options.max_attempts;
        hint_size = options.hint_size;
        hide_move_numbers = options.hide_move_numbers;
        hint_board1_enabled = options.hint_board1_enabled;
        hint_board1_size = options.hint_board1_size;
        hint_board2_enabled = options.hint_board2_enabled;
        hint_board2_size = options.hint_board2_size;
        hint_board2_after = options.hint_board2_after;

        const auto all = diagrams();
        current_diagram.reset();
        diagram_index = 0;
        if (!all.empty()) current_diagram = all.front();
        current_move_index = 0;
        board_stones.clear();
        played_moves.clear();
        navigation_move_index = 0;
        // A reveal still waiting from the earlier game must not fire in this one, and a
        // pending_show_ left set would make _on_canvas_click ignore presses.
        if (pending_show_) toolkit::scheduler().cancel(*pending_show_);
        pending_show_.reset();
        move_guesser = MoveGuesser(max_attempts);
        hint_system = HintSystem(19);

        // Board 2 goes first because _draw_board1 ends in _draw_hints, which may also draw on
        // canvas 2; drawing board 2 afterwards would wipe that hint.
        _draw_board2();
        _draw_board1();
        _update_labels();
        // Read last, so that loading and drawing do not count towards the time for the first move.
        move_start_time = clock();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("Failed to load game: %1").arg(message));
        QTextStream(stdout) << "[ERROR] Failed to load game: " << message << "\n";
        throw;
    }
}

// Generated anew on each call from the current mode and length, so callers looping over the result
// keep it in a local. Without a game the list is empty.
std::vector<StaticDiagram> GameStudyBoardWidget::diagrams() const {
    if (!diagram_renderer) return {};
    return diagram_renderer->generate_diagrams(diagram_mode, moves_per_diagram);
}

// Moves are numbered from 1 while current_move_index counts those found, hence the + 1: with 0
// found, the next is move 1. Callers take an empty result as nothing left to find.
std::optional<Move> GameStudyBoardWidget::next_move() const {
    if (!diagram_renderer) return std::nullopt;
    return diagram_renderer->get_move_at(current_move_index + 1);
}

// Puts down the stones of the diagrams before the current one, without numbers. Diagrams are
// applied in order, so on a shared point the later stone stays.
void GameStudyBoardWidget::put_earlier_diagrams(shared::GoBoard &board) const {
    if (diagram_index <= 0) return;
    const auto all = diagrams();
    // Diagram points count from 0 and the board from 1, so point (3, 15) is written to (4, 16).
    for (int i = 0; i < diagram_index && i < int(all.size()); ++i)
        for (const auto &[point, stone] : all[i].stones)
            board.board.at(point.first + 1, point.second + 1).stone = plain_marker(stone.color);
}

// Draws only stones; the grid must already be on the canvas, and the caller fills the board first.
// Free points are skipped.
void GameStudyBoardWidget::draw_markers(shared::GoBoard &board, shared::GoBoardRenderer &renderer,
                                        const BoardGeometry &geometry) {
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x) {
            const QString &marker = board.board.at(x + 1, y + 1).stone;
            if (!shared::GoBoard::is_free_stone(marker))
                renderer.draw_stone(geometry.centre(x), geometry.centre(y), marker);
        }
}

// Redraws canvas 1 from scratch, in layers: grid, stones, overlap notes, hint. It also makes the
// hint region for the next move through _draw_hints, so calling it does more than repaint.
void GameStudyBoardWidget::_draw_board1() {
    if (!current_diagram) return;
    board1.clear_board();
    renderer1->draw_board(); // clears canvas 1: its hint and the overlap item go too
    const auto all = diagrams();
    for (int i = 0; i <= diagram_index && i < int(all.size()); ++i) {
        const bool current = i == diagram_index;
        for (const auto &[point, stone] : all[i].stones) {
            // Stones of earlier diagrams are plain. In the current one numbers stay, unless
            // hide_move_numbers is on and the move has been found: with 12 found, move 12 turns
            // plain and move 13 keeps its number.
            const bool plain = !current || (hide_move_numbers && stone.move_num <= current_move_index);
            board1.board.at(point.first + 1, point.second + 1).stone = plain ? plain_marker(stone.color)
                                                                             : numbered_marker(stone.color,
                                                                                               stone.move_num);
        }
    }
    draw_markers(board1, *renderer1, geometry1);
    overlap_overlay->recreate_canvas_window();
    overlap_overlay->update_overlaps(current_diagram->get_footnotes());
    _draw_hints();
}

// Found stones are written after the earlier diagrams, so they win on a shared point. The ring
// comes last, to lie on top of its stone.
void GameStudyBoardWidget::_draw_board2() {
    board2.clear_board();
    renderer2->draw_board();
    put_earlier_diagrams(board2);
    for (const auto &[point, colour] : board_stones)
        board2.board.at(point.first + 1, point.second + 1).stone = plain_marker(colour);
    draw_markers(board2, *renderer2, geometry2);
    if (!played_moves.empty()) ring_last_move(played_moves.back());
}

void GameStudyBoardWidget::ring_last_move(const Move &move) {
    // A sixth of a cell keeps the ring inside the stone: a cell of 30 gives a radius of 5, so a
    // ring 10 across.
    const double radius = geometry2.cell_size / 6;
    const double cx = geometry2.centre(move.x);
    const double cy = geometry2.centre(move.y);
    toolkit::ItemStyle style;
    style.outline = QColor(QStringLiteral("red"));
    style.width = 3;
    style.tags = {QStringLiteral("last_move_marker")};
    canvas2->create_oval(cx - radius, cy - radius, cx + radius, cy + radius, style);
}

// Makes one region for the next move and draws it on the boards that want it now. Its side is the
// larger of the enabled sizes, so 3 and 5 give 5, and a board that is switched off counts as 0.
// With a side of 0, no region is made.
void GameStudyBoardWidget::_draw_hints() {
    const auto move = next_move();
    if (!move) return;
    const int side = std::max(hint_board1_enabled ? hint_board1_size : 0, hint_board2_enabled ? hint_board2_size : 0);
    if (side <= 0) return;
    // Stored even when board 2 does not draw it yet, because _show_board2_hint takes the region
    // from here later.
    hint_system.hint_region = hint_system.create_hint(move->x, move->y, side);
    const HintRegion &region = *hint_system.hint_region;
    if (hint_board1_enabled && hint_board1_size > 0) {
        canvas1->delete_items(HINT);
        draw_hint_on_canvas(*canvas1, region, board1_size, 19, geometry1.margin, geometry1.cell_size);
    }
    // Board 2 gets its hint at once only when hint_board2_after is 0; otherwise it waits for wrong
    // guesses or the hint button.
    if (hint_board2_enabled && hint_board2_size > 0 && hint_board2_after == 0) {
        canvas2->delete_items(HINT);
        draw_hint_on_canvas(*canvas2, region, board2_size, 19, geometry2.margin, geometry2.cell_size);
    }
}

// Reached from the hint button and from wrong guesses. It computes no region itself but draws the
// one left by _draw_hints, and only logs when there is none.
void GameStudyBoardWidget::_show_board2_hint() {
    if (!loaded() || !hint_board2_enabled) {
        log().info(QStringLiteral("Board 2 hint: no game or board-2 hints off"));
        return;
    }
    if (hint_board2_size == 0) {
        set_feedback(QStringLiteral("Hints are disabled (hint size = 0)"), QStringLiteral("gray"));
        return;
    }
    if (!hint_system.hint_region) {
        log().info(QStringLiteral("Board 2 hint: no region for this move"));
        return;
    }
    // Removing the old items first keeps repeated requests from stacking hints on top of each
    // other.
    canvas2->delete_items(HINT);
    draw_hint_on_canvas(*canvas2, *hint_system.hint_region, board2_size, 19, geometry2.margin, geometry2.cell_size);
    set_feedback(QStringLiteral("Hint shown! Move is in %1×%1 gray region").arg(hint_board2_size),
                 QStringLiteral("orange"));
}

void GameStudyBoardWidget::_on_canvas_click(const BoardGeometry &geometry, double px, double py) {
    if (!loaded() || current_move_index >= total_moves) return;
    if (pending_show_) return; // the move whose attempts ran out is about to be shown
    // Empty when the press matches no board point; such a press is dropped before it reaches the
    // guesser, so it costs no attempt.
    const auto point = geometry.point_at(px, py);
    if (!point) return;
    const auto move = next_move();
    if (!move) return;
    const auto [correct, distance] = move_guesser.check_guess(point->first, point->second, move->x, move->y);
    if (correct) _handle_correct_guess(*move);
    else _handle_wrong_guess(distance);
}

// The one place where a move becomes found, by guess or by reveal. It keeps played_moves exactly
// current_move_index long, which _draw_navigation relies on when it indexes the list. board_stones
// holds just the latest colour per point, while played_moves keeps the order.
void GameStudyBoardWidget::_record_found_move(const Move &move) {
    board_stones[{move.x, move.y}] = move.color;
    ++current_move_index;
    played_moves.push_back(move);
}

void GameStudyBoardWidget::_handle_correct_guess(const Move &move) {
    // Taken before any redraw, so the reported time ends at the guess.
    const double now = clock();
    const double seconds = move_start_time ? now - *move_start_time : 0.0;
    _record_found_move(move);
    canvas1->delete_items(HINT);
    canvas2->delete_items(HINT);
    // Must come before _draw_board1, which may store the region for the next move; a reset after
    // it would throw that one away.
    hint_system.hint_region.reset();
    _draw_board2();
    _update_labels();
    if (hide_move_numbers) _draw_board1();
    // A copy taken before reset_attempts, since both the message and the owner's callback need the
    // attempts spent on this move.
    const GuessStatistics statistics = move_guesser.get_statistics();
    set_feedback(statistics.current_attempts == 1
                     ? QStringLiteral("✓ Correct! First try!")
                     : QStringLiteral("✓ Correct! (%1 attempts)").arg(statistics.current_attempts),
                 QStringLiteral("green"));
    move_guesser.reset_attempts();
    move_start_time = clock();
    _check_diagram_change();
    // Called after the index and the diagram have moved on, so an owner reading the widget here
    // sees the state for the next move.
    if (on_move_completed) on_move_completed(seconds, statistics);
    // Set last so that it replaces the message for the final correct guess.
    if (current_move_index >= total_moves) set_feedback(QStringLiteral("Game completed!"), QStringLiteral("blue"));
}

// The later messages replace the earlier ones in the single feedback label, so running out of
// attempts wins over the hint text, which wins over the distance.
void GameStudyBoardWidget::_handle_wrong_guess(int distance) {
    set_feedback(MoveGuesser::get_feedback_message(distance), QStringLiteral("red"));
    _update_labels();
    // The comparison is strict: with hint_board2_after at 2, the hint appears once the attempt
    // count reaches 3; with 0, once it reaches 1.
    if (hint_board2_enabled && move_guesser.current_attempts > hint_board2_after) _show_board2_hint();
    if (!move_guesser.has_attempts_left()) {
        set_feedback(QStringLiteral("Out of attempts! Showing correct move..."), QStringLiteral("red"));
        pending_move_number_ = current_move_index + 1;
        // While this is waiting, pending_show_ blocks further guesses. The Skip and Give Up
        // buttons still work and cancel it through _show_correct_move.
        pending_show_ = toolkit::scheduler().after(this, 1000, [this] {
            // Cleared first, so that _show_correct_move does not try to cancel the task that is
            // running.
            pending_show_.reset();
            // Only the move whose attempts ran out, and only while it is still the one to find.
            if (current_move_index + 1 == pending_move_number_) _show_correct_move();
        });
    }
}

// Reveals the next move and counts it as found, but does not call on_move_completed. Used by Skip,
// Give Up and the delayed reveal; it does nothing without a game or a next move.
void GameStudyBoardWidget::_show_correct_move() {
    const auto move = next_move();
    if (!loaded() || !move) return;
    // A button press during the delay ends the wait here, which also lets the boards take guesses
    // again.
    if (pending_show_) toolkit::scheduler().cancel(*pending_show_);
    pending_show_.reset();
    _record_found_move(*move);
    _draw_board2();
    _update_labels();
    canvas1->delete_items(HINT);
    hint_system.hint_region.reset();
    set_feedback(QStringLiteral("Correct move was at (%1, %2)").arg(move->x).arg(move->y), QStringLiteral("blue"));
    move_guesser.reset_attempts();
    move_start_time = clock();
    _check_diagram_change();
}

// Moves on once the last move of the current diagram is found. If that diagram ends at move 50,
// nothing happens at 49 found; at 50 the search looks for the diagram holding move 51, both ends
// included. After the final move no diagram matches and the current one stays.
void GameStudyBoardWidget::_check_diagram_change() {
    if (!current_diagram || current_move_index < current_diagram->end_move) return;
    const auto all = diagrams();
    const int next = current_move_index + 1;
    for (int i = 0; i < int(all.size()); ++i) {
        if (all[i].start_move <= next && next <= all[i].end_move) {
            current_diagram = all[i];
            diagram_index = i;
            // Board 2 before board 1 again, so that a hint drawn on canvas 2 by _draw_board1
            // survives.
            _draw_board2();
            _draw_board1();
            _update_labels();
            return;
        }
    }
}

void GameStudyBoardWidget::_update_labels() {
    move_label->setText(QStringLiteral("Move: %1 / %2").arg(current_move_index).arg(total_moves));
    attempt_label->setText(QStringLiteral("Attempt: %1 / %2").arg(move_guesser.current_attempts).arg(max_attempts));
    if (loaded())
        diagram_label->setText(
            QStringLiteral("Diagram %1 of %2").arg(diagram_index + 1).arg(static_cast<int>(diagrams().size())));
}

// The colour goes into a Qt style sheet as it stands, so it must be a value that style sheets
// accept, such as a colour name.
void GameStudyBoardWidget::set_feedback(const QString &text, const QString &colour) {
    feedback_label->setText(text);
    feedback_label->setStyleSheet(QStringLiteral("color: %1").arg(colour));
}

// Either way the navigation position returns to the last found move. Pausing redraws nothing until
// a button is used; resuming redraws board 2 with the found moves and puts the normal move text
// back in place of the navigation text.
void GameStudyBoardWidget::set_paused(bool paused) {
    is_paused = paused;
    for (auto *button : nav_buttons) button->setEnabled(paused);
    navigation_move_index = current_move_index;
    if (!paused) {
        _draw_board2();
        _update_labels();
    }
}

void GameStudyBoardWidget::_navigate(int index) {
    if (!is_paused) return;
    // The clamp is what makes the indexing in _draw_navigation valid, whatever step a button asks
    // for.
    navigation_move_index = std::clamp(index, 0, current_move_index);
    _draw_navigation();
}

// Rebuilds board 2 from the ordered played_moves, because board_stones has no order to stop at. It
// changes only the picture and the label, so board_stones still holds the full set for the redraw
// on resuming.
void GameStudyBoardWidget::_draw_navigation() {
    board2.clear_board();
    renderer2->draw_board();
    put_earlier_diagrams(board2);
    for (int i = 0; i < navigation_move_index && i < int(played_moves.size()); ++i)
        board2.board.at(played_moves[i].x + 1, played_moves[i].y + 1).stone = plain_marker(played_moves[i].color);
    draw_markers(board2, *renderer2, geometry2);
    // The position is a count, so the last shown move sits one below it: at 3, moves 0 to 2 of the
    // list are down and number 2 gets the ring. At 0 there is none to ring.
    if (navigation_move_index > 0) ring_last_move(played_moves[navigation_move_index - 1]);
    move_label->setText(
        QStringLiteral("Navigate: %1 / %2 (Paused)").arg(navigation_move_index).arg(current_move_index));
}

} // namespace eklo::study
