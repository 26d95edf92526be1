#pragma once
// One small SGF file read as a book diagram, the way a DGR diagram is read: the diagram (size,
// setup, numbered moves, marks), the stones as printed, and the position after the moves. A file
// that is not one plain diagram (a collection, a branched tree, a second setup) is refused.
#include "eklo_problems/ingest/dgr/diagram_frame.h"

#include <QMap>
#include <QString>

#include <tuple>

namespace eklo::problems {

struct SgfDiagramFrame {
    struct Diagram {
        int width = 19, height = 19;
        dgr::Board setup;       // AB, then AW, minus AE
        QList<dgr::Move> moves; // in order; a pass has an empty point
        QString markup;         // the mark properties as SGF text
        bool operator==(const Diagram &) const = default;
    } diagram;
    struct Printed {
        dgr::Board shown;                  // setup and every played stone (captured ones stay, as printed)
        QMap<QString, int> numbers;        // point -> number of the last move played there
        QMap<QString, QStringList> markup; // mark property -> its values (LB "point:label", others points)
        bool operator==(const Printed &) const = default;
    } printed;
    dgr::Board board; // after every move, captures removed
    bool operator==(const SgfDiagramFrame &) const = default;
};

// (move number or 0, 0, shown stone: 1 black, 2 white, 0 none, label or mark symbol or "").
using VisibleCell = std::tuple<int, int, int, QString>;
struct VisibleCells {
    int width = 0, height = 0;
    QList<VisibleCell> cells; // row by row from the top row, each from the left
};

// The file decoded by `read_sgf_file` and read by `dgr::sgf_frame` (its messages).
SgfDiagramFrame read_frame(const QString &path);
// Labels win over marks; of several marks on a point the last of SQ, TR, MA, CR.
VisibleCells visible_cells(const QString &path);

} // namespace eklo::problems
