#pragma once
// One printed diagram read for import without changing the position the book prints: which of
// its numbered stones are real moves and which are labels on stones already there; and one node
// of an SGF file chosen as a diagram's display frame (EKFR 1). Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::book::editor::structured_diagram_import {

using problems::dgr::Board;
using problems::dgr::Frame;

inline const QString AUTOMATIC = QStringLiteral("Automatic numbering");
inline const QString REPEATED = QStringLiteral(
    "Repeated numbers: previous-position candidate or first stone; other numbers are labels");
inline const QString MANUAL = QStringLiteral("Manual move/label assignment");
inline const QString RETAINED = QStringLiteral("Numbered stones retained as labels to preserve the printed board");
inline const QString SGF_STATIC = QStringLiteral("SGF as static diagram");
inline const QString SGF_MOVES = QStringLiteral("Explicit SGF moves");

struct NumberedStone {
    QString point;
    int number = 0;
    QChar color; // 'B' or 'W'
    bool operator==(const NumberedStone &) const = default;
};

// Board size and the numbered stones in cell order (for an SGF file its moves that have a point).
std::pair<std::pair<int, int>, QList<NumberedStone>> numbered_stones(const QString &path);

struct Interpretation {
    Frame frame;    // size, setup, moves, markup
    QString reason; // the numbering note
    Board board;    // after the moves: `previous` of the next diagram of the family
};

// move_points: nothing (automatic), an empty list (every number a label) or the points chosen as
// moves. ValueError "Select numbered stones from this diagram.", "Only one real move may carry each
// number.", "Move overlaps a setup stone.", "Selected moves change the printed position. Choose
// different moves or leave all numbers as labels.", "SGF contains explicit moves. Choose Dynamic or
// Static for the whole diagram.", and the readers' own errors.
Interpretation interpret(const QString &path, const std::optional<QStringList> &move_points = std::nullopt,
                         const std::optional<Board> &previous = std::nullopt);

struct SgfNodeEntry {
    QList<int> route; // child indices from the root
    int depth = 0;
    QString move; // "B:dd", "W:" for a pass, else "setup"
    bool operator==(const SgfNodeEntry &) const = default;
};
// Every node of an SGF file in tree order (the root first, each node before its children).
QList<SgfNodeEntry> sgf_nodes(const QString &path);

// The SGF text with every other EKFR mark cleared and the node at `route` (child indices from the
// root) marked EKFR 1, and the root's board size; with preview the node's children are dropped.
// ValueError "SGF node no longer exists." when the route is gone.
std::pair<QString, std::pair<int, int>> select_sgf(const QString &path, const QList<int> &route, bool preview = false);

struct StructuredSource {
    QString path;
    QString sha256; // lower-case hex, as recorded when the file was added
};

// The "structured" import plan of reviewed frame records (extra: "source_id", "section",
// "node_path", "move_points" where set; "numbering_note" is set on DGR records). Each SGF source
// is one record; DGR sources are interpreted per (section, family) in page order and grouped into
// sequence trees. A record's failure becomes a plan error, never an exception.
ImportPlan build_plan(const QString &folder, QList<BookTarget> &records, const QMap<QString, StructuredSource> &sources,
                      const QMap<qint64, BookTarget> &targets);

} // namespace eklo::book::editor::structured_diagram_import
