#pragma once
// One display frame of a diagram file: board size, setup stones, numbered moves and marks. DGR
// files and single-line SGF diagrams read into the same shape for the sequence grouping.
#include "eklo_problems/ingest/dgr/dgr_content.h"

#include <QString>

namespace eklo::problems::dgr {

struct Frame {
    int width = 0;
    int height = 0;
    Board setup;
    QList<Move> moves; // by number; a pass has an empty point (SGF diagrams only)
    QString markup;    // SGF property text: LB, TR, SQ, CR, MA (DGR) or as the SGF file orders them
    bool operator==(const Frame &) const = default;
};

// A file whose extension is ".sgf" (any case) is read as an SGF diagram, any other as DGR.
Frame frame(const QString &path);

// A DGR grid; numbered stones are moves unless a number repeats, in which case every numbered
// stone is a setup stone labelled with its number.
Frame dgr_frame(const DgrDiagram &grid);

// SGF text of exactly one line of play, `name` naming the file in errors. ValueError:
// "Text outside the SGF tree", "Unbalanced SGF tree",
// "Expected one complete SGF diagram, not a collection", "Invalid SGF board size",
// "{name}: invalid coordinate '{value}'", "Invalid compressed SGF points",
// "Reversed compressed SGF points", "Overlapping SGF setup stones",
// "{name}: select one diagram; branched SGF needs the SGF node importer",
// "A diagram SGF must have one initial setup", "Two moves in one SGF node", "Invalid SGF move",
// "Invalid move number or occupied SGF intersection", "Invalid SGF label".
// With `marks`, also the mark properties as the last node carrying each left them (LB values
// as written, the other marks as expanded points), in the order of first appearance.
using FrameMarks = QList<QPair<QString, QStringList>>;
Frame sgf_frame(const QString &sgf_text, const QString &name, FrameMarks *marks = nullptr);

} // namespace eklo::problems::dgr
