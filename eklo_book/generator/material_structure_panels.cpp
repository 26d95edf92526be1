/*
 * Holds weak pointers to the panels of a window and queues a new analysis for those still alive.
 * The list is pruned on add; living, being const, only leaves the dead entries out of the copy it
 * returns.
 */
#include "eklo_book/generator/material_structure_panels.h"

#include "eklo_book/generator/book_material_structure_ui.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_core/toolkit/scheduler.h"

namespace eklo::book::generator {

void MaterialStructurePanels::add(BookMaterialStructurePanel *panel) {
    panels_.removeIf([](const QPointer<BookMaterialStructurePanel> &p) { return p.isNull(); });
    // A null panel or one already held is not added, so a refresh queues one analysis per panel.
    if (panel && !panels_.contains(panel)) panels_.append(panel);
}

QList<BookMaterialStructurePanel *> MaterialStructurePanels::living() const {
    QList<BookMaterialStructurePanel *> out;
    for (const QPointer<BookMaterialStructurePanel> &p : panels_)
        if (p) out.append(p.data());
    return out;
}

void refresh_structure_panels(const GeneratorViewer &viewer) {
    if (!viewer.material_structure_panels) return;
    for (BookMaterialStructurePanel *panel : viewer.material_structure_panels->living()) {
        // Owned by the panel: one destroyed before the idle moment is skipped.
        toolkit::scheduler().after_idle(panel, [panel] { panel->analyze(); });
    }
}

} // namespace eklo::book::generator
