#pragma once
// Hands this window to the problem editor as its unified problems browser ("Open from Problems
// DB..."); the programs that show the problem editor call it once at start-up.
namespace eklo::problems {

void install_problem_editor_browser();

} // namespace eklo::problems
