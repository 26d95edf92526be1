// The problem editor attached to one problem of the unified problem database: its opener hands a
// save callback, the editor writes its SGF back through it and tells the opener afterwards.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace eklo::problems::input {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;
} // namespace

// Attaches the window to one database record. The save callback receives the SGF and reports
// failure by throwing, after_save runs once it has succeeded, and after_close is run by _on_close
// when the window is gone.
void VedavAdaredidWindow::configure_unified_problem_edit(qint64 problem_id, ProblemDbSaveCallback save_callback,
                                                         std::function<void()> after_save,
                                                         std::function<void()> after_close) {
    _problem_db_problem_id = problem_id;
    _problem_db_save_callback = std::move(save_callback);
    _problem_db_after_save = std::move(after_save);
    _problem_db_after_close = std::move(after_close);
    // The constructor has already built a menu for an unattached window; clearing the flag lets
    // _build_menu build it anew for the attached one.
    _menu_built = false;
    _build_menu();
    window_title = QStringLiteral("VedavAdaredid — Problem #%1").arg(problem_id);
    setWindowTitle(window_title);
}

// False means that nothing may be taken as saved: the user refused, no record is attached, or the
// save failed. _on_close relies on this to keep the window open.
bool VedavAdaredidWindow::save_to_unified_problem_db() {
    if (!editor_->confirm_game_save(QStringLiteral("Problems DB"))) return false;
    if (!_problem_db_save_callback || !_problem_db_problem_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Unified Problem DB"),
                                        QStringLiteral("This editor is not attached to a database record."));
        return false;
    }
    const qint64 id = *_problem_db_problem_id;
    // Brings the texts still in the entry fields into the tree before it is exported. A failure
    // here is only logged, and the save goes on with what the tree already holds.
    try {
        save_current_comment();
        save_current_title();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Could not store the shown texts before the save: %1").arg(error_text(e)));
    }
    try {
        const QString sgf = editor_->generate_sgf();
        _problem_db_save_callback(id, sgf);
        // The clean copy is kept with plain "\n" line ends and without outer blanks, so
        // "(;C[a]\r\n)\r\n" is stored as "(;C[a]\n)" and line ends alone do not make a later
        // comparison differ. It is set only after the callback has returned.
        editor_->last_clean_sgf_snapshot = QString(sgf).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
        editor_->diagram_modified = editor_->structure_modified = false;
        editor_->texts_modified.clear();
        if (_problem_db_after_save) _problem_db_after_save();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Saving unified problem #%1 failed: %2").arg(id).arg(error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Unified Problem DB"),
                                      QStringLiteral("Could not save problem #%1:\n%2").arg(id).arg(error_text(e)));
        return false;
    }
    editor_->update_status(QStringLiteral("Problems DB saved: #%1").arg(id));
    update_status_widgets();
    return true;
}

} // namespace eklo::problems::input
