// JosekiMode: the tree walk, the move labels, the viewed memory and the navigation.
#include "eklo_study/modes/joseki_mode.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/modes/joseki_symmetry.h"

#include <QApplication>
#include <QLabel>
#include <QTextEdit>

#include <cmath>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}

QString color_of(const JosekiEntry &entry) { return std::get<0>(entry); }
int x_of(const JosekiEntry &entry) { return std::get<1>(entry); }
int y_of(const JosekiEntry &entry) { return std::get<2>(entry); }
// Covers both ways a tenuki is written: (0, 0) in the tree and (-1, -1) in the move list.
bool is_tenuki_entry(const JosekiEntry &entry) { return x_of(entry) < 1 || y_of(entry) < 1; }
bool on_board(const QPoint &p) { return p.x() >= 1 && p.x() <= 19 && p.y() >= 1 && p.y() <= 19; }

// The walker's points of a move list: a tenuki entry (-1, -1) is the tree's (0, 0).
QList<std::pair<int, int>> tree_points(const MoveList &moves) {
    QList<std::pair<int, int>> points;
    for (const auto &m : moves) points.append(is_tenuki_entry(m) ? std::pair{0, 0} : std::pair{x_of(m), y_of(m)});
    return points;
}

QString points_text(const QList<std::pair<int, int>> &points) {
    QStringList parts;
    for (const auto &[x, y] : points) parts.append(QStringLiteral("(%1, %2)").arg(x).arg(y));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// Without a renderer 27 serves as the cell size, so sizes derived from it never become zero.
double JosekiMode::cell() const { return board_renderer ? board_renderer->cell_size : 27.0; }

QPoint JosekiMode::_apply_symmetry(int x, int y, int index) { return apply_symmetry(x, y, index); }
QList<QPoint> JosekiMode::_get_symmetric_positions(int x, int y) { return symmetric_positions(x, y); }
// Turns a tree point to the place where the board shows it. Moves are stored in tree coordinates
// throughout, and only drawing and stones go through this.
QPoint JosekiMode::displayed(int x, int y) const { return apply_symmetry(x, y, current_symmetry); }

// Tries the clicked point under the eight symmetries and returns the first tree move hit, with the
// index that led there. If the image under index 3 is the tree's (4, 4), the result is that move
// and 3. Lower indices win when several would match.
std::optional<std::pair<JosekiEntry, int>> JosekiMode::_find_move_with_symmetry(int x, int y) const {
    for (int index = 0; index < 8; ++index) {
        const QPoint image = apply_symmetry(x, y, index);
        for (const auto &move : available_next_moves) {
            if (x_of(move) == image.x() && y_of(move) == image.y()) return std::pair{move, index};
        }
    }
    return std::nullopt;
}

// Entry point for clicks on the board. Teacher input comes first, then replay, and what is left is
// shared by the guess mode and plain viewing, which differ in how they treat a miss and in whether
// the other side answers.
void JosekiMode::_on_board_click(double canvas_x, double canvas_y) {
    if (teacher_input_mode) {
        _handle_teacher_input_click(canvas_x, canvas_y);
        return;
    }
    if (replaying()) {
        _handle_replay_click(canvas_x, canvas_y);
        return;
    }
    if (!board_renderer || available_next_moves.isEmpty()) return;
    const auto point = board_renderer->get_board_coordinates(canvas_x, canvas_y);
    if (!point || !on_board(*point)) return;
    const auto match = _find_move_with_symmetry(point->x(), point->y());
    const bool guess_mode = guessing();
    if (!match) {
        if (guess_mode) _show_incorrect_guess_hint(point->x(), point->y());
        else logger().info(QStringLiteral("No move available at %1").arg(sgf_letters(point->x(), point->y())));
        return;
    }
    // The index found turns the click into the tree's point, so its inverse turns the tree's point
    // back into the click. With it set before the move is played, the stone lands where the user
    // clicked.
    current_symmetry = inverse_symmetry(match->second);
    if (guess_mode) {
        _validate_guess_move(match->first);
        return;
    }
    const auto &[color, x, y] = match->first;
    _play_move(color, x, y);
}

// Moves the tree walker along with the move list and notes whether it really moved. walker_moved_
// gets one value for each entry of current_moves, which lets _prev_move and _undo_move step the
// walker back only for moves it has followed.
void JosekiMode::play_walker_step(int x, int y) {
    bool moved = false;
    if (db) {
        moved = db->make_move(x, y);
        if (!moved)
            logger().warning(
                QStringLiteral("⚠️ Move (%1,%2) not found in database, position may be out of sync").arg(x).arg(y));
    }
    walker_moved_.append(moved);
}

// Plays a move given in tree coordinates; the stone goes to the displayed point and the list keeps
// the tree point. The order matters: the list and the walker change first, then the history, the
// comment and the next layer are derived from them, and the drawing and the admin panel come last
// because they read the results.
void JosekiMode::_play_move(const QString &color, int x, int y) {
    // Raised before anything else so that a delayed reply chosen for the former position is
    // dropped.
    ++position_serial;
    if (x == 0 && y == 0) {
        // The tree's tenuki: no stone, the entry as the move list records a tenuki.
        current_moves.append({color, -1, -1});
        play_walker_step(0, 0);
        tenuki_count = 1;
    } else {
        const QPoint shown = displayed(x, y);
        board.set_stone(shown.x(), shown.y(), color == QLatin1String("B") ? shared::BLACK_STONE : shared::WHITE_STONE);
        current_moves.append({color, x, y});
        tenuki_count = 0;
        play_walker_step(x, y);
    }
    ++total_moves;
    record_viewed();
    refresh_comment();
    _load_next_layer();
    // The next layer must already be loaded here. The message is set before _update_statistics,
    // which leaves the label alone while the message is showing.
    if (available_next_moves.isEmpty()) show_end_of_variant();
    _refresh_board();
    _update_statistics();
    sync_admin_panel_if_admin();
}

// Remembers the line just reached in two ways: the last move as the choice made after its prefix,
// and the whole line in the session history. After moves a, b and c, the prefix a, b leads to c. A
// different choice later replaces the former one for that prefix. A line of one move is not
// recorded.
void JosekiMode::record_viewed() {
    if (current_moves.size() < 2) return;
    viewed_variations[current_moves.mid(0, current_moves.size() - 1)] = current_moves.back();
    session_history.insert(current_moves);
}

// A move counts as viewed if the line it would make is in the history, or if it is the last choice
// recorded for this position. First moves from the empty board do not count, since lines are
// recorded from two moves on.
bool JosekiMode::_is_move_viewed(const JosekiEntry &entry) const {
    MoveList next = current_moves;
    next.append(entry);
    if (session_history.count(next)) return true;
    const auto found = viewed_variations.find(current_moves);
    return found != viewed_variations.end() && found->second == entry;
}

// Gives the last choice made from this position, but only if the tree offers it. A variation
// played in teacher mode without being stored is recorded as well, and the check keeps it from
// being played as a tree move.
std::optional<JosekiEntry> JosekiMode::_get_preferred_next_move() const {
    const auto found = viewed_variations.find(current_moves);
    if (found == viewed_variations.end() || !available_next_moves.contains(found->second)) return std::nullopt;
    return found->second;
}

// Finds the moves the tree offers after current_moves. The position is searched from the whole
// move list and not taken from the walker, so it does not depend on whether the walker has kept
// up. The list must be up to date before the call.
void JosekiMode::_load_next_layer() {
    if (!db) {
        logger().warning(QStringLiteral("Joseki database not initialized"));
        available_next_moves.clear();
        return;
    }
    try {
        if (current_moves.isEmpty()) {
            // An empty position stands for the root of the tree.
            available_next_moves = db->get_next_moves(std::nullopt);
            return;
        }
        const auto points = tree_points(current_moves);
        const auto position = db->search_position(points);
        if (!position) {
            logger().info(QStringLiteral("Position not found in database: %1").arg(points_text(points)));
            // An unknown position offers nothing. _play_move takes the empty list as the end of
            // the variant.
            available_next_moves.clear();
            return;
        }
        available_next_moves = db->get_next_moves(position);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to load next layer: %1").arg(QString::fromUtf8(e.what())));
        // After a failure the moves of the former position must not stay on offer, as they would
        // be labelled and playable in the wrong place.
        available_next_moves.clear();
    }
}

// Redraws everything from the current state, so callers change the state and load the next layer
// first. The flag turns away a call that arrives while a refresh is still running.
void JosekiMode::_refresh_board() {
    if (refreshing_) {
        logger().debug(QStringLiteral("Board refresh already running"));
        return;
    }
    if (!board_renderer) return;
    refreshing_ = true;
    const bool coordinates = flag(QStringLiteral("show_coordinates"));
    settings->insert(QStringLiteral("show_coordinates"), coordinates);
    board_renderer->show_coordinates = coordinates;
    // The board is drawn first because labels, marker and hint lie on top of it.
    board_renderer->draw_board();
    if (!available_next_moves.isEmpty()) draw_labels();
    draw_last_move_marker();
    if (replaying() && flag(QStringLiteral("replay_hint_region"))) _show_replay_hint();
    update_mode_line();
    board_canvas->viewport()->update();
    refreshing_ = false;
}

// Marks the moves on offer with letters or dots. Old labels are removed before the mode is
// checked, so they also disappear when replay has started or the guess hints are off.
void JosekiMode::draw_labels() {
    board_canvas->delete_items(QStringLiteral("move_label"));
    if (replaying()) return;
    const bool guess_mode = guessing();
    if (guess_mode && !flag(QStringLiteral("guess_hint_region"))) return;
    // Guessing always uses dots in one grey, without letters and without telling viewed moves
    // apart.
    const bool dots = guess_mode || text(QStringLiteral("label_style")) == QLatin1String("dots");
    const double c = cell();
    // There are 26 letters, so moves after the twenty-sixth get no label, in the dot style too.
    for (int i = 0; i < available_next_moves.size() && i < 26; ++i) {
        const JosekiEntry &move = available_next_moves[i];
        const QPoint shown = displayed(x_of(move), y_of(move));
        if (!on_board(shown)) continue; // a tenuki uses up its letter
        const auto centre = board_renderer->get_canvas_coordinates(shown.x(), shown.y());
        if (!centre) continue;
        const QColor colour = guess_mode              ? QColor(QStringLiteral("#808080"))
                              : _is_move_viewed(move) ? QColor(QStringLiteral("#00AA00"))
                                                      : QColor(QStringLiteral("#0066FF"));
        if (dots) {
            // Cut to whole pixels: a cell of 27 gives 4.05 and so a radius of 4.
            const double r = static_cast<int>(c * 0.15);
            toolkit::ItemStyle style;
            style.fill = colour;
            style.outline = QColor(Qt::transparent);
            style.width = 0;
            style.tags = {QStringLiteral("move_label")};
            board_canvas->create_oval(centre->x() - r, centre->y() - r, centre->x() + r, centre->y() + r, style);
            continue;
        }
        const QString letter(QChar(static_cast<char16_t>('A' + i)));
        QFont font = shared::qt_font({QStringLiteral("Arial"), static_cast<double>(static_cast<int>(c * 0.4)), true});
        toolkit::ItemStyle halo;
        halo.font = font;
        halo.fill = QColor(Qt::white);
        halo.tags = {QStringLiteral("move_label")};
        // Eight white copies shifted by one pixel form an outline that keeps the letter readable
        // over lines. The coloured letter has to be drawn after them, or they would cover it.
        for (const QPoint offset : {QPoint(-1, -1), QPoint(-1, 1), QPoint(1, -1), QPoint(1, 1), QPoint(-1, 0),
                                    QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            board_canvas->create_text(*centre + offset, letter, halo);
        toolkit::ItemStyle label = halo;
        label.fill = colour;
        board_canvas->create_text(*centre, letter, label);
    }
}

// Marks the last stone with a red square of ten pixels, whatever the cell size. A tenuki has no
// point on the board and gets no mark.
void JosekiMode::draw_last_move_marker() {
    if (!flag(QStringLiteral("show_last_move")) || current_moves.isEmpty()) return;
    const JosekiEntry &last = current_moves.back();
    if (is_tenuki_entry(last)) return;
    const QPoint shown = displayed(x_of(last), y_of(last));
    const auto centre = board_renderer->get_canvas_coordinates(shown.x(), shown.y());
    if (!centre) return;
    toolkit::ItemStyle style;
    style.outline = QColor(Qt::red);
    style.width = 2;
    style.tags = {QStringLiteral("last_move")};
    board_canvas->create_rectangle(centre->x() - 5, centre->y() - 5, centre->x() + 5, centre->y() + 5, style);
}

// Looks up the comment in the pattern's own SGF tree, which is separate from the database tree. It
// follows current_moves from the root, and an entry has to match a child's move exactly, colour
// included. With no moves played it shows the root's comment.
void JosekiMode::refresh_comment() {
    if (!current_pattern_tree || !comment_text) return;
    const JosekiNode *node = current_pattern_tree;
    for (const auto &entry : current_moves) {
        const JosekiNode *next = nullptr;
        for (const auto &child : node->children) {
            if (child->move && *child->move == entry) {
                next = child.get();
                break;
            }
        }
        // Once the line leaves the pattern no comment fits, so the text is cleared and the last
        // one found is not kept.
        if (!next) {
            node = nullptr;
            break;
        }
        node = next;
    }
    comment_text->setPlainText(node && !node->comment.isEmpty() ? node->comment : QString());
}

// The first number counts recorded lines, beginnings included. In a new session a line of four
// moves gives 3 variations and 4 moves. Taking moves back lowers neither number.
QString JosekiMode::statistics_text() const {
    return QStringLiteral("Variations: %1\nMoves: %2").arg(session_history.size()).arg(total_moves);
}

// Shows the message in place of the statistics for five seconds. The pending timer also serves as
// the sign for _update_statistics not to overwrite it.
void JosekiMode::show_end_of_variant() {
    if (!stats_label) return;
    stats_label->setText(QStringLiteral("🏁 End of variant"));
    stats_label->setStyleSheet(QStringLiteral("color: blue;"));
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    stats_label->setFont(font);
    // A message still showing has its timer cancelled, so the new one stays for its full time and
    // is not cut short by the old timer.
    if (end_of_variant_timer_) toolkit::scheduler().cancel(*end_of_variant_timer_);
    end_of_variant_timer_ = toolkit::scheduler().after(stats_label, 5000, [this] {
        // Cleared first, so that the label counts as free again and later calls of
        // _update_statistics take effect.
        end_of_variant_timer_.reset();
        stats_label->setStyleSheet(QStringLiteral("color: black;"));
        stats_label->setFont(QFont(QStringLiteral("Arial"), 10));
        stats_label->setText(statistics_text());
    });
}

void JosekiMode::_update_statistics() {
    if (!stats_label || end_of_variant_timer_) return;
    stats_label->setText(statistics_text());
}

void JosekiMode::_start_timer() {
    start_time = QDateTime::currentDateTime();
    if (!timer_label) return;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, tick] {
        // The time is computed from the start and not counted up per tick, so late ticks do not
        // add up to an error. 125 seconds show as 02:05, and from 100 minutes on the first part
        // simply grows to three digits.
        const qint64 seconds = start_time.secsTo(QDateTime::currentDateTime());
        timer_label->setText(QStringLiteral("Time: %1:%2")
                                 .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0')));
        toolkit::scheduler().after(timer_label, 1000, *tick);
    };
    toolkit::scheduler().after(timer_label, 1000, *tick);
}

// Returns the board, the move list and the walker to the root together; resetting only some of
// them would let the list and the walker drift apart. Lines viewed in the session are kept.
// Raising the serial drops replies still waiting on a timer.
void JosekiMode::_go_to_start() {
    ++position_serial;
    board.clear_board();
    current_moves.clear();
    walker_moved_.clear();
    tenuki_count = 0;
    available_next_moves.clear();
    current_symmetry = 0;
    if (db) db->reset_position();
    // Needs the emptied move list, which makes it load the first moves of the tree.
    _load_next_layer();
    _refresh_board();
    refresh_comment();
    sync_admin_panel_if_admin();
}

// Takes back the last entry and builds the board anew in the tree's own orientation. _undo_move,
// in contrast, keeps the orientation and takes off a single stone.
void JosekiMode::_prev_move() {
    if (current_moves.isEmpty()) {
        logger().info(QStringLiteral("No moves to undo"));
        return;
    }
    ++position_serial;
    current_moves.removeLast();
    // Taken together with the entry so that both lists keep the same length. With no note at hand
    // the walker is assumed to have moved.
    const bool moved = walker_moved_.isEmpty() ? true : walker_moved_.takeLast();
    // A tenuki that moved nothing in the tree is taken back without stepping the walker.
    if (db && moved) db->undo_move();
    board.clear_board();
    current_symmetry = 0;
    // With symmetry 0 tree points and displayed points are the same, so the stones can be set from
    // the list without turning them. All are set again because a former symmetry may have shown
    // them elsewhere.
    for (const auto &entry : current_moves) {
        if (is_tenuki_entry(entry)) continue;
        board.set_stone(x_of(entry), y_of(entry),
                        color_of(entry) == QLatin1String("B") ? shared::BLACK_STONE : shared::WHITE_STONE);
    }
    _load_next_layer();
    _refresh_board();
    refresh_comment();
    sync_admin_panel_if_admin();
    logger().info(QStringLiteral("Undo: %1 moves remaining").arg(current_moves.size()));
}

// Follows the line viewed last from this position, and otherwise takes the first move on offer,
// the one labelled A.
void JosekiMode::_next_move() {
    if (available_next_moves.isEmpty()) {
        logger().info(QStringLiteral("No next moves available"));
        return;
    }
    if (const auto preferred = _get_preferred_next_move()) {
        const auto &[color, x, y] = *preferred;
        logger().info(QStringLiteral("Playing previously viewed move: %1 at (%2, %3)").arg(color).arg(x).arg(y));
        _play_move(color, x, y);
        return;
    }
    // Copied by value, because _play_move loads a new list and a reference into the old one would
    // no longer be valid.
    const auto [color, x, y] = available_next_moves.front();
    logger().info(QStringLiteral("Playing first available move (A): %1 at (%2, %3)").arg(color).arg(x).arg(y));
    _play_move(color, x, y);
}

void JosekiMode::_tenuki() {
    // The count is 1 right after a tenuki, so a second one in a row is refused.
    if (tenuki_count == 1) {
        logger().info(QStringLiteral("Two consecutive tenuki not allowed in joseki"));
        return;
    }
    const QString color = current_moves.size() % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
    // Where the tree holds a tenuki here, the walk follows it, so the moves after the tenuki are
    // found in the tree; elsewhere the tenuki is only recorded.
    for (const auto &move : available_next_moves) {
        if (x_of(move) == 0 && y_of(move) == 0) {
            _play_move(color_of(move), 0, 0);
            return;
        }
    }
    ++position_serial;
    tenuki_count = 1;
    current_moves.append({color, -1, -1});
    // The walker stays where it is, and the false entry makes a later undo leave it there too.
    walker_moved_.append(false);
    refresh_comment();
}

void JosekiMode::_load_pattern(const QVariantMap &record) {
    current_pattern = record;
    _go_to_start();
    current_pattern_tree = nullptr;
    const QString sgf = record.value(QStringLiteral("sgf_content")).toString();
    if (!sgf.isEmpty()) {
        try {
            // Parsing throws on bad input; the pattern then has no tree and the board remains
            // usable through the database.
            current_pattern_tree = sgf_parser.parse(sgf);
            logger().info(QStringLiteral("Parsed pattern tree with %1 root variations")
                              .arg(current_pattern_tree->children.size()));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Failed to parse SGF: %1").arg(QString::fromUtf8(e.what())));
            current_pattern_tree = nullptr;
        }
    }
    _load_next_layer();
    _refresh_board();
    refresh_comment();
}

void JosekiMode::_select_corner(const QString &corner_type) {
    logger().info(QStringLiteral("Selected corner type: %1").arg(corner_type));
    _go_to_start();
}

// Circles the moves on offer for two seconds, red for black and blue for white. Entries without a
// point on the canvas are passed over.
void JosekiMode::_show_next_moves() {
    if (available_next_moves.isEmpty()) {
        logger().info(QStringLiteral("No next moves available"));
        return;
    }
    for (const auto &move : available_next_moves) {
        const auto centre = board_renderer->get_canvas_coordinates(x_of(move), y_of(move));
        if (!centre) continue;
        toolkit::ItemStyle style;
        style.outline = color_of(move) == QLatin1String("B") ? QColor(Qt::red) : QColor(Qt::blue);
        style.width = 2;
        style.tags = {QStringLiteral("move_marker")};
        board_canvas->create_oval(centre->x() - 8, centre->y() - 8, centre->x() + 8, centre->y() + 8, style);
    }
    toolkit::scheduler().after(this, 2000, [this] { board_canvas->delete_items(QStringLiteral("move_marker")); });
}

void JosekiMode::_play_next_labeled_move() {
    if (available_next_moves.isEmpty()) return;
    // A copy again, since the list is replaced during the call. Unlike _next_move, this takes the
    // first move even if another one was viewed before.
    const auto [color, x, y] = available_next_moves.front();
    _play_move(color, x, y);
}

// Takes back one entry without changing the orientation. The stone is therefore looked for at its
// displayed point, where _play_move put it under the same symmetry.
void JosekiMode::_undo_move() {
    if (current_moves.isEmpty()) return;
    ++position_serial;
    const JosekiEntry last = current_moves.takeLast();
    const bool moved = walker_moved_.isEmpty() ? true : walker_moved_.takeLast();
    if (!is_tenuki_entry(last)) {
        const QPoint shown = displayed(x_of(last), y_of(last));
        board.remove_stone(shown.x(), shown.y());
    }
    if (db && moved) db->undo_move();
    // Worked out from the entry that is now last, so taking back a stone played after a tenuki
    // again forbids a second tenuki at once.
    tenuki_count = !current_moves.isEmpty() && is_tenuki_entry(current_moves.back()) ? 1 : 0;
    _load_next_layer();
    _refresh_board();
    refresh_comment();
}

} // namespace eklo::study
