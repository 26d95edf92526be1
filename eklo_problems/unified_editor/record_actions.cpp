/*
 * Runs the commands that act on the problems selected in the editor window, from reading the
 * selection to refreshing the list afterwards. Commands for a single problem share one gate that
 * checks the selection and loads the record, while trashing and bulk editing work on the whole
 * list of selected ids. Those commands write through the editor's own repository, but a solution
 * coming back from the solver goes through a separate, short-lived one. Callbacks that may run
 * after the editor is gone hold a QPointer and test it first. The edit dialogs only collect
 * values; saving them is done here.
 */
#include "eklo_problems/unified_editor/record_actions.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/unified_editor/record_dialogs.h"
#include "eklo_problems/unified_editor/trash_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_solver/ui/source_bridge.h"

#include <QPointer>

namespace eklo::problems {

namespace {

QString message_of(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

std::optional<std::pair<qint64, ProblemRecord>> _one_selected_problem(UnifiedProblemsEditor &editor,
                                                                      const QString &action_title) {
    const QList<qint64> ids = editor.selected_problem_ids();
    // No selection and a multiple selection are refused alike: with 0 or 2 ids the warning appears
    // and the caller gets nothing, so ids.first() below is reached only when there is one id.
    if (ids.size() != 1) {
        toolkit::dialogs().show_warning(&editor, action_title, QStringLiteral("Select exactly one problem."));
        return std::nullopt;
    }
    std::optional<ProblemRecord> record = editor.repository().get_problem(ids.first());
    if (!record) {
        toolkit::dialogs().show_error(&editor, action_title,
                                      QStringLiteral("Problem #%1 was not found.").arg(ids.first()));
        return std::nullopt;
    }
    return std::pair{ids.first(), std::move(*record)};
}

void store_solver_solution(UnifiedProblemsEditor &editor, qint64 problem_id, const QString &sgf) {
    {
        // This scope holds the whole write. A failed update leaves it through the rethrow, so no
        // refresh is queued for a solution that was not stored.
        UnifiedProblemsRepository own(editor.repository().conn_params(), editor.repository().schemas());
        try {
            own.update_problem_sgf(problem_id, sgf, QStringLiteral("Tsumego Solver"));
        } catch (...) {
            own.close();
            throw;
        }
        own.close();
    }
    // The refresh runs later, when the editor may already be destroyed. The QPointer then reads as
    // null, whereas the reference parameter would dangle.
    QPointer<UnifiedProblemsEditor> window(&editor);
    toolkit::scheduler().after_idle(&editor, [window] {
        if (!window) return;
        try {
            window->refresh();
        } catch (const std::exception &) {
            // The window is going away; there is nothing left to refresh.
        }
    });
}

solver::SolverApp *open_in_solver(UnifiedProblemsEditor &editor) {
    const QString title = QStringLiteral("Solver");
    const auto chosen = _one_selected_problem(editor, title);
    if (!chosen) return nullptr;
    const auto &[id, record] = *chosen;
    // The save callback outlives this function, while id is only a name for a part of chosen,
    // which dies on return. The copy gives the callback a value of its own.
    const qint64 problem_id = id;
    const QString sgf = record.value(QStringLiteral("canonical_sgf")).toString();
    // An SGF of spaces or line breaks counts as missing. This gets an information box rather than
    // an error, but the caller sees the same null as for a bad selection or a failed start.
    if (sgf.trimmed().isEmpty()) {
        toolkit::dialogs().show_info(&editor, title, QStringLiteral("Problem #%1 has no SGF.").arg(problem_id));
        return nullptr;
    }
    try {
        const QString label = QStringLiteral("Problems Database #%1").arg(problem_id);
        const QVariant goal = record.value(QStringLiteral("problem_goal"));
        QPointer<UnifiedProblemsEditor> window(&editor);
        solver::SolverDelivery delivery;
        delivery.save_label = label;
        // A null or empty goal is not passed on, so catalog_goal then keeps its default.
        if (!goal.isNull() && !goal.toString().isEmpty()) delivery.catalog_goal = goal.toString();
        delivery.save_callback = [window, problem_id](const QString &solution) {
            // The throw tells the solver that the save did not happen; a quiet return would make
            // the solution look stored. Failures inside store_solver_solution reach the solver the
            // same way.
            if (!window) throw core::RuntimeError(QStringLiteral("The problems window is closed."));
            store_solver_solution(*window, problem_id, solution);
        };
        solver::SolverApp *solver = solver::deliver_sgf_to_solver(sgf, label, delivery);
        if (solver) editor.keep_solver_window(solver);
        return solver;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(
            &editor, title, QStringLiteral("Could not open problem #%1:\n%2").arg(problem_id).arg(message_of(e)));
        return nullptr;
    }
}

void send_to_vedav_adaredid(UnifiedProblemsEditor &editor) {
    const auto chosen = _one_selected_problem(editor, QStringLiteral("Send to VedavAdaredid"));
    // The selection is checked before the callback, so a wrong selection shows its warning even
    // when no callback is set. With one valid problem and no callback, nothing happens at all.
    if (!chosen || !editor.has_problem_selected_callback()) return;
    editor.problem_selected_callback()(chosen->first, chosen->second.to_map());
    // Reached only after the callback returns normally; an exception from it passes to the caller
    // and leaves the status text as it was.
    editor.set_status(QStringLiteral("Problem #%1 sent to VedavAdaredid").arg(chosen->first));
}

QWidget *edit_selected_sgf(UnifiedProblemsEditor &editor) {
    const QString title = QStringLiteral("Edit SGF");
    const auto chosen = _one_selected_problem(editor, title);
    if (!chosen) return nullptr;
    try {
        QVariantMap settings;
        // The owner's map is copied, so changes to settings here do not reach it. Without such a
        // map the window starts from an empty one.
        if (const QVariantMap *map = toolkit::owner_settings_map(editor.parentWidget())) settings = *map;
        auto *window = new input::VedavAdaredidWindow(&editor, settings);
        window->editor().import_sgf_content(chosen->second.value(QStringLiteral("canonical_sgf")).toString(), 0);
        UnifiedProblemsEditor *owner = &editor; // the problem editor is the window's child: it never outlives it
        // The first callback writes the edited SGF through the editor's own repository, unlike the
        // solver path, and the second reloads the list.
        window->configure_unified_problem_edit(
            chosen->first, [owner](qint64 id, const QString &sgf) { owner->repository().update_problem_sgf(id, sgf); },
            [owner] { owner->refresh(); });
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, title,
                                      QStringLiteral("Could not open VedavAdaredid:\n") + message_of(e));
        return nullptr;
    }
}

void move_selected_to_trash(UnifiedProblemsEditor &editor) {
    // The ids are read once, before the question, so the number the user confirms and the problems
    // that are moved come from the same list, even if the selection changes in between.
    const QList<qint64> ids = editor.selected_problem_ids();
    if (ids.isEmpty()) return;
    const QString title = QStringLiteral("Move to Trash");
    if (!toolkit::dialogs().ask_yes_no(
            &editor, title,
            QStringLiteral("Move exactly %1 selected problem(s) to Trash?\n\nThey can be restored later.")
                .arg(ids.size())))
        return;
    try {
        const auto [batch, moved] = editor.repository().trash_problems(ids);
        const qint64 batch_id = batch;
        const int count = moved;
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title,
                                     QStringLiteral("Moved: %1\nDeletion batch: #%2").arg(count).arg(batch_id));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, title, QStringLiteral("Nothing was moved:\n") + message_of(e));
    }
}

TrashDialog *open_trash(UnifiedProblemsEditor &editor) {
    QPointer<UnifiedProblemsEditor> window(&editor);
    // The dialog is shown without waiting and stays open after this function returns, so its
    // callback tests the window on each call.
    auto *dialog = new TrashDialog(&editor, editor.repository(), [window] {
        if (window) window->refresh();
    });
    dialog->show();
    return dialog;
}

namespace {

RecordClassifiers read_record_classifiers(UnifiedProblemsRepository &repo) {
    // The four lists are matched to the members of RecordClassifiers by position, so changing the
    // order here or there would mix them up.
    return {repo.list_classifier(QStringLiteral("type")), repo.list_classifier(QStringLiteral("goal")),
            repo.list_classifier(QStringLiteral("tag")), repo.list_classifier(QStringLiteral("difficulty"))};
}

} // namespace

bool edit_selected_record(UnifiedProblemsEditor &editor) {
    const QString title = QStringLiteral("Edit Record");
    const auto chosen = _one_selected_problem(editor, title);
    if (!chosen) return false;
    const qint64 id = chosen->first;
    // Read once before the loop, so a reopened dialog offers the same lists. An error here goes to
    // the caller, because the try block starts later.
    const RecordClassifiers classifiers = read_record_classifiers(editor.repository());
    std::optional<RecordEdit> typed;
    for (;;) {
        // Each round needs a new dialog because saving closes the previous one. It is built from
        // the record as first loaded, and restore then lays the refused values over it.
        auto *dialog = new ProblemRecordDialog(&editor, chosen->second, classifiers);
        if (typed) dialog->restore(*typed);
        const std::optional<RecordEdit> edit = toolkit::ask_modal(dialog);
        if (!edit) return false;
        try {
            // An unclassified type or unspecified goal comes from the dialog as no value and is
            // handed over as a null string.
            editor.repository().update_problem_record(
                id, edit->rating, edit->problem_type.value_or(QString()), edit->problem_goal.value_or(QString()),
                edit->rating_uncertain, edit->quality_status, edit->texts, edit->tag_codes, edit->metadata);
            editor.refresh();
            return true;
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(&editor, title,
                                          QStringLiteral("Could not save problem #%1:\n%2").arg(id).arg(message_of(e)));
            // The refused values come back in a new dialog instead of being lost with the old one.
            typed = edit;
        }
    }
}

// Gives 0 when nothing is selected, when the dialog is cancelled and when the update fails, so 0
// alone does not say which. Unlike Edit Record, a failed update does not bring the dialog back.
int bulk_edit_selected(UnifiedProblemsEditor &editor) {
    const QString title = QStringLiteral("Bulk Edit");
    const QList<qint64> ids = editor.selected_problem_ids();
    if (ids.isEmpty()) {
        toolkit::dialogs().show_warning(&editor, title, QStringLiteral("Select one or more problems."));
        return 0;
    }
    const auto update = toolkit::ask_modal(
        new BulkEditDialog(&editor, static_cast<int>(ids.size()), read_record_classifiers(editor.repository())));
    if (!update) return 0;
    try {
        // Uses the ids read before the dialog opened, which are also the ones its title counts.
        const int count = editor.repository().bulk_update_problems(ids, *update);
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, QStringLiteral("Updated problems: %1").arg(count));
        return count;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, title,
                                      QStringLiteral("Could not update selected problems:\n") + message_of(e));
        return 0;
    }
}

void install_record_actions(UnifiedProblemsEditor &editor) {
    // The actions hold a plain pointer to the editor, not a QPointer, so they must not run after
    // it is destroyed. What the functions return is dropped here.
    editor.set_action(QStringLiteral("edit_record"), [w = &editor] { edit_selected_record(*w); });
    editor.set_action(QStringLiteral("bulk_edit"), [w = &editor] { bulk_edit_selected(*w); });
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("solver"), [w] { open_in_solver(*w); });
    editor.set_action(QStringLiteral("edit_sgf"), [w] { edit_selected_sgf(*w); });
    editor.set_action(QStringLiteral("trash_selected"), [w] { move_selected_to_trash(*w); });
    editor.set_action(QStringLiteral("open_trash"), [w] { open_trash(*w); });
}

} // namespace eklo::problems
