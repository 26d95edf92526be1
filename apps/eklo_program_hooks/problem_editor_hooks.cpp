#include "apps/eklo_program_hooks/problem_editor_hooks.h"

#include "eklo_core/errors.h"
#include "eklo_problems/corner_db/windows/sources_window.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/unified_editor/problem_editor_browser.h"

#include <QFileInfo>
#include <QProcess>

namespace eklo::programs {

void install_problem_editor_hooks(const QString &book_editor) {
    problems::install_problem_editor_browser();
    problems::corner::install_problem_editor_sources_window();
    problems::problem_book::set_problem_book_opener([book_editor](QWidget *, const QString &, qint64 book_id) {
        // The book editor opens the book's own PDF; a program of its own, so that the dialog's
        // program goes on as it was.
        if (!QFileInfo(book_editor).isExecutable())
            throw core::FileNotFoundError(QStringLiteral("The book editor program was not found: ") + book_editor);
        if (!QProcess::startDetached(book_editor, {QStringLiteral("--book"), QString::number(book_id)}))
            throw core::OSError(QStringLiteral("Cannot start the book editor: ") + book_editor);
    });
}

} // namespace eklo::programs
