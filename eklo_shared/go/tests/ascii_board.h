/*
 * Turns rows of text into a Position and back, so tests can state boards as pictures and compare
 * them with plain equality. Stones are placed with set, not played in turn.
 */
#pragma once
// Positions drawn as rows of text: 'X' black, 'O' white, '.' free, top row first.
#include "eklo_shared/go/position.h"

#include <string>
#include <vector>

namespace eklo::go::testing {

inline Position position_from(const std::vector<std::string> &rows) {
    // The first row gives the width, so rows must not be empty. A stone in a longer later row lies
    // off the board; a shorter row leaves points free.
    Position pos(BoardSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            if (c == 'X' || c == 'O') {
                pos.set({static_cast<int>(x) + 1, static_cast<int>(y) + 1}, c == 'X' ? Color::Black : Color::White);
            }
        }
    }
    return pos;
}

inline std::vector<std::string> rows_of(const Position &pos) {
    std::vector<std::string> rows;
    for (int y = 1; y <= pos.size().height(); ++y) {
        std::string row;
        for (int x = 1; x <= pos.size().width(); ++x) {
            const Color c = pos.color_at({x, y});
            row += c == Color::Black ? 'X' : c == Color::White ? 'O' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace eklo::go::testing
