/*
 * Fills the problem editor's browser service with three functions, so it can recognise an open
 * unified problems window, hand it a pick request or launch a new one.
 */
#include "eklo_problems/unified_editor/problem_editor_browser.h"

#include "eklo_problems/input_problems/ui/problems_db_browser.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

namespace eklo::problems {

void install_problem_editor_browser() {
    input::ProblemsBrowserService &service = input::problems_browser_service();
    service.is_browser = [](QWidget *w) {
        auto *browser = qobject_cast<UnifiedProblemsEditor *>(w);
        // A window already marked destroyed may still exist as an object, so the type alone is not
        // enough.
        return browser && !browser->is_destroyed();
    };
    // The cast is unchecked: the widget must be one that is_browser accepts.
    service.take_request = [](QWidget *w, input::ProblemPick pick) {
        static_cast<UnifiedProblemsEditor *>(w)->take_problem_request(std::move(pick));
    };
    service.open = [](QWidget *owner, const book::PostgresParams &params, const QString &books_schema,
                      input::ProblemPick pick) -> QWidget * {
        return launch_unified_problems_editor(owner, params, std::move(pick), books_schema);
    };
}

} // namespace eklo::problems
