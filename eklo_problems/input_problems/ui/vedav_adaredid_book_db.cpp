// The problem editor's book database side in the window: the connection it opens and the load of
// one book diagram into the editor.
#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <QApplication>
#include <QFileInfo>

namespace eklo::problems::input {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;
} // namespace

// A configured database comes first, and the bookshelf file is used only when db_config is not
// set. A failed configured connection does not fall back to that file. Failures are shown here in
// a dialog and come back as an empty result, so a caller needs only to test connection and return
// without a message of its own.
BookDbConnection VedavAdaredidWindow::_get_book_db_connection() {
    BookDbConnection out;
    if (db_config) {
        try {
            // The manager is kept between calls and rebuilt only when the configuration differs
            // from the one it was built with, so a changed db_config takes effect at the next
            // call.
            if (!book_db_manager_ || !(book_db_manager_->config == *db_config))
                book_db_manager_ = std::make_unique<book::ConnectionManager>(*db_config);
            out.connection = book_db_manager_->connect();
            // A null connection is turned into an exception so that it takes the same path as a
            // failed connect: manager dropped, dialog shown, empty result.
            if (!out.connection) throw core::RuntimeError("no connection");
            out.source = db_config->db_type == book::DatabaseType::POSTGRESQL ? db_config->pg_database
                                                                              : db_config->sqlite_path;
            // Only PostgreSQL gets a schema name; for SQLite the field keeps its default value.
            if (out.connection->is_postgresql()) out.schema = input_window::books_schema_of(db_config->pg_schema);
            return out;
        } catch (const std::exception &e) {
            // Dropping the manager makes the next call build a new one instead of trying again
            // through the one that has just failed.
            book_db_manager_.reset();
            toolkit::dialogs().show_error(this, QStringLiteral("Database Error"),
                                          QStringLiteral("Failed to connect to %1 database:\n%2")
                                              .arg(book::database_type_value(db_config->db_type), error_text(e)));
            return {};
        }
    }
    const QString path = book::get_bookshelf_db_path();
    // Tested before connecting, so that a missing file is reported with its path rather than as a
    // connection error.
    if (!QFileInfo::exists(path)) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Database not found: %1").arg(path));
        return {};
    }
    try {
        out.connection = book::connect_bookshelf_db(path);
        out.source = path;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Database Error"),
                                      QStringLiteral("Failed to connect to sqlite database:\n%1").arg(error_text(e)));
        return {};
    }
    return out;
}

void VedavAdaredidWindow::new_problem() {
    // When the user declines here, the problem, the duplicate label and the view settings all stay
    // as they were.
    if (!editor_->confirm_save_before_file_change()) return;
    editor_->new_problem();
    update_dup_label(std::nullopt);
    if (!editor_->full_board_forced) _original_view_settings = _capture_board_view_state();
    _diagram_view_settings.reset();
    update_status_widgets();
}

// Called by load_from_book_db only when the editor belongs to a book. An unknown stored value
// counts as "setup", so a damaged setting cannot pass a strange mode name to the editor.
void VedavAdaredidWindow::_set_book_open_mode() {
    const QString wanted = editor_->settings.value("book_diagram_open_mode", "setup").toString();
    const QString mode = (wanted == "setup" || wanted == "variations" || wanted == "view") ? wanted : "setup";
    // The second argument is the setting turned round: with keep_tool_on_next_diagram absent or
    // false, set_mode receives true.
    editor_->set_mode(mode, !setting_bool(editor_->settings, "keep_tool_on_next_diagram", false));
}

// Reads the record first and closes the connection, then changes the window, so that slow
// interface work does not hold the database. An empty or unreadable record still counts as loaded:
// the ids and the title are set and the board starts as a new problem.
void VedavAdaredidWindow::load_from_book_db(qint64 diagram_id, int variant, bool preserve_placement) {
    try {
        BookDbConnection db = _get_book_db_connection();
        if (!db.connection) return;
        std::optional<input_window::StoredDiagram> diagram;
        // This inner block exists to close the connection when a read throws; the exception then
        // goes on to the outer handler, which shows the dialog.
        try {
            input_window::DatabaseAdapter adapter(db.connection, db.schema);
            diagram = adapter.get_diagram(diagram_id);
            if (diagram && !diagram->sgf.trimmed().isEmpty())
                _load_diagram_translations(db.connection, diagram_id, diagram->sgf);
        } catch (...) {
            db.connection->close();
            throw;
        }
        db.connection->close();
        // Neither the ids nor the board have been touched yet, so an unknown id leaves the window
        // on the diagram it was showing.
        if (!diagram) {
            toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                          QStringLiteral("Diagram %1 not found in database").arg(diagram_id));
            return;
        }
        dia_id = static_cast<int>(diagram_id);
        _book_db_loaded_dia_id = diagram_id;
        // With preserve_placement the source reference and n_var survive the load, so a later save
        // still aims at the slot the window had before. Without it the given variant becomes the
        // slot's variant, and the reference, which would force the save dialog open, is dropped.
        if (!preserve_placement) {
            _book_db_source_reference.reset();
            n_var = variant;
        }
        const bool in_book = editor_->book_id.has_value();
        if (diagram->sgf.trimmed().isEmpty()) {
            new_problem();
            if (in_book) _set_book_open_mode();
        } else {
            try {
                editor_->import_sgf_full(diagram->sgf);
                if (in_book) {
                    // The "end" position applies only to numbered variations. With variant 2 and
                    // "end" the editor goes to the end of variation 2; with variant 0 it calls
                    // navigate_to_variant(0) whatever the setting says.
                    const bool at_end = editor_->settings.value("book_diagram_variation_position", "start")
                                            .toString() == "end";
                    if (variant > 0 && at_end) editor_->navigate_to_variant_end(variant);
                    else editor_->navigate_to_variant(variant);
                    _set_book_open_mode();
                }
            } catch (const std::exception &e) {
                // A record that cannot be imported is only logged, and the load goes on with a new
                // problem in its place, so the title and the ids still name the requested diagram.
                logger().error(
                    QStringLiteral("Book diagram %1 could not be shown: %2").arg(diagram_id).arg(error_text(e)));
                new_problem();
            }
        }
        // Outside full board mode the trimmed flag and the width cap are cleared so that a delayed
        // trim can fit the window to the new diagram. In full board mode the geometry is marked as
        // already trimmed and the width is held instead.
        if (!editor_->full_board_forced) {
            _geometry_trimmed = false;
            _width_cap.reset();
            _schedule_geometry_trim(VIEW_CHANGE_TRIM_DELAY_MS);
        } else {
            _geometry_trimmed = true;
            _hold_full_board_width();
        }
        window_title = diagram->name.isEmpty() ? QStringLiteral("VedavAdaredid - Dia_ID %1").arg(diagram_id)
                                               : QStringLiteral("VedavAdaredid - %1").arg(diagram->name);
        setWindowTitle(window_title);
        redraw_board();
        build_tree();
        // Pending layout and resize events are handled between the two redraws, so the second one
        // draws with the sizes the widgets have by then.
        QApplication::processEvents();
        redraw_board();
        update_status_widgets();
        if (editor_->full_board_forced) {
            // Four separate timers repeat the lock over the first half second, so a sash moved by
            // a later layout pass is locked again.
            for (const int ms : {50, 150, 300, 500})
                toolkit::scheduler().after(this, ms, [this] { _lock_full_board_sash(); });
        }
        try {
            // Has a handler of its own because the diagram is already on the board: a failed
            // detection is logged and not reported as a failed load.
            detect_diagram_language();
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Language detection failed: %1").arg(error_text(e)));
        }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to load diagram from database: %1").arg(error_text(e)));
    }
}

} // namespace eklo::problems::input
