#pragma once
// The file import entries of the unified problems window: "Add SGF…", "Batch SGF Import…",
// "Add DGR…", "Batch DGR Import…", "Split Full Board into Top / Bottom
// Problems…" and "Trash Orphans". They run on the window's thread and keep it
// painted through the status line; while one runs, a second import and Close are refused.
namespace eklo::problems {

class UnifiedProblemsEditor;

void add_sgf_files(UnifiedProblemsEditor &editor);
void batch_import_sgf(UnifiedProblemsEditor &editor);
void add_dgr_files(UnifiedProblemsEditor &editor);
void batch_import_dgr(UnifiedProblemsEditor &editor);
void split_horizontal_sgf_files(UnifiedProblemsEditor &editor);
void cleanup_orphans(UnifiedProblemsEditor &editor);

// Registers the six actions with the window.
void install_file_import_actions(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
