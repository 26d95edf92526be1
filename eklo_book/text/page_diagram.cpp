/*
 * Builds a link's display label piece by piece, leaving out a zero variant and a missing or empty
 * name.
 */
#include "eklo_book/text/page_diagram.h"

namespace eklo::book {

QString PageDiagram::display_label() const {
    QString label = dia_id != 0 ? QStringLiteral("Dia %1").arg(dia_id) : QStringLiteral("New diagram");
    if (n_var != 0) label += QStringLiteral(" | var %1").arg(n_var);
    if (name && !name->isEmpty()) label += QStringLiteral(" – ") + *name;
    return label;
}

} // namespace eklo::book
