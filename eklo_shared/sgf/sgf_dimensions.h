#pragma once
// The board size of an SGF text, strictly: from the root's SZ ("n" or "w:h"), 19 when absent.
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>

#include <optional>
#include <utility>

namespace eklo::shared {

// An SZ value read as written: "n" or "w:h" with whole numbers (sides not range-checked), else nullopt.
std::optional<std::pair<int, int>> parse_sgf_size_value(const QString &value);
// The side of a square board's SZ value, "n" or "n:n" alike; nullopt for a rectangle or a value
// that is no size.
std::optional<int> square_sgf_size(const QString &value);

// (width, height). ValueError "A readable SGF is required to determine the full board size" for
// blank text, "SGF contains no game tree" when no root is read, "Invalid SGF board size" for more
// than two parts, a part that is not a whole number, or a side outside 2..52.
std::pair<int, int> sgf_dimensions(const QString &sgf);
// The same check on a root that is already read.
std::pair<int, int> sgf_root_dimensions(const SgfNodeView &root);

// The size a lenient reader uses: the root's SZ when it reads as one or two whole numbers, else 19
// (an SZ anywhere else in the text is no board size); each side at least 1 and, with `clamp`, at
// most 52. Never raises.
std::pair<int, int> lenient_sgf_size(const SgfNodeView &root, bool clamp = true);

// The SZ value of the root of the text's first game tree as the reading core reads it (an old long
// "SiZe", blanks before the value); null without one. An SZ of another node or tree is not it.
QString first_root_size_value(QStringView text);
// lenient_sgf_size of the text's first game tree: 19 x 19 when its root names no size.
std::pair<int, int> first_tree_board_size(QStringView text, bool clamp = true);

} // namespace eklo::shared
