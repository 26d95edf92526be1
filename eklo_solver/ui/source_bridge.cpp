/*
 * Builds a solver window, fills it and shows it; the unique_ptr owns it until release(), so when
 * the SGF has no game tree the throw also destroys the window.
 */
#include "eklo_solver/ui/source_bridge.h"

#include "eklo_core/errors.h"

namespace eklo::solver {

SolverApp *deliver_sgf_to_solver(const QString &sgf, const QString &title, const SolverDelivery &delivery) {
    auto window = std::make_unique<SolverApp>();
    if (!window->load_from_sgf_content(sgf, title)) throw core::ValueError(QStringLiteral("The SGF has no game tree."));
    if (delivery.save_callback) window->set_save_callback(delivery.save_callback, delivery.save_label);
    window->set_catalog_goal(delivery.catalog_goal);
    window->show();
    return window.release();
}

} // namespace eklo::solver
