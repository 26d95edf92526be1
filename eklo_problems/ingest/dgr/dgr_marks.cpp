/*
 * Compares the UTF-16 code with the table rows in turn and returns the first match.
 */
#include "eklo_problems/ingest/dgr/dgr_marks.h"

namespace eklo::problems::dgr {

QString dgr_mark_property(QChar character) {
    for (const DgrMark &m : DGR_MARKS) {
        if (m.character == character.unicode()) return QString::fromLatin1(m.property);
    }
    return QString();
}

} // namespace eklo::problems::dgr
