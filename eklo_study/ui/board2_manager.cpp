/*
 * Draws the game as played so far by replaying the controller's moves on its own board, then adds
 * the last-move marker; hints and red circles for wrong clicks are drawn on top. With navigation
 * on, navigation_move_index is the number of moves shown, and the stepping functions reach it
 * through navigate_to_move, which clamps it and redraws. With navigation off, all played moves are
 * shown. Presses are mapped to points with the current geometry and passed to on_click.
 */
#include "eklo_study/ui/board2_manager.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/core/board_geometry.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/hint_drawing.h"

#include <QAbstractButton>

#include <algorithm>

namespace eklo::study {

namespace {
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.board2"));
    return logger;
}
} // namespace

Board2Manager::Board2Manager(toolkit::TagCanvas &canvas_, int board_size_, QList<QAbstractButton *> nav_buttons_,
                             BoardClick on_click_, StudyDatabase *study_db_)
    : canvas(canvas_), board_size(board_size_), nav_buttons(std::move(nav_buttons_)), on_click(std::move(on_click_)),
      study_db(study_db_), scene_(canvas_) {
    const auto geometry = BoardGeometry::for_size(board_size);
    margin = geometry.margin;
    cell_size = geometry.cell_size;
    settings_->insert(QStringLiteral("board_type"), QStringLiteral("Full Board"));
    settings_->insert(QStringLiteral("cell_size"), cell_size);
    renderer = std::make_unique<shared::GoBoardRenderer>(&scene_, &board, settings_, cell_size, margin);
    // Has to follow the renderer's creation, because it writes to the renderer without a null
    // check.
    read_display_options();
    // Rebinding replaces the handler of an earlier manager on the same canvas.
    canvas.bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button != Qt::LeftButton) return;
        // Uses the members as they are at the time of the press, so clicks stay right after
        // set_board_size.
        const auto point = BoardGeometry{board_size, margin, cell_size}.point_at(hit.pos.x(), hit.pos.y());
        if (!point) {
            log().debug(QStringLiteral("Press off the board"));
            return;
        }
        if (on_click) on_click(point->first, point->second);
    });
    renderer->draw_board();
}

// Updates the numbers only: the canvas is neither resized nor redrawn here, so the caller has to
// do both for the new size to show.
void Board2Manager::set_board_size(int size) {
    board_size = size;
    const auto geometry = BoardGeometry::for_size(size);
    margin = geometry.margin;
    cell_size = geometry.cell_size;
    renderer->margin = margin;
    renderer->cell_size = cell_size;
    settings_->insert(QStringLiteral("cell_size"), cell_size);
}

void Board2Manager::read_display_options() {
    QString show = QStringLiteral("true");
    QString style = QStringLiteral("numeric_alpha");
    QString marker = QStringLiteral("circle");
    if (study_db) {
        show = study_db->get_setting(QStringLiteral("show_coordinates"), show);
        style = study_db->get_setting(QStringLiteral("coordinate_style"), style);
        marker = study_db->get_setting(QStringLiteral("last_move_marker"), marker);
    }
    // Only the exact text "true" counts as on. The map and the renderer's flag are set from the
    // same value so that they agree.
    settings_->insert(QStringLiteral("show_coordinates"), show == QLatin1String("true"));
    settings_->insert(QStringLiteral("coordinate_style"), style);
    renderer->show_coordinates = show == QLatin1String("true");
    last_move_marker = marker;
}

void Board2Manager::render_board() {
    if (!controller) {
        log().warning(QStringLiteral("No controller set, cannot render board"));
        return;
    }
    read_display_options();
    // Each render starts from an empty board and replays in order, so stepping backwards needs no
    // undoing of captures.
    board.clear_board();
    const auto played = controller->get_played_moves();
    // The index may be out of step with the moves played since it was set; clamping keeps the loop
    // in range. Index 12 with 10 played moves shows 10.
    const int count = navigation_enabled ? std::clamp(navigation_move_index, 0, static_cast<int>(played.size()))
                                         : int(played.size());
    // Played moves count points from 0, the board from 1.
    for (int i = 0; i < count; ++i) board.set_stone(played[i].x + 1, played[i].y + 1, plain_marker(played[i].color));
    renderer->draw_board();
    // draw_board removed the hint item, so the record of it goes too.
    hint_canvas_id.reset();
    shown_moves_ = count;
    // Drawn after the board, which would otherwise wipe it. At count 0 there is no last move and
    // played[-1] must not be read.
    if (count > 0) draw_last_move_marker(played[count - 1].x, played[count - 1].y);
}

void Board2Manager::draw_last_move_marker(int x, int y) {
    // Deletes by tag, which removes both strokes of an earlier cross as well as a circle.
    canvas.delete_items(QStringLiteral("last_move_marker"));
    const double cx = margin + x * cell_size;
    const double cy = margin + y * cell_size;
    toolkit::ItemStyle style;
    style.width = 2;
    style.tags = {QStringLiteral("last_move_marker")};
    if (last_move_marker == QLatin1String("cross")) {
        // Integer division with a floor of 5 pixels: a cell of 45 gives 9, a cell of 20 gives 4
        // and so 5.
        const double half = std::max(5, cell_size / 5);
        // The cross contrasts with the stone under it: white on a black stone, black otherwise.
        style.outline = board.get_stone(x + 1, y + 1) == QLatin1String("Black Stone") ? QColor("white")
                                                                                      : QColor("black");
        canvas.create_line({{cx - half, cy - half}, {cx + half, cy + half}}, style);
        canvas.create_line({{cx + half, cy - half}, {cx - half, cy + half}}, style);
        return;
    }
    // Any setting other than "cross" ends up as this circle. A cell of 45 gives a radius of 11.
    const double radius = std::max(5, cell_size / 4);
    style.outline = QColor("red");
    canvas.create_oval(cx - radius, cy - radius, cx + radius, cy + radius, style);
}

void Board2Manager::show_hint() {
    if (!controller) return;
    const auto hint = controller->get_hint_board2();
    if (!hint) {
        // Unlike Board 1, an old hint is removed even when no new one is available.
        clear_hint();
        log().info(QStringLiteral("Hints not available for Board 2 yet"));
        return;
    }
    clear_hint();
    draw_hint_on_canvas(canvas, hint->region, board_size, 19, margin, cell_size);
    hint_canvas_id = QStringLiteral("hint");
}

void Board2Manager::show_hint_at(int x, int y, int size) {
    clear_hint();
    // A size of zero or less just clears the hint.
    if (size <= 0) return;
    draw_hint_on_canvas(canvas, HintRegion(x, y, size), board_size, 19, margin, cell_size);
    hint_canvas_id = QStringLiteral("hint");
}

void Board2Manager::clear_hint() {
    // The id serves as a flag; without a recorded hint the canvas is left untouched.
    if (!hint_canvas_id) return;
    clear_hint_from_canvas(canvas);
    hint_canvas_id.reset();
}

void Board2Manager::show_wrong_click_hint(int x, int y, bool keep_existing) {
    // With keep_existing set, circles pile up and mark several wrong clicks at once.
    if (!keep_existing) clear_wrong_click_hint();
    const double cx = margin + x * cell_size;
    const double cy = margin + y * cell_size;
    toolkit::ItemStyle style;
    style.outline = QColor("red");
    style.width = 2;
    // The radius is a fixed 8 pixels and does not scale with the cell size.
    const int id = canvas.create_oval(cx - 8, cy - 8, cx + 8, cy + 8, style);
    wrong_click_hint_id = id;
    // Circles have no tag, so each id is kept for clear_wrong_click_hint to delete them one by
    // one.
    wrong_click_hint_ids.append(id);
}

void Board2Manager::clear_wrong_click_hint() {
    for (const int id : wrong_click_hint_ids) canvas.delete_items(QString::number(id));
    wrong_click_hint_ids.clear();
    wrong_click_hint_id.reset();
}

void Board2Manager::set_buttons_enabled(bool on) {
    for (auto *button : nav_buttons)
        if (button) button->setEnabled(on);
}

void Board2Manager::enable_navigation() {
    navigation_enabled = true;
    set_buttons_enabled(true);
    // Starts at the last played move, so the position shown stays the same and no redraw is
    // needed. Without a controller the index keeps its old value.
    if (controller) navigation_move_index = static_cast<int>(controller->get_played_moves().size());
}

void Board2Manager::disable_navigation() {
    // Cleared before the redraw, since render_board reads it to decide whether to show all played
    // moves again.
    navigation_enabled = false;
    set_buttons_enabled(false);
    render_board();
}

void Board2Manager::navigate_to_move(int move_index) {
    if (!navigation_enabled) {
        log().warning(QStringLiteral("Navigation not enabled"));
        return;
    }
    if (!controller) {
        log().warning(QStringLiteral("No controller set"));
        return;
    }
    // Out-of-range targets stop at the ends: with 40 moves, -1 becomes 0 and 41 becomes 40.
    navigation_move_index = std::clamp(move_index, 0, static_cast<int>(controller->get_played_moves().size()));
    render_board();
}

void Board2Manager::nav_goto_end() {
    // The index is a count, so the end is the number of moves, not one less.
    if (controller) navigate_to_move(static_cast<int>(controller->get_played_moves().size()));
}

void Board2Manager::nav_forward_1() {
    // The circles belong to the position being left, so they go before the step. At the last move
    // the clamp keeps the index in place.
    clear_wrong_click_hint();
    navigate_to_move(navigation_move_index + 1);
}

} // namespace eklo::study
