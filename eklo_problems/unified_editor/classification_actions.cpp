/*
 * Opens the type detection window and the classifiers window over a given editor window, and
 * registers both openers with it as named actions.
 */
#include "eklo_problems/unified_editor/classification_actions.h"

#include "eklo_problems/unified_editor/classifiers_editor.h"
#include "eklo_problems/unified_editor/type_detection_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QPointer>

namespace eklo::problems {

AutoTypeDetectionDialog *auto_detect_problem_types(UnifiedProblemsEditor &editor) {
    // The callback may run after the editor has been destroyed. A QPointer turns null then, so the
    // refresh is skipped instead of reaching a dead window.
    QPointer<UnifiedProblemsEditor> window(&editor);
    auto *dialog = new AutoTypeDetectionDialog(&editor, editor.repository().conn_params(),
                                               editor.repository().schemas(), editor.selected_problem_ids(), [window] {
                                                   if (window) window->refresh();
                                               });
    dialog->show();
    return dialog;
}

ClassifiersEditor *edit_classifiers(UnifiedProblemsEditor &editor) {
    auto *w = new ClassifiersEditor(&editor, editor.repository());
    w->show();
    return w;
}

void install_classification_actions(UnifiedProblemsEditor &editor) {
    // Both actions keep this bare pointer, so they must not be run once the editor is gone.
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("detect_type"), [w] { auto_detect_problem_types(*w); });
    editor.set_action(QStringLiteral("classifiers"), [w] { edit_classifiers(*w); });
}

} // namespace eklo::problems
