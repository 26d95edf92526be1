#pragma once
// Variations of a problem tree as paths: the 0-based child index taken at every depth from the root
// to a leaf. Variation N is the Nth path of enumerate_variation_paths (1-based).
#include "eklo_shared/sgf/sgf_node.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

namespace eklo::shared {

using VariationPath = QList<int>;

// Root-to-leaf paths, depth first with children in file order, at most `limit` (below 1 counts
// as 1); a root without children gives one empty path. "(" directly followed by B or W reads as
// "(;". ValueError "Invalid SGF" when no root is read.
QList<VariationPath> enumerate_variation_paths(const QString &sgf, int limit = 100);
QList<VariationPath> enumerate_variation_paths(const SgfNodeView &root, int limit = 100);

// The 1-based number of the first of at most 100 paths on which some node (the root included) has
// a C or N value marking a correct answer ("correct", "right" or "rightchoice" as a word ending,
// "правильный ответ", "правильна відповідь"); 1 when none is marked. ValueError "Invalid SGF".
int preferred_solution_variation(const QString &sgf);
// True when the text carries one of those markers.
bool is_solution_marker_text(const QString &text);

struct VariationPoints {
    int width = 19;
    int height = 19;
    QSet<QPoint> points; // 0-based (column, row), row 0 at the top
};

// The points a variation uses: AB, AW, AE, TR, SQ, CR, MA, SL, TB, TW, DD (ranges expanded), B and
// W on the board, both ends of AR and LN, of the root and of every node along the path (an index
// beyond a node's children takes its last child; the walk stops at a leaf), plus the LB points of
// the last node. Points off the board are left out. ValueError "Invalid SGF" when no root is read.
VariationPoints sgf_variation_points(const QString &sgf, const VariationPath &variation_path);

// The node at the end of a path, with the same clamping; the root for an empty path.
const SgfNodeView &node_at_path(const SgfNodeView &root, const VariationPath &path);

} // namespace eklo::shared
