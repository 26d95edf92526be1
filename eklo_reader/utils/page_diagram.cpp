/*
 * Builds a diagram's label: id 0 reads as a new diagram, and a zero variation or empty name adds
 * nothing.
 */
#include "eklo_reader/utils/page_diagram.h"

namespace eklo::reader {

QString PageDiagram::display_label() const {
    QString label = dia_id == 0 ? QStringLiteral("New diagram") : QStringLiteral("Dia %1").arg(dia_id);
    if (n_var != 0) label += QStringLiteral(" | var %1").arg(n_var);
    if (name && !name->isEmpty()) label += QStringLiteral(" \u2013 ") + *name;
    return label;
}

} // namespace eklo::reader
