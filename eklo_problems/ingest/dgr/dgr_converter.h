#pragma once
// The DGR converter: one diagram file to SGF text, as "Open DGR…" takes it. A stand-in of the
// converter package over this folder's reader: the diagram as a family of one file (its stones,
// numbered ones as setup stones labelled with their numbers, and its marks).
#include <QString>

namespace eklo::problems::dgr {

// The SGF text of the diagram at `path`; the reading errors of `read` pass through.
QString dgr_to_sgf_text(const QString &path);

} // namespace eklo::problems::dgr
