/*
 * Keeps one process-wide set of browser callbacks and uses its is_browser test to find an open
 * browser near a widget, giving null while that test is unset.
 */
#include "eklo_problems/input_problems/ui/problems_db_browser.h"

namespace eklo::problems::input {

ProblemsBrowserService &problems_browser_service() {
    static ProblemsBrowserService service;
    return service;
}

namespace {
// Each child is tested before its own children; objects that are not widgets are skipped.
QWidget *first_below(QWidget *w, const std::function<bool(QWidget *)> &is_browser) {
    for (QObject *child : w->children()) {
        auto *cw = qobject_cast<QWidget *>(child);
        if (!cw) continue;
        if (is_browser(cw)) return cw;
        if (QWidget *found = first_below(cw, is_browser)) return found;
    }
    return nullptr;
}
} // namespace

QWidget *find_open_problems_browser(QWidget *from) {
    const auto &is_browser = problems_browser_service().is_browser;
    if (!from || !is_browser) return nullptr;
    QWidget *top = from;
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (is_browser(w)) return w;
        top = w;
    }
    // The climb has already tested top itself, so only what lies below it is left.
    return first_below(top, is_browser);
}

} // namespace eklo::problems::input
