// File ▸ the three DGR opens: the converter's SGF, the dynamic reading (numbered stones as moves)
// and a family as one framed tree. Each asks about unsaved changes first, as every other open
// does, then replaces the tree and ties it to the ".sgf" path beside the diagram.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/ingest/dgr/dgr_converter.h"
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/input_problems/dgr_dynamic.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace eklo::problems::input {

namespace {

// Three menu actions share one route: a file dialog gives a ".dgr" path, a converter turns it into
// SGF text, and _import_dgr_sgf loads that text and derives the path tied to the editor. An empty
// path or a refused save prompt ends an action with the tree untouched. Conversion runs before the
// import call, so a file that fails to convert leaves the current tree in place as well. Errors
// travel as exceptions to the catch block of the action, which shows them in a dialog.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}

using core::error_text;

// The callers take an empty string as a cancelled dialog.
QString ask_dgr_path(QWidget *owner, const QString &title) {
    toolkit::FileRequest request;
    request.title = title;
    request.types = {{QStringLiteral("DGR files"), QStringLiteral("*.dgr")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    return toolkit::dialogs().ask_open_file(owner, request);
}

// Only the last suffix is replaced, because completeBaseName keeps the inner dots: "game.12.dgr"
// gives "game.12.sgf" in the same folder.
QString sgf_path_beside(const QString &dgr_path) {
    const QFileInfo info(dgr_path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".sgf"));
}

} // namespace

void VedavAdaredidWindow::_import_dgr_sgf(const QString &text, const QString &dgr_path) {
    editor_->import_sgf_full(text);
    // Set after the import, so an import that throws does not tie the old tree to the new path.
    editor_->last_sgf_path = sgf_path_beside(dgr_path);
    update_status_widgets();
}

void VedavAdaredidWindow::open_dgr() {
    const QString path = ask_dgr_path(this, QStringLiteral("Open DGR"));
    // The order matters: a cancelled file dialog ends the action without raising the question
    // about unsaved changes.
    if (path.isEmpty() || !editor_->confirm_save_before_file_change()) return;
    try {
        _import_dgr_sgf(dgr::dgr_to_sgf_text(path), path);
        show_auto_close_info(QStringLiteral("DGR"), QStringLiteral("Импортировано из DGR."));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[DGR] import failed: %1").arg(error_text(e)));
        toolkit::dialogs().show_error(nullptr, QStringLiteral("DGR"), QStringLiteral("Ошибка: ") + error_text(e));
    }
}

void VedavAdaredidWindow::open_dgr_dynamic() {
    const QString title = QStringLiteral("Open DGR dynamic");
    const QString path = ask_dgr_path(this, QStringLiteral("Open DGR (dynamic)"));
    if (path.isEmpty() || !editor_->confirm_save_before_file_change()) return;
    try {
        QFile file(path);
        // Thrown rather than shown here, so that a file that cannot be opened reaches the user
        // through the same dialog as a conversion error.
        if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString());
        // The size is tested before readAll, so an oversized file is never loaded into memory. A
        // file of exactly the maximum size still passes.
        if (file.size() > dgr::MAX_DGR_FILE_SIZE) throw core::ValueError(QStringLiteral("Файл DGR слишком большой"));
        _import_dgr_sgf(dgr_dynamic_sgf_text(file.readAll()), path);
        show_auto_close_info(title, QStringLiteral("Loaded."));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(nullptr, title, QStringLiteral("Error: ") + error_text(e));
    }
}

void VedavAdaredidWindow::open_dgr_tree() {
    const QString title = QStringLiteral("Open DGR tree");
    const QString path = ask_dgr_path(this, QStringLiteral("Open DGR tree (base file)"));
    if (path.isEmpty()) return;
    try {
        // The selection holds just the chosen base file, and of the families found for it only the
        // first is opened.
        const QList<dgr::DgrFamily> families = dgr::families_for_selection({path});
        // front() on an empty list is undefined, so the empty case has to leave before the next
        // line.
        if (families.isEmpty()) throw core::ValueError(QStringLiteral("Файлы вариантов не найдены"));
        dgr::DgrFamily family = families.front();
        const QList<QPair<int, int>> continuations = dgr::detect_dgr_continuations(family);
        // Each pair is a variation and the move number it starts from. The detected numbers are
        // the default, and the answer below may overwrite them.
        family.continuation_starts = continuations;
        if (!continuations.isEmpty()) {
            QStringList pairs;
            for (const auto &[variation, number] : continuations)
                pairs << QStringLiteral("Var %1 from move %2").arg(variation).arg(number);
            // With the pairs (2, 15) and (3, 20) the question reads "Var 2 from move 15, Var 3
            // from move 20". Yes leaves them so, No turns them into (2, 1) and (3, 1).
            const std::optional<bool> keep = toolkit::dialogs().ask_yes_no_cancel(
                this, QStringLiteral("DGR continuation numbering"),
                "Detected continuation: " + pairs.join(", ") +
                    ".\n\nYes: preserve the DGR move numbers.\nNo: restart each continuation from move 1.");
            // An empty optional is Cancel and a held false is No, so the two tests must stay
            // separate.
            if (!keep) return;
            if (!*keep)
                for (auto &start : family.continuation_starts) start.second = 1;
        }
        // Asked only once a family is found and the numbering is settled, so giving up earlier
        // never brings up the save question.
        if (!editor_->confirm_save_before_file_change()) return;
        _import_dgr_sgf(dgr::dgr_family_to_sgf(family), path);
        show_auto_close_info(title, QStringLiteral("Loaded."));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(nullptr, title, QStringLiteral("Error: ") + error_text(e));
    }
}

} // namespace eklo::problems::input
