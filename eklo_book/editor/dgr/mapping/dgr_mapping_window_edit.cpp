// The mapping window's editing operations: assignments, suggestions, the sequence shifts, the tree
// variants, the frame options and the frame menu. They come with the editing tools; until then each
// names itself in the status line and changes nothing.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"

namespace eklo::book::editor {

bool VisualBatchDialog::open() { return false; }

void DgrMappingDialog::assign() { not_built(QStringLiteral("Связать")); }
void DgrMappingDialog::accept_suggestion() { not_built(QStringLiteral("Apply suggestion")); }
void DgrMappingDialog::accept_all_suggestions() { not_built(QStringLiteral("Apply suggestions")); }
void DgrMappingDialog::unassign() { not_built(QStringLiteral("Unassign")); }
void DgrMappingDialog::unassign_range() { not_built(QStringLiteral("Unassign range…")); }
void DgrMappingDialog::show_tree() { not_built(QStringLiteral("Tree…")); }
void DgrMappingDialog::assign_initial() { not_built(QStringLiteral("Initial (0)…")); }
void DgrMappingDialog::assign_variant_dialog() { not_built(QStringLiteral("Assign tree variant…")); }
void DgrMappingDialog::frame_options_dialog() { not_built(QStringLiteral("D styles / Dynamic–Static…")); }
void DgrMappingDialog::show_ignored() { not_built(QStringLiteral("Outside template: %1 files…").arg(ignored.size())); }
void DgrMappingDialog::restore_dgr() { not_built(QStringLiteral("Restore DGR")); }
void DgrMappingDialog::reorder_dgr(const QString &, const QString &) {
    not_built(QStringLiteral("Move Up / Move Down"));
}
void DgrMappingDialog::frame_menu(const QPointF &) { not_built(QStringLiteral("Frame menu")); }
void DgrMappingDialog::auto_remap_dialog() { not_built(QStringLiteral("Auto remap chapters…")); }

void DgrMappingDialog::visual_match_batch() {
    VisualBatchDialog batch(*this);
    if (!batch.open()) not_built(QStringLiteral("Find DGR matches…"));
}

void DgrMappingDialog::add_repair_reserve() { not_built(QStringLiteral("Add files from reserve…")); }
void DgrMappingDialog::set_chapter_start() { not_built(QStringLiteral("Set chapter start")); }

void DgrMappingDialog::shift_sequence(bool exclude, int direction) {
    not_built(exclude         ? QStringLiteral("Exclude and shift left")
              : direction > 0 ? QStringLiteral("Shift following right")
                              : QStringLiteral("Shift following left"));
}

void DgrMappingDialog::undo_sequence() { not_built(QStringLiteral("Undo sequence change")); }

} // namespace eklo::book::editor
