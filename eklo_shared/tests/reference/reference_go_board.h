/*
 * Plays stones by the plainest reading of the rules, to be compared with GoBoard. A play puts the
 * stone down, takes opposing chains left without a liberty, and only then tests its own chain for
 * suicide and the whole position for ko. A refused play puts the grid and capture lists back as
 * they were.
 */
#pragma once
// A slow reference model of GoBoard's play for differential tests and benchmarks: the whole grid
// is copied before each play and every chain is flood-filled over the cell texts.
#include "eklo_shared/board/go_board.h"

#include <QList>
#include <QPoint>

#include <optional>
#include <vector>

namespace eklo::shared::reference {

class ReferenceGoBoard {
public:
    explicit ReferenceGoBoard(int num_x = 19, int num_y = 19) : board(GoBoard::new_grid(num_x, num_y)) {}

    BoardGrid board;
    QList<QPoint> captured_black;
    QList<QPoint> captured_white;
    // The position before the last accepted play, empty until there is one. Ko is judged against
    // this single position, so longer repetitions are allowed.
    std::optional<BoardGrid> previous_board;

    // Returns false with nothing changed for a point off the board, a suicide or a ko. An occupied
    // point is not refused: the new stone replaces the old one.
    bool set_stone(int x, int y, const QString &stone_type) {
        if (!board.is_playing_point(x, y)) return false;
        BoardGrid before = board;
        const qsizetype black_count = captured_black.size();
        const qsizetype white_count = captured_white.size();
        board.at(x, y).stone = stone_type;
        const QString &other = GoBoard::other_color(stone_type);
        // The lists are named for the colour of the stones taken, so a play by White fills
        // captured_black.
        QList<QPoint> &other_captured = other == BLACK_STONE ? captured_black : captured_white;
        for (const QPoint &n : neighbours(QPoint(x, y))) {
            // A chain touching the new stone on two sides is counted once: when the second
            // neighbour's turn comes, its stone is already gone and no longer matches.
            if (!board.is_playing_point(n.x(), n.y()) || board.at(n.x(), n.y()).stone != other) continue;
            const std::vector<QPoint> group = chain(n);
            if (has_liberty(group)) continue;
            for (const QPoint &p : group) {
                board.at(p.x(), p.y()).stone = QString();
                other_captured.append(p);
            }
        }
        // Must come after the captures: a stone filling its own last liberty is legal when it
        // takes a chain and so gains a new one.
        const bool suicide = !has_liberty(chain(QPoint(x, y)));
        const bool ko = !suicide && previous_board && board.same_stones(*previous_board);
        if (suicide || ko) {
            board = std::move(before);
            // Captures are only appended, so cutting the lists to their old lengths removes just
            // what this play added.
            captured_black.resize(black_count);
            captured_white.resize(white_count);
            return false;
        }
        previous_board = std::move(before);
        return true;
    }

private:
    // May give points off the board; callers test is_playing_point before reading a cell.
    static std::vector<QPoint> neighbours(const QPoint &p) {
        return {{p.x() - 1, p.y()}, {p.x() + 1, p.y()}, {p.x(), p.y() - 1}, {p.x(), p.y() + 1}};
    }
    // Depth first, neighbours left, right, above, below: the order captured lists keep.
    std::vector<QPoint> chain(const QPoint &start) const {
        const QString color = board.at(start.x(), start.y()).stone;
        std::vector<QPoint> out;
        std::vector<QPoint> stack{start};
        std::vector<QPoint> seen{start};
        while (!stack.empty()) {
            const QPoint at = stack.back();
            stack.pop_back();
            out.push_back(at);
            for (const QPoint &n : neighbours(at)) {
                if (!board.is_playing_point(n.x(), n.y()) || board.at(n.x(), n.y()).stone != color) continue;
                if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
                // Marked when pushed, not when visited, so a point reached from two stones enters
                // the stack and the result once.
                seen.push_back(n);
                stack.push_back(n);
            }
        }
        return out;
    }
    bool has_liberty(const std::vector<QPoint> &group) const {
        for (const QPoint &p : group) {
            for (const QPoint &n : neighbours(p)) {
                if (board.is_playing_point(n.x(), n.y()) && GoBoard::is_free_stone(board.at(n.x(), n.y()).stone)) {
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace eklo::shared::reference
