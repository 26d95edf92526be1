#pragma once
// The "Tools" entries "Detect Problem Type and Goal…" (`auto_detect_problem_types`) and
// "Classifiers…" (`edit_classifiers`, also the toolbar's "Classifiers").
namespace eklo::problems {

class UnifiedProblemsEditor;
class AutoTypeDetectionDialog;
class ClassifiersEditor;

// The detection window over the selected problems; the window's list is refreshed after a run.
AutoTypeDetectionDialog *auto_detect_problem_types(UnifiedProblemsEditor &editor);
ClassifiersEditor *edit_classifiers(UnifiedProblemsEditor &editor);

// Registers "detect_type" and "classifiers" with the window.
void install_classification_actions(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
