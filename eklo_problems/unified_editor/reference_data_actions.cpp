/*
 * Opens the two reference data editors with the problems window as owner, without waiting for them
 * to close, and ties them to that window's actions.
 */
#include "eklo_problems/unified_editor/reference_data_actions.h"

#include "eklo_problems/unified_editor/collections_editor.h"
#include "eklo_problems/unified_editor/sources_editor.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QPointer>

namespace eklo::problems {

CollectionsEditor *edit_collections(UnifiedProblemsEditor &editor) {
    // The QPointer turns null once the problems window is deleted, so a late change callback skips
    // the refresh instead of using a dangling pointer.
    QPointer<UnifiedProblemsEditor> window(&editor);
    auto *w = new CollectionsEditor(&editor, editor.repository(), [window] {
        if (window) window->refresh();
    });
    w->show();
    return w;
}

SourcesEditor *edit_sources(UnifiedProblemsEditor &editor) {
    auto *w = new SourcesEditor(&editor, editor.repository());
    w->show();
    return w;
}

void install_reference_data_actions(UnifiedProblemsEditor &editor) {
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("collections"), [w] { edit_collections(*w); });
    editor.set_action(QStringLiteral("sources"), [w] { edit_sources(*w); });
}

} // namespace eklo::problems
