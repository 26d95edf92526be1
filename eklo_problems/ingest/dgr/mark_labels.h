#pragma once
// Labels that DGR diagrams use for marks, turned into SGF marks in finished SGF text.
#include <QMap>
#include <QString>

#include <utility>

namespace eklo::problems::dgr {

// Keys of the counts of normalise_mark_labels.
inline constexpr char MARK_COUNT_CROSS[] = "MA";    // cross glyph labels made MA points
inline constexpr char MARK_COUNT_CIRCLE[] = "CR";   // circle glyph labels made CR points
inline constexpr char MARK_COUNT_BLANK[] = "blank"; // blank labels dropped

// In every node, a label on a two-letter point whose text is the DGR cross "і" or circle "ґ"
// becomes an MA or CR point; a label with blank text is dropped and erases that point from the
// TR, SQ, CR and MA the node shows (its own, or inherited from its ancestors), the shape written
// without the point ("TR[]" when none is left). The remaining labels become one LB, and repeated
// properties of a changed node merge. Nodes without such labels keep their exact text. Returns the
// text and the counts by kind. Never fails; text that is not SGF comes back unchanged.
std::pair<QString, QMap<QString, int>> normalise_mark_labels(const QString &sgf);

} // namespace eklo::problems::dgr
