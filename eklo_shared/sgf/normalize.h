#pragma once
// Problem diagrams placed on the book's 19x19 board.
#include <QString>

namespace eklo::shared {

// The SGF of a board of at most 19x19 moved to the lower-left corner of a 19x19 board: every row
// goes down by 19 minus the height, columns stay, the root's SZ becomes 19 and the tree is written
// anew. A 19x19 SGF comes back unchanged apart from the reading fix ("(" directly followed by B or
// W reads as "(;"). ValueError "Cannot place {w}x{h} board on a 19x19 book board" for a larger
// board, "Invalid SGF" when no root is read.
QString normalize_sgf_to_lower_left_19(const QString &sgf);

// The text with ";" put between "(" and a directly following B or W outside values.
QString fix_implicit_move_nodes(const QString &sgf);

} // namespace eklo::shared
