// File ▸ "Open from Problems DB...": a problem of the unified problem database chosen in its
// browser replaces the book's generated task at the next book save.
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/problems_db_browser.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

namespace eklo::problems::input {

namespace {
// The static inside the function is made on the first call and not while the program's globals are
// set up, then shared by the methods below.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;
} // namespace

// Returns the browser that will deliver the pick, new or already open, or null when the request
// was refused or failed and the user has been told. Nothing in the editor changes here: the
// problem arrives later, through the callback to _on_problems_db_pick.
QWidget *VedavAdaredidWindow::open_from_problems_db() {
    const QString title = QStringLiteral("Open from Problems DB");
    // A window tied to a book takes a replacement only on variant 0. An unset n_var counts as 0,
    // so it passes, while n_var 2 is turned away; without a book id the variant is not looked at.
    if (editor_->book_id && n_var.value_or(0) != 0) {
        toolkit::dialogs().show_info(this, title,
                                     QStringLiteral("Open the task diagram (Var 0) before replacing a book problem."));
        return nullptr;
    }
    try {
        // Without any profile the built-in default would try a server nobody set up.
        if (!_problems_db_profile && !book::database_set_up())
            throw core::RuntimeError(book::no_database_profile_text(QStringLiteral("the unified Problems DB")));
        // The window's own profile wins over the application's active one.
        const book::DatabaseConfig profile = _problems_db_profile ? *_problems_db_profile : book::get_active_config();
        // Only the pg_ fields are copied below, so another database type has to stop here.
        if (profile.db_type != book::DatabaseType::POSTGRESQL)
            throw core::RuntimeError("The unified Problems DB requires a PostgreSQL profile.");
        book::PostgresParams params;
        params.host = profile.pg_host;
        params.port = profile.pg_port;
        params.database = profile.pg_database;
        params.user = profile.pg_user;
        params.password = profile.pg_password;
        const ProblemPick pick = [this](qint64 id, const QVariantMap &record) { _on_problems_db_pick(id, record); };
        ProblemsBrowserService &service = problems_browser_service();
        // A browser already open for this window is reused and given the new callback, if the
        // service can take one, so a second one is not opened beside it.
        if (QWidget *open = find_open_problems_browser(this)) {
            if (service.take_request) service.take_request(open, pick);
            return open;
        }
        if (!service.open) throw core::RuntimeError("The unified problems browser is not available here.");
        QWidget *browser = service.open(this, params, profile.pg_schema, pick);
        if (browser) browser->raise();
        return browser;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[PROBLEMS_DB] Could not open Problems DB: %1").arg(error_text(e)));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Could not open Problems DB:\n") + error_text(e));
        return nullptr;
    }
}

void VedavAdaredidWindow::_on_problems_db_pick(qint64 problem_id, const QVariantMap &record) {
    const QString sgf = record.value("canonical_sgf").toString();
    // Text of nothing but blanks counts as no SGF. Leaving before the import keeps the shown
    // problem and an earlier replacement as they were.
    if (sgf.trimmed().isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Open from Problems DB"),
                                        QStringLiteral("Problem #%1 has no SGF.").arg(problem_id));
        return;
    }
    editor_->import_sgf_content(sgf, 0); // clears an earlier replacement
    // Set after the import, because the import clears both fields; stored before it, the id and
    // the record would be lost before the next book save.
    _book_replacement_problem_id = problem_id;
    _book_replacement_problem_record = record;
    // The picked problem counts as an unsaved change of the diagram, in its content as well as in
    // its structure.
    editor_->diagram_modified = true;
    editor_->structure_modified = true;
    setWindowTitle(QStringLiteral("VedavAdaredid — replace with Problem #%1").arg(problem_id));
    raise();
    activateWindow();
}

// Newly imported content cancels a pending replacement, so a record picked earlier cannot be saved
// for a tree that no longer comes from it.
void VedavAdaredidWindow::content_imported() {
    _book_replacement_problem_id.reset();
    _book_replacement_problem_record.reset();
}

} // namespace eklo::problems::input
