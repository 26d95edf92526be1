#pragma once
// GTP vertices and engine points. Engine points are (x, y), 1-based, x from the left column and y
// from the TOP row of the engine's board; GTP counts rows from the bottom, so a row number is
// board_height - y + 1. Columns are the letters of GTP_COLUMNS, "I" left out.
#include "eklo_shared/go/types.h"

#include <QString>
#include <QStringView>

#include <utility>

namespace eklo::problems::katago {

inline constexpr char GTP_COLUMNS[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
inline constexpr int GTP_MAX_COLUMNS = 25;

// "D16" for (4, 4) on a board of height 19. ValueError for a column outside 1..25.
QString point_to_vertex(const go::Point &point, int board_height);
// The point of a vertex ("t19", "T19"): one column letter and the row digits. ValueError for
// anything else (no digits, a letter not in GTP_COLUMNS, more than one letter) and for a vertex off
// the board of board_width x board_height (an engine's "Z9" on 19 x 19 is no move). "PASS" and
// "RESIGN" are for the callers to screen out first.
go::Point vertex_to_point(QStringView vertex, int board_width, int board_height);

// The flipped vertex and the direct one (row number y itself), to diagnose orientation problems.
std::pair<QString, QString> coord_token_pair(const go::Point &point, int board_height);

// True for "PASS" and "RESIGN" in any case.
bool is_pass_or_resign(QStringView vertex);

} // namespace eklo::problems::katago
