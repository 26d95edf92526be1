#include "eklo_problems/unified_editor/record_actions.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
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
        UnifiedProblemsRepository own(editor.repository().conn_params(), editor.repository().schemas());
        try {
            own.update_problem_sgf(problem_id, sgf, QStringLiteral("Tsumego Solver"));
        } catch (...) {
            own.close();
            throw;
        }
        own.close();
    }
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
    const qint64 problem_id = id;
    const QString sgf = record.value(QStringLiteral("canonical_sgf")).toString();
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
        if (!goal.isNull() && !goal.toString().isEmpty()) delivery.catalog_goal = goal.toString();
        delivery.save_callback = [window, problem_id](const QString &solution) {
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
    if (!chosen || !editor.has_problem_selected_callback()) return;
    editor.problem_selected_callback()(chosen->first, chosen->second.to_map());
    editor.set_status(QStringLiteral("Problem #%1 sent to VedavAdaredid").arg(chosen->first));
}

QWidget *edit_selected_sgf(UnifiedProblemsEditor &editor) {
    const QString title = QStringLiteral("Edit SGF");
    const auto chosen = _one_selected_problem(editor, title);
    if (!chosen) return nullptr;
    try {
        QVariantMap settings;
        if (const QVariantMap *map = toolkit::owner_settings_map(editor.parentWidget())) settings = *map;
        auto *window = new input::VedavAdaredidWindow(&editor, settings);
        window->editor().import_sgf_content(chosen->second.value(QStringLiteral("canonical_sgf")).toString(), 0);
        UnifiedProblemsEditor *owner = &editor; // the problem editor is the window's child: it never outlives it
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
    auto *dialog = new TrashDialog(&editor, editor.repository(), [window] {
        if (window) window->refresh();
    });
    dialog->show();
    return dialog;
}

void install_record_actions(UnifiedProblemsEditor &editor) {
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("solver"), [w] { open_in_solver(*w); });
    editor.set_action(QStringLiteral("edit_sgf"), [w] { edit_selected_sgf(*w); });
    editor.set_action(QStringLiteral("trash_selected"), [w] { move_selected_to_trash(*w); });
    editor.set_action(QStringLiteral("open_trash"), [w] { open_trash(*w); });
}

} // namespace eklo::problems
