#pragma once
// The actions on selected problems of the unified problems window: Open in Solver (the solver's
// saved solution becomes the problem's SGF), Send to VedavAdaredid, Edit SGF in a problem editor
// window, Move to Trash and the trash window.
#include "eklo_problems/ingest/problem_record.h"

#include <QString>

#include <optional>
#include <utility>

namespace eklo::solver {
class SolverApp;
}

namespace eklo::problems {

class UnifiedProblemsEditor;
class TrashDialog;

// Exactly one selected problem that still exists, or a box titled `action_title` ("Select
// exactly one problem." / "Problem #{id} was not found.") and none.
std::optional<std::pair<qint64, ProblemRecord>> _one_selected_problem(UnifiedProblemsEditor &editor,
                                                                      const QString &action_title);

solver::SolverApp *open_in_solver(UnifiedProblemsEditor &editor);
// Stores a solution from the solver on a repository of its own (closed also when the update
// fails, the failure passed back), then refreshes the editor when idle while it still exists.
void store_solver_solution(UnifiedProblemsEditor &editor, qint64 problem_id, const QString &sgf);
void send_to_vedav_adaredid(UnifiedProblemsEditor &editor);
QWidget *edit_selected_sgf(UnifiedProblemsEditor &editor);
void move_selected_to_trash(UnifiedProblemsEditor &editor);
TrashDialog *open_trash(UnifiedProblemsEditor &editor);

// Edit Record on the one selected problem; a save the repository refuses shows its error and opens
// the dialog again with what was typed. True once saved.
bool edit_selected_record(UnifiedProblemsEditor &editor);
// Bulk Edit of the selected problems; the number updated.
int bulk_edit_selected(UnifiedProblemsEditor &editor);

// Registers "solver", "edit_sgf", "trash_selected", "open_trash", "edit_record" and "bulk_edit".
void install_record_actions(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
