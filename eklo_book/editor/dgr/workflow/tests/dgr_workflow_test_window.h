#pragma once
// The workflow window over frames of the test instead of a books database.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"

#include <memory>

namespace eklo::book::editor::dgr_workflows::testing {

// A marked frame of the test book (its link id made from page and position).
inline BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    t.link_id = page * 10 + position;
    return t;
}

// A mapping entry.
inline QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

class FramedWindow : public DgrWorkflowDialog {
public:
    using DgrWorkflowDialog::DgrWorkflowDialog;
    LoadedTargets load_all_targets() override { return book; }
    // No book database: sections come from the chapter starts, frame styles stay at their defaults.
    std::shared_ptr<diagram_placement_store::PlacementRepository> placement_repository() override { return nullptr; }
    LoadedTargets book;
};

} // namespace eklo::book::editor::dgr_workflows::testing
