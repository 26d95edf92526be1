#pragma once
// What a diagram preview shows: the position of an SGF's root, or at the end of a line of play,
// with move numbers, marks and the "7 at 3" references of moves played where a stone stood before.
#include "eklo_shared/sgf/sgf_properties.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include <map>
#include <optional>

namespace eklo::shared {

// Points in reading order: row by row from the top, left to right.
struct PreviewPointOrder {
    bool operator()(const QPoint &a, const QPoint &b) const { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); }
};
template <typename T>
using PreviewPointMap = std::map<QPoint, T, PreviewPointOrder>;

inline const QString MARKER_TRIANGLE = QStringLiteral("TRIANGLE");
inline const QString MARKER_SQUARE = QStringLiteral("SQUARE");

struct ReplayReference {
    int move = 0;
    int earlier_move = 0; // the move first played at the point; 0 when `marker` names the point
    QString marker;       // "BLACK_TRIANGLE", "WHITE_TRIANGLE", "BLACK_SQUARE", "WHITE_SQUARE" or a letter

    bool operator==(const ReplayReference &) const = default;
};

struct SgfPreview {
    int width = 19; // board size in intersections
    int height = 19;
    PreviewPointMap<QString> stones;          // 0-based (x, y) from the left and top edges -> "B" or "W"
    PreviewPointMap<int> move_numbers;        // the move number shown at a point
    SgfProperties properties;                 // the root's, with the marks and labels of the shown node
    int moves_played = 0;                     // passes included
    QMap<int, QString> move_colors;           // move number -> "B" or "W"
    QList<ReplayReference> replay_references; // in move order
    PreviewPointMap<QString> replay_markers;  // point -> "TRIANGLE", "SQUARE" or a capital letter
};

// The preview of an SGF. Without a path and without `first_variation` it shows the root's setup;
// otherwise it replays from the root along the path (each depth's child index, clamped to the
// children there; the first child beyond the path) to a leaf. Captures remove the opposing chains
// left without liberties, then the mover's own chain when it has none; a move on an occupied point
// changes nothing but is referred to the stone there. A node's marks replace the ones shown before
// (marks it lacks stay); LB ends as the last node's labels. With `static_diagram` the
// shown stones keep every stone placed (the first at each point) and captured stones keep their
// numbers, as printed diagrams do.
// ValueError "Invalid SGF" when no root is read, "Unsupported board size: {w}x{h}" for a side
// outside 2..52.
SgfPreview build_sgf_preview(const QString &sgf, bool first_variation = false,
                             const std::optional<VariationPath> &variation_path = std::nullopt,
                             bool static_diagram = false);

} // namespace eklo::shared
