#pragma once
// One SGF game tree for a DGR family: the base diagram's printed position at the root, one branch
// per answer ending in its display frame (EKFR = its place in the family), continuations hung below
// the point of the answer they continue.
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include <QList>
#include <QString>

namespace eklo::problems::dgr {

// The SGF text of the family, ending in a line feed. A family of one file gives one node: the
// header, the stones as AB and AW (numbered stones as setup with their numbers as labels) and the
// marks. ValueError "DGR answer dimensions do not match the base diagram",
// "DGR continuation Var {n} has no preceding frame" and the reading errors of `read`.
QString dgr_family_to_sgf(const DgrFamily &family);

// The same over diagrams already read (base first).
QString dgr_diagrams_to_sgf(const QList<DgrDiagram> &diagrams, const QList<QPair<int, int>> &continuation_starts = {});

} // namespace eklo::problems::dgr
