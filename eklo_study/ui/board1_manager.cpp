/*
 * Turns the controller's state into a 19 by 19 grid of marker strings, draws that grid on the
 * canvas and turns presses into board points for on_click. Both render functions reread the
 * display options, wipe canvas and grid together, fill the grid, draw it, and last hand the
 * overlap lines to the overlay. The plain diagram and the sequential chunk differ in which stones
 * get numbers and which footnotes survive; resize_board picks between them by game mode. A hint is
 * drawn on top and lasts until it is cleared or the next wipe.
 */
#include "eklo_study/ui/board1_manager.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/hint_drawing.h"
#include "eklo_study/ui/overlap_overlay.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.board1"));
    return logger;
}

// Marks a point without a stone. Grid cells must hold this or a marker the renderer can draw,
// since draw_markers passes on everything else.
const QString EMPTY = QStringLiteral("Empty");

} // namespace

QString plain_marker(StoneColor color) {
    return color == StoneColor::BLACK ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
}

QString numbered_marker(StoneColor color, int display_number) {
    return QStringLiteral("Move:%1:%2").arg(color == StoneColor::BLACK ? "B" : "W").arg(display_number);
}

// Replays the moves in order on a scratch board and reads the result only at the end, so captured
// stones are absent from the map.
std::map<BoardPoint, QString> position_before_move(const StaticDiagramRenderer &moves, int n, int total_moves) {
    std::map<BoardPoint, QString> stones;
    // Clamps to the moves that exist: with 300 moves, n = 51 replays 50, n = 1 replays none and
    // gives an empty map, and n = 400 replays 300.
    const int last = std::max(0, std::min(n - 1, total_moves));
    shared::GoBoard board(19, 19);
    for (int number = 1; number <= last; ++number) {
        const auto move = moves.get_move_at(number);
        if (!move) continue;
        // Moves count points from 0 and the board from 1, so a move at (3, 15) goes to (4, 16).
        // The loop below shifts back when it builds the keys.
        board.set_stone(move->x + 1, move->y + 1, plain_marker(move->color));
    }
    for (int x = 0; x < 19; ++x)
        for (int y = 0; y < 19; ++y) {
            const QString stone = board.get_stone(x + 1, y + 1);
            // Accepts only the two plain stone names, so whatever the board returns for a free
            // point stays out of the map.
            if (stone == QLatin1String("Black Stone") || stone == QLatin1String("White Stone")) stones[{x, y}] = stone;
        }
    return stones;
}

Board1Manager::Board1Manager(toolkit::TagCanvas &canvas_, int board_size_, BoardClick on_click_,
                             StudyDatabase *study_db_)
    : canvas(canvas_), board_size(board_size_), on_click(std::move(on_click_)), study_db(study_db_), scene_(canvas_) {
    const auto geometry = BoardGeometry::for_size(board_size);
    margin = geometry.margin;
    cell_size = geometry.cell_size;
    grid_.fill(EMPTY);
    settings_->insert(QStringLiteral("board_type"), QStringLiteral("Full Board"));
    settings_->insert(QStringLiteral("cell_size"), cell_size);
    // Fills the settings map before the renderer is handed it. There is no renderer yet, so its
    // own flag is left alone here.
    read_display_options();
    // The map is passed as a shared pointer, so later inserts into settings_ go to the same map
    // the renderer was given.
    renderer = std::make_unique<shared::GoBoardRenderer>(&scene_, &board, settings_, cell_size, margin);
    // Repeated now that the renderer exists, to set its show_coordinates flag as well.
    read_display_options();
    overlap_overlay = new OverlapOverlay(&canvas);
    enable_clicks();
    clear_and_draw_empty();
}

// The bound handler captures this, so it must not outlive the manager. The unbind names only the
// event, not a handler: destroy an old manager before a new one binds to the same canvas.
Board1Manager::~Board1Manager() { canvas.unbind(toolkit::CanvasEvent::Press); }

void Board1Manager::read_display_options() {
    QString show = QStringLiteral("true");
    QString style = QStringLiteral("numeric_alpha");
    if (study_db) {
        show = study_db->get_setting(QStringLiteral("show_coordinates"), show);
        style = study_db->get_setting(QStringLiteral("coordinate_style"), style);
    }
    // Settings are stored as text, and only the exact word "true" turns coordinates on. Without a
    // study database the defaults above apply.
    const bool on = show == QLatin1String("true");
    settings_->insert(QStringLiteral("show_coordinates"), on);
    settings_->insert(QStringLiteral("coordinate_style"), style);
    if (renderer) renderer->show_coordinates = on;
}

void Board1Manager::enable_clicks() {
    canvas.bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) on_press(hit.pos.x(), hit.pos.y());
    });
}

void Board1Manager::disable_clicks() { canvas.unbind(toolkit::CanvasEvent::Press); }

void Board1Manager::on_press(double px, double py) {
    // Built from the current members at each press, so the mapping follows resize_board without
    // rebinding.
    const BoardGeometry geometry{board_size, margin, cell_size};
    const auto point = geometry.point_at(px, py);
    if (!point) {
        log().debug(QStringLiteral("Press off the board at (%1, %2)").arg(px).arg(py));
        return;
    }
    // An empty std::function throws when called, and the constructor's default is an empty one.
    if (on_click) on_click(point->first, point->second);
}

void Board1Manager::clear_and_draw_empty() {
    grid_.fill(EMPTY);
    renderer->draw_board(); // deletes every item: the hint and the overlap item go too
    // The hint was deleted with the other items, so only the record of it needs resetting.
    hint_canvas_id.reset();
}

void Board1Manager::draw_markers() {
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x) {
            const QString &marker = grid_[index(x, y)];
            // Stones are centred on the crossings: with margin 30 and cell_size 40, x = 3 lands at
            // 150.
            if (marker != EMPTY) renderer->draw_stone(margin + x * cell_size, margin + y * cell_size, marker);
        }
}

// Translates a footnote such as "52 at 30" from game move numbers to display numbers, or returns
// an empty string when the line is to be left out. Both moves must pass the filter: within the
// chunk if chunk_only is set, otherwise among the diagram's moves. The controller must be set;
// both render functions check that first.
QString Board1Manager::display_footnote(const QString &footnote, const StaticDiagram &diagram, bool drop_unreadable,
                                        bool chunk_only, int chunk_start, int chunk_end) const {
    static const QRegularExpression form(QStringLiteral("^(\\d+) at (\\d+)$"));
    const auto match = form.match(footnote);
    // Text of another form is either dropped or passed through unchanged, as the caller chooses.
    if (!match.hasMatch()) return drop_unreadable ? QString() : footnote;
    const int later = match.captured(1).toInt();
    const int earlier = match.captured(2).toInt();
    if (chunk_only) {
        // The start is excluded and the end included: a chunk from 20 to 30 accepts moves 21 to
        // 30.
        const auto in_chunk = [&](int n) { return chunk_start < n && n <= chunk_end; };
        if (!in_chunk(later) || !in_chunk(earlier) || later == earlier) return {};
    } else {
        const auto in_diagram = [&](int n) {
            return std::any_of(diagram.moves.begin(), diagram.moves.end(),
                               [n](const NumberedMove &m) { return m.move_num == n; });
        };
        if (!in_diagram(later) || !in_diagram(earlier)) return {};
    }
    return QStringLiteral("%1 at %2")
        .arg(controller->get_display_move_number(later, &diagram))
        .arg(controller->get_display_move_number(earlier, &diagram));
}

void Board1Manager::render_diagram() {
    if (!controller) {
        log().warning(QStringLiteral("No controller set, cannot render diagram"));
        return;
    }
    // With no controller or no diagram the function returns before wiping, so the previous drawing
    // stays.
    const auto diagram = controller->get_current_diagram();
    if (!diagram) {
        log().warning(QStringLiteral("No current diagram available"));
        return;
    }
    read_display_options();
    clear_and_draw_empty();
    if (controller->diagram_renderer) {
        // Stones standing before the diagram's first move form an unnumbered background. A point
        // that also has a stone of the diagram is left to the loop below.
        for (const auto &[point, stone] :
             position_before_move(*controller->diagram_renderer, diagram->start_move, controller->total_moves))
            if (!diagram->stones.count(point)) grid_[index(point.first, point.second)] = stone;
    }
    for (const auto &[point, stone] : diagram->stones) {
        // With hide_move_numbers set, stones up to the current move lose their numbers and later
        // ones keep them: at index 60, move 60 is plain and move 61 numbered.
        const bool played = stone.move_num <= controller->current_move_index;
        grid_[index(point.first, point.second)] = controller->hide_move_numbers && played
                                                      ? plain_marker(stone.color)
                                                      : numbered_marker(stone.color,
                                                                        controller->get_display_move_number(
                                                                            stone.move_num, &*diagram));
    }
    draw_markers();
    // The wipe deleted the overlay's canvas item, so it is made again before the lines are set.
    overlap_overlay->recreate_canvas_window();
    QStringList lines;
    for (const QString &footnote : diagram->get_footnotes()) {
        const QString line = display_footnote(footnote, *diagram, false, false, 0, 0);
        if (!line.isEmpty()) lines.append(line);
    }
    // Called with an empty list too, so the lines of an earlier diagram don't linger.
    overlap_overlay->update_overlaps(lines);
}

void Board1Manager::render_sequential_diagram() {
    if (!controller) {
        log().warning(QStringLiteral("No controller set, cannot render diagram"));
        return;
    }
    read_display_options();
    const auto chunk = controller->get_current_sequential_chunk();
    if (!chunk) {
        log().warning(QStringLiteral("Not in sequential memorization mode"));
        return;
    }
    clear_and_draw_empty();
    overlap_overlay->recreate_canvas_window();
    // chunk_start counts the moves before the chunk, so its moves are chunk_start + 1 to
    // chunk_end. Start 290 and size 20 in a 300-move game give 291 to 300.
    const int chunk_end = std::min(chunk->chunk_start + chunk->chunk_size, controller->total_moves);
    std::map<BoardPoint, QString> base;
    if (controller->diagram_renderer)
        base = position_before_move(*controller->diagram_renderer, chunk->chunk_start + 1, controller->total_moves);
    std::map<BoardPoint, QString> chunk_stones;
    // The numbered stones show only until the first one is placed. From then on the board holds
    // just the position before the chunk, and the overlap list is empty.
    if (chunk->placed_count == 0 && controller->diagram_renderer) {
        const StaticDiagram *numbering = controller->current_diagram ? &*controller->current_diagram : nullptr;
        for (int n = chunk->chunk_start + 1; n <= chunk_end; ++n) {
            const auto move = controller->diagram_renderer->get_move_at(n);
            // The first move on a point keeps the stone; a later move there appears in the overlap
            // lines instead.
            if (!move || chunk_stones.count({move->x, move->y})) continue;
            chunk_stones[{move->x, move->y}] = numbered_marker(move->color,
                                                               controller->get_display_move_number(n, numbering));
        }
    }
    for (const auto &[point, stone] : base)
        if (!chunk_stones.count(point)) grid_[index(point.first, point.second)] = stone;
    for (const auto &[point, marker] : chunk_stones) grid_[index(point.first, point.second)] = marker;
    draw_markers();
    QStringList lines;
    if (chunk->placed_count == 0 && controller->diagram_renderer) {
        // Covers the game from its start, so the footnotes include older overlaps;
        // display_footnote then keeps only those with both moves in the chunk.
        const StaticDiagram whole = controller->diagram_renderer->create_diagram(0, chunk_end);
        const StaticDiagram *numbering = controller->current_diagram ? &*controller->current_diagram : &whole;
        for (const QString &footnote : whole.get_footnotes()) {
            const QString line = display_footnote(footnote, *numbering, true, true, chunk->chunk_start, chunk_end);
            if (!line.isEmpty()) lines.append(line);
        }
        std::sort(lines.begin(), lines.end());
    }
    overlap_overlay->update_overlaps(lines);
}

void Board1Manager::resize_board(int new_size) {
    // The floor is applied before the comparison, so asking for 150 on a 200-pixel board changes
    // nothing.
    const int n = std::max(200, new_size);
    if (n == board_size) return;
    board_size = n;
    const auto geometry = BoardGeometry::for_size(n);
    margin = geometry.margin;
    cell_size = geometry.cell_size;
    canvas.setFixedSize(n, n);
    // The renderer keeps its own cell size and margin, which have to change together with the
    // manager's or stones and presses would disagree.
    renderer->cell_size = cell_size;
    renderer->margin = margin;
    settings_->insert(QStringLiteral("cell_size"), cell_size);
    read_display_options();
    // Without a controller the new geometry is kept but nothing is redrawn.
    if (!controller) return;
    if (controller->game_mode == QLatin1String("sequential_memorization")) render_sequential_diagram();
    else render_diagram();
}

void Board1Manager::show_hint() {
    if (!controller) return;
    const auto hint = controller->get_hint_board1();
    // When no hint is given, a hint already on the board stays.
    if (!hint) {
        log().info(QStringLiteral("Hints disabled for Board 1"));
        return;
    }
    // Removes the old square first, so that two hints never show at once.
    clear_hint();
    draw_hint_on_canvas(canvas, hint->region, board_size, 19, margin, cell_size);
    hint_canvas_id = QStringLiteral("hint");
}

void Board1Manager::clear_hint() {
    if (!hint_canvas_id) return;
    clear_hint_from_canvas(canvas);
    hint_canvas_id.reset();
}

} // namespace eklo::study
