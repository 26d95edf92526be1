#pragma once
// The "Create Book" menu of the unified problems window: a new problem book from the current draft
// and the selection, a saved draft opened in the problem book dialog, and the selection added to
// a saved draft. The drafts live in the window's settings map (problem_book_drafts.h).
namespace eklo::problems {

class UnifiedProblemsEditor;

void install_problem_book_actions(UnifiedProblemsEditor &editor);

// The actions themselves (for tests).
void create_problem_book(UnifiedProblemsEditor &editor);
void edit_problem_book_draft(UnifiedProblemsEditor &editor);
void add_selected_to_problem_book_draft(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
