#pragma once
// How other windows hand a problem to the solver: a solver window of its own on the SGF, whose
// "Save solution" calls the opener back with the whole solution SGF.
#include "eklo_solver/ui/solver_app.h"

#include <optional>

namespace eklo::solver {

struct SolverDelivery {
    SolverApp::SaveCallback save_callback; // may be called any time while the window is open
    QString save_label;
    std::optional<QString> catalog_goal;
};

// The shown solver window (top-level, deleted when closed). ValueError "The SGF has no game tree."
// when the reading core finds none.
SolverApp *deliver_sgf_to_solver(const QString &sgf, const QString &title, const SolverDelivery &delivery = {});

} // namespace eklo::solver
