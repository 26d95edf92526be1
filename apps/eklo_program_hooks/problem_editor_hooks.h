#pragma once
// The hooks the problem editor's windows offer and its host programs fill: the unified problems
// browser of "Open from Problems DB...", the sources window of "Save to Problem DB...", and the
// book editor that "Create and open in ..." of the problem book dialog starts on the new book.
// Each program that opens the editor (the problem editor alone, the book editor with its hosted
// editor) calls install_problem_editor_hooks() once at start. The windows mark the entries that
// call these hooks (eklo_core/toolkit/host_hooks.h).
#include <QString>
#include <QStringList>

namespace eklo::programs {

// book_editor: the book editor program, started with "--book ID" on a new problem book.
void install_problem_editor_hooks(const QString &book_editor);

} // namespace eklo::programs
