#include "apps/eklo_program_hooks/problem_editor_hooks.h"

#include "eklo_core/errors.h"
#include "eklo_problems/corner_db/windows/sources_window.h"
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"
#include "eklo_problems/input_problems/ui/problems_db_browser.h"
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

QStringList missing_problem_editor_hooks() {
    QStringList missing;
    const problems::input::ProblemsBrowserService &browser = problems::input::problems_browser_service();
    if (!browser.open || !browser.is_browser || !browser.take_request)
        missing << QStringLiteral("Open from Problems DB...");
    if (!problems::input::corner_sources_window_opener()) missing << QStringLiteral("Save to Problem DB... sources");
    if (!problems::problem_book::problem_book_opener_installed())
        missing << QStringLiteral("Create and open in the book editor");
    return missing;
}

} // namespace eklo::programs
