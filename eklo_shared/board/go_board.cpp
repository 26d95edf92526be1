#include "eklo_shared/board/go_board.h"

#include <QtGlobal>

#include <utility>

namespace eklo::shared {

namespace {

// Cells mostly hold the shared constants, so equal data usually means the same pointer.
bool same_text(const QString &a, const QString &b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

} // namespace

BoardGrid::BoardGrid(int num_x, int num_y)
    : num_x_(qMax(0, num_x)), num_y_(qMax(0, num_y)),
      cells_(static_cast<size_t>(num_x_ + 2) * static_cast<size_t>(num_y_ + 2)) {}

BoardCell &BoardGrid::at(int x, int y) {
    Q_ASSERT(contains(x, y));
    return cells_[static_cast<size_t>(index(x, y))];
}

const BoardCell &BoardGrid::at(int x, int y) const {
    Q_ASSERT(contains(x, y));
    return cells_[static_cast<size_t>(index(x, y))];
}

bool BoardGrid::same_stones(const BoardGrid &other) const {
    if (num_x_ != other.num_x_ || num_y_ != other.num_y_) return false;
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (!same_text(cells_[i].stone, other.cells_[i].stone)) return false;
    }
    return true;
}

QList<QPoint> GoBoard::handicap_points(int num_x, int num_y) {
    if (num_x != num_y) return {};
    QList<int> lines;
    if (num_x == 19) lines = {4, 10, 16};
    else if (num_x == 13) lines = {4, 7, 10};
    else if (num_x == 9) lines = {3, 5, 7};
    QList<QPoint> points;
    for (int x : lines) {
        for (int y : lines) {
            // 13 and 9 line boards carry the corner points and the centre only.
            const bool side = (x == lines[1]) != (y == lines[1]);
            if (num_x != 19 && side) continue;
            points.append(QPoint(x, y));
        }
    }
    return points;
}

BoardGrid GoBoard::new_grid(int num_x, int num_y) {
    BoardGrid grid(num_x, num_y);
    for (const QPoint &p : handicap_points(num_x, num_y)) grid.at(p.x(), p.y()).type = CELL_HANDICAP_POINT;
    return grid;
}

GoBoard::GoBoard(int num_x_, int num_y_, QString board_type_)
    : num_x(qMax(0, num_x_)), num_y(qMax(0, num_y_)), board_type(std::move(board_type_)),
      board(new_grid(num_x, num_y)) {}

void GoBoard::set_board_state(BoardGrid grid) {
    board = std::move(grid);
    num_x = board.num_x();
    num_y = board.num_y();
}

const QString &GoBoard::other_color(const QString &stone_type) {
    return stone_type == BLACK_STONE ? WHITE_STONE : BLACK_STONE;
}

void GoBoard::collect_group(int start) {
    // Flood fill over equal stone values on playing points; fills group_.
    if (mark_.size() != board.cells_.size()) {
        mark_.assign(board.cells_.size(), 0);
        mark_generation_ = 0;
    }
    if (++mark_generation_ == 0) {
        std::fill(mark_.begin(), mark_.end(), 0);
        mark_generation_ = 1;
    }
    const QString &color = board.cells_[static_cast<size_t>(start)].stone;
    const int stride = board.num_y_ + 2;
    group_.clear();
    stack_.clear();
    stack_.push_back(start);
    mark_[static_cast<size_t>(start)] = mark_generation_;
    while (!stack_.empty()) {
        const int at = stack_.back();
        stack_.pop_back();
        group_.push_back(at);
        const int x = at / stride;
        const int y = at % stride;
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : neighbours) {
            if (!board.is_playing_point(n[0], n[1])) continue;
            const int next = board.index(n[0], n[1]);
            if (mark_[static_cast<size_t>(next)] == mark_generation_) continue;
            if (!same_text(board.cells_[static_cast<size_t>(next)].stone, color)) continue;
            mark_[static_cast<size_t>(next)] = mark_generation_;
            stack_.push_back(next);
        }
    }
}

bool GoBoard::has_liberty(int start) {
    collect_group(start);
    const int stride = board.num_y_ + 2;
    for (int at : group_) {
        const int x = at / stride;
        const int y = at % stride;
        const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : neighbours) {
            if (board.is_playing_point(n[0], n[1]) && is_free_stone(board.at(n[0], n[1]).stone)) return true;
        }
    }
    return false;
}

int GoBoard::capture_if_dead(int start, QList<QPoint> &captured) {
    if (has_liberty(start)) return 0;
    const int stride = board.num_y_ + 2;
    for (int at : group_) {
        board.cells_[static_cast<size_t>(at)].stone = QString();
        captured.append(QPoint(at / stride, at % stride));
    }
    return static_cast<int>(group_.size());
}

bool GoBoard::set_stone(int x, int y, const QString &stone_type) {
    if (!board.is_playing_point(x, y)) return false;
    BoardGrid before = board;
    const qsizetype black_count = captured_black.size();
    const qsizetype white_count = captured_white.size();

    board.at(x, y).stone = stone_type;
    const QString &other = other_color(stone_type);
    QList<QPoint> &other_captured = other == BLACK_STONE ? captured_black : captured_white;
    const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto &n : neighbours) {
        if (!board.is_playing_point(n[0], n[1])) continue;
        if (!same_text(board.at(n[0], n[1]).stone, other)) continue;
        capture_if_dead(board.index(n[0], n[1]), other_captured);
    }

    const bool suicide = !has_liberty(board.index(x, y));
    const bool ko = !suicide && previous_board && board.same_stones(*previous_board);
    if (suicide || ko) {
        board = std::move(before);
        captured_black.resize(black_count);
        captured_white.resize(white_count);
        return false;
    }
    previous_board = std::move(before);
    return true;
}

void GoBoard::remove_stone(int x, int y) {
    if (board.is_playing_point(x, y)) board.at(x, y).stone = QString();
}

QString GoBoard::get_stone(int x, int y) const {
    return board.is_playing_point(x, y) ? board.at(x, y).stone : QString();
}

QString GoBoard::get_markup(int x, int y) const {
    return board.is_playing_point(x, y) ? board.at(x, y).markup : QString();
}

void GoBoard::set_markup(int x, int y, const QString &mark) {
    if (board.is_playing_point(x, y)) board.at(x, y).markup = mark;
}

void GoBoard::remove_markup(int x, int y) {
    if (board.is_playing_point(x, y)) board.at(x, y).markup = QString();
}

void GoBoard::clear_tools() {
    for (int x = 1; x <= board.num_x(); ++x) {
        for (int y = 1; y <= board.num_y(); ++y) {
            BoardCell &cell = board.at(x, y);
            cell.stone = QString();
            cell.markup = QString();
        }
    }
}

void GoBoard::clear_board() {
    clear_tools();
    captured_black.clear();
    captured_white.clear();
    previous_board.reset();
}

void GoBoard::resize(int new_num_x, int new_num_y) {
    BoardGrid grid = new_grid(new_num_x, new_num_y);
    for (int x = 1; x <= qMin(grid.num_x(), board.num_x()); ++x) {
        for (int y = 1; y <= qMin(grid.num_y(), board.num_y()); ++y) {
            grid.at(x, y).stone = board.at(x, y).stone;
            grid.at(x, y).markup = board.at(x, y).markup;
        }
    }
    set_board_state(std::move(grid));
    // The old position cannot repeat on a board of another size.
    previous_board.reset();
}

} // namespace eklo::shared
