#pragma once
// The imports from larger stores on the "Import" menu of the unified problems window: the books
// database ("Books Database…", `import_from_books`) and the outside problem mirrors ("GoProblems…",
// "101weiqi…", `import_external`). Each runs on the window's thread; the status line is updated
// (and the window repainted) at every progress report of the repository.
#include <QString>

namespace eklo::problems {

class UnifiedProblemsEditor;

void import_from_books(UnifiedProblemsEditor &editor);
// `kind`: "goproblems" or "101weiqi".
void import_external(UnifiedProblemsEditor &editor, const QString &kind);

// Registers "import_books", "import_goproblems" and "import_101weiqi" with the window.
void install_store_import_actions(UnifiedProblemsEditor &editor);

} // namespace eklo::problems
