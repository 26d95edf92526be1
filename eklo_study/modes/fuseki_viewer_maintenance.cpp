// The fuseki viewer's Import menu: the update run, the imports and the recreation of the tree.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_study/modes/fuseki_run_window.h"
#include "eklo_study/modes/fuseki_update_dialog.h"
#include "eklo_study/modes/fuseki_viewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>

namespace eklo::study {

namespace {

// Starts the long jobs that update, fill or recreate the fuseki tree and brings their results back
// to the viewer. Each job refuses to start while maintenance_running_ is set, gathers its input on
// the window thread, opens a run window and hands the work to a worker. The update and the imports
// share start_run and end in run_ended; the recreation has its own path because it must give up
// the browsing connection and reopen it. Workers use copies of the connection parameters and table
// prefix, and post their endings to the application's thread, where the viewer and windows are
// checked for having been destroyed meanwhile.
const core::Logger &maintenance_log() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.study.fuseki"));
    return log;
}

// Parses text as a whole decimal number, ignoring surrounding blanks: " 42 " gives 42, while an
// empty field, "12a" or a value beyond 64 bits gives nullopt. The sign and range are left to the
// caller.
std::optional<qint64> whole(const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

// Sets the flag and the menu entries together. The entries block new clicks, while the flag also
// stops a path already past the menu, such as an update dialog that is still open.
void FusekiViewer::set_maintenance_running(bool running) {
    maintenance_running_ = running;
    for (QAction *action : import_actions_) action->setEnabled(!running);
}

// Common path of the update and the three imports. It must be called on the window thread, since
// it touches widgets and reads the viewer's members; the worker sees only what is copied into the
// context and the captures.
void FusekiViewer::start_run(FusekiRunWindow *window, std::function<FusekiRunOutcome(const FusekiRunContext &)> run) {
    set_maintenance_running(true);
    // Shares the window's interrupt flag, so the viewer can still reach it if the window is
    // deleted first.
    run_interrupt_ = window->interrupt;
    window->show();
    FusekiRunContext context;
    context.conn_params = conn_params;
    context.table_prefix = table_prefix;
    context.make_adder = adder_factory_;
    auto view = window->poster();
    auto interrupt = window->interrupt;
    // Run windows are deleted on close and the viewer may go before the job does, so both are held
    // weakly. The pointers are tested only in the posted ending, on the thread that owns the
    // widgets.
    QPointer<FusekiViewer> self(this);
    QPointer<FusekiRunWindow> shown(window);
    run_worker([context, view, interrupt, run = std::move(run), self, shown]() mutable {
        // The context carries raw pointers, so they are taken from the lambda's own captures,
        // which live as long as the run.
        context.view = view.get();
        context.interrupt = interrupt.get();
        const FusekiRunOutcome out = run(context);
        QMetaObject::invokeMethod(qApp, [self, shown, end = out.end] {
            if (self) self->run_ended(shown.data(), end);
        });
    });
}

// Runs on the window thread once the worker is done; window is null if the user has closed it
// already.
void FusekiViewer::run_ended(FusekiRunWindow *window, FusekiRunEnd end) {
    set_maintenance_running(false);
    run_interrupt_.reset();
    if (window) window->finish();
    // These two ends leave the displayed position and figures alone. Any other end may have
    // changed the tree, so the figures are reread and the view returns to the root 100 ms later.
    if (end == FusekiRunEnd::Failed || end == FusekiRunEnd::InvalidInput) return;
    _update_stats();
    toolkit::scheduler().after(this, 100, [this] { _go_to_root(); });
}

// Shows the dialog at once and fills in its figures later from a worker, so a slow count does not
// hold up the window thread.
void FusekiViewer::_show_update_tree_dialog() {
    if (maintenance_running_) return;
    auto *dialog = new FusekiUpdateTreeDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->on_start = [this, dialog] {
        _start_update_tree(dialog, dialog->mode(), dialog->from_entry->text(), dialog->count_entry->text(),
                           dialog->only_missing->isChecked());
    };
    dialog->show();
    if (QScreen *screen = dialog->screen()) {
        const QRect area = screen->geometry();
        dialog->move(area.width() / 2 - dialog->width() / 2, area.height() / 2 - dialog->height() / 2);
    }
    // The dialog may be closed before the figures arrive; the text is then dropped.
    QPointer<FusekiUpdateTreeDialog> target(dialog);
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    run_worker([target, params, prefix] {
        QString text;
        try {
            text = fuseki_update_stats_text(params, prefix);
        } catch (const std::exception &e) {
            maintenance_log().error(QStringLiteral("Error getting stats: %1").arg(QString::fromUtf8(e.what())));
            text = QStringLiteral("Stats unavailable\n(timeout or error)");
        }
        QMetaObject::invokeMethod(qApp, [target, text] {
            if (target) target->stats_label->setText(text);
        });
    });
}

// Called from the dialog's on_start. The entries are passed on as typed text, without being parsed
// here.
void FusekiViewer::_start_update_tree(FusekiUpdateTreeDialog *dialog, const QString &mode, const QString &from_id,
                                      const QString &count, bool only_missing) {
    // Closing only schedules the deletion, so the dialog survives until its own callback has
    // returned.
    if (dialog) dialog->close();
    if (maintenance_running_) return;
    auto *run = new FusekiRunWindow(
        window(), {QStringLiteral("Updating Fuseki Tree"), QSize(600, 400), QStringLiteral("🔄 Updating Fuseki Tree..."),
                   QStringLiteral("Initializing..."), 500, 12, true, QStringLiteral("⏸ Interrupt")});
    run->setAttribute(Qt::WA_DeleteOnClose);
    run->setWindowModality(Qt::ApplicationModal);
    // The request holds its own copies of the strings, because the references end with this call
    // and the worker outlives it.
    const FusekiUpdateRequest request{mode, from_id, count, only_missing};
    start_run(run, [request](const FusekiRunContext &c) { return run_fuseki_update(c, request); });
}

void FusekiViewer::_import_one_game() {
    if (maintenance_running_) return;
    const auto id = toolkit::dialogs().ask_integer(window(), QStringLiteral("Import One Game"),
                                                   QStringLiteral("Enter Game ID to import:"), 1, 1,
                                                   std::numeric_limits<int>::max());
    if (!id) return;
    auto *run = new FusekiRunWindow(window(),
                                    {QStringLiteral("Importing Game..."), QSize(500, 300), QString(),
                                     QStringLiteral("Processing game %1...").arg(*id), 0, 10, false, QString()});
    run->setAttribute(Qt::WA_DeleteOnClose);
    const qint64 game_id = *id;
    start_run(run, [game_id](const FusekiRunContext &c) { return run_fuseki_import_one(c, game_id); });
}

void FusekiViewer::_import_n_games() {
    if (maintenance_running_) return;
    FusekiImportNDialog dialog(window());
    if (dialog.exec() != QDialog::Accepted) return;
    const auto start = whole(dialog.start_entry->text());
    const auto count = whole(dialog.count_entry->text());
    // Unreadable input or a count below 1 ends the action silently, before a run window exists.
    if (!start || !count || *count < 1) return;
    // The count is capped before narrowing to int: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    const int n_games = static_cast<int>(std::min<qint64>(*count, std::numeric_limits<int>::max()));
    auto *run = new FusekiRunWindow(window(), {QStringLiteral("Importing %1 Games...").arg(n_games), QSize(600, 400),
                                               QString(), QStringLiteral("Processing %1 games...").arg(n_games), 500,
                                               12, false, QStringLiteral("Interrupt")});
    run->setAttribute(Qt::WA_DeleteOnClose);
    const qint64 start_id = *start;
    start_run(run,
              [start_id, n_games](const FusekiRunContext &c) { return run_fuseki_import_n(c, start_id, n_games); });
}

void FusekiViewer::_import_all_games() {
    if (maintenance_running_) return;
    if (!toolkit::dialogs().ask_yes_no(
            window(), QStringLiteral("Import All Games"),
            QStringLiteral("This will process ALL games in the database.\n\nThis may take a long time!\n\nContinue?")))
        return;
    auto *run = new FusekiRunWindow(window(),
                                    {QStringLiteral("Importing All Games..."), QSize(700, 500), QString(),
                                     QStringLiteral("Counting games..."), 600, 18, false, QStringLiteral("Interrupt")});
    run->setAttribute(Qt::WA_DeleteOnClose);
    start_run(run, [](const FusekiRunContext &c) { return run_fuseki_import_all(c); });
}

// Asks twice, then works outside start_run, since the viewer has to reconnect whether or not the
// recreation succeeds.
void FusekiViewer::_recreate_tree() {
    if (maintenance_running_) return;
    if (!toolkit::dialogs().ask_yes_no(window(), QStringLiteral("⚠️ WARNING: Recreate Fuseki Tree"),
                                       QStringLiteral("This will DELETE ALL fuseki data:\n\n• All fuseki positions and "
                                                      "variations\n• All game links\n\nThis action CANNOT be "
                                                      "undone!\n\nContinue?")))
        return;
    if (!toolkit::dialogs().ask_yes_no(
            window(), QStringLiteral("⚠️ FINAL CONFIRMATION"),
            QStringLiteral("Are you ABSOLUTELY SURE?\n\nALL fuseki data will be PERMANENTLY DELETED!")))
        return;
    auto *run = new FusekiRunWindow(window(), {QStringLiteral("Recreating Fuseki Tree..."), QSize(400, 200), QString(),
                                               QStringLiteral("Dropping tables..."), 0, 0, false, QString()});
    run->setAttribute(Qt::WA_DeleteOnClose);
    // This job reports through the status and result texts only, so the log would stay empty.
    run->log_area->hide();
    // The browsing connection is closed before anything is dropped and opened again afterwards.
    browser_.reset();
    // PostgreSQL needs an exclusive lock to drop a table, and a transaction left open on this
    // connection would keep the worker waiting.
    if (connection_) connection_->close();
    connection_.reset();
    set_maintenance_running(true);
    run->show();
    QPointer<FusekiViewer> self(this);
    QPointer<FusekiRunWindow> shown(run);
    auto view = run->poster();
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    run_worker([self, shown, view, params, prefix] {
        QString error;
        try {
            const auto names = games::FusekiTableNames::for_prefix(prefix);
            view->status(QStringLiteral("Dropping %1...").arg(names.tree));
            auto c = games::open_games_connection(params);
            // Counted before the recreation clears the bit, and used only for the log line. The
            // test looks at the lowest bit alone: flags 3 count, flags 2 do not.
            const qint64 flagged = c->run(QStringLiteral("SELECT count(*) FROM %1 WHERE pattern_flags & 1 = 1")
                                              .arg(names.games))
                                       .rows.value(0)
                                       .value(0)
                                       .toLongLong();
            c->close();
            // One transaction: a failure leaves the old tree and its flags as they were.
            games::recreate_fuseki_tree(params, prefix);
            // Reached only if the recreation did not throw, so the log never reports a clearing
            // that was rolled back.
            maintenance_log().info(QStringLiteral("Cleared fuseki bit in pattern_flags for %1 games").arg(flagged));
            view->status(QStringLiteral("✓ Schema recreated successfully!"));
            view->result(QStringLiteral("All fuseki tables recreated.\n\nReconnecting to database..."),
                         QStringLiteral("green"));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(qApp, [self, shown, error] {
            if (!self) return;
            self->set_maintenance_running(false);
            // Done on success and failure alike, because the browsing connection was given up
            // before the worker started. It comes before the root and figures are loaded, which
            // read through it.
            self->_connect_database();
            if (!error.isEmpty()) {
                maintenance_log().error(QStringLiteral("Error recreating tree: %1").arg(error));
                if (shown) {
                    shown->set_status(QStringLiteral("❌ Error!"));
                    shown->set_result(error, QStringLiteral("red"));
                    // The run window is brought to its final state before the message box opens,
                    // so it does not look busy behind it.
                    shown->finish();
                }
                toolkit::dialogs().show_message(self, toolkit::MessageKind::Error, QStringLiteral("Error"),
                                                QStringLiteral("Failed to recreate tree:\n%1").arg(error));
                return;
            }
            // The old position belonged to the dropped tree, so browsing starts again from the
            // root.
            self->_go_to_root();
            self->_update_stats();
            if (shown) {
                shown->set_result(
                    QStringLiteral("All fuseki tables recreated.\n\nYou can now import fuseki from games."),
                    QStringLiteral("green"));
                shown->finish();
            }
        });
    });
}

} // namespace eklo::study
