/*
 * Gathers problem ids from the editor's settings and selection, then passes them to the problem
 * book dialog or appends them to a saved draft. The settings map holds both the current ids, under
 * DRAFT_IDS_KEY, and the named drafts, under DRAFTS_KEY. Creating a book starts from the current
 * ids plus the selection, while editing or extending a draft replaces the current ids with that
 * draft's, so a later create carries on from it. The dialog writes back through callbacks that
 * save into the same settings.
 */
#include "eklo_problems/unified_editor/problem_book_actions.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/problem_book_dialog/problem_book_drafts.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_draft_selector.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QPointer>

namespace eklo::problems {

namespace pb = problem_book;

namespace {

// Prepares what both ways of opening the dialog share. The callbacks hold the editor through a
// QPointer, so a call that comes after the editor is destroyed does nothing. The draft names are a
// snapshot taken here and do not follow later saves.
pb::ProblemBookDialogArgs draft_callbacks(UnifiedProblemsEditor &editor) {
    QPointer<UnifiedProblemsEditor> w(&editor);
    pb::ProblemBookDialogArgs args;
    args.on_draft_change = [w](const QList<qint64> &ids) {
        if (w) w->save_ui_settings({{pb::DRAFT_IDS_KEY, pb::ids_value(pb::_merge_problem_ids(pb::ids_value(ids)))}});
    };
    // The settings are read when the callback runs, not when it is made, so a save builds on the
    // drafts stored by then.
    args.on_save_draft = [w](const QString &name, const QList<qint64> &ids, const pb::DraftSettings &options) {
        if (w) w->save_ui_settings(pb::saved_draft_values(w->settings(), name, pb::ids_value(ids), options));
    };
    args.draft_names = pb::read_problem_book_drafts(editor.settings()).keys();
    return args;
}

QString failure(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

void create_problem_book(UnifiedProblemsEditor &editor) {
    try {
        // The stored ids go in before the selection. A missing settings entry reads as an empty
        // list, which leaves the selection alone.
        const QList<qint64> ids = pb::_merge_problem_ids(QList<QVariantList>{
            editor.settings().value(pb::DRAFT_IDS_KEY).toList(), pb::ids_value(editor.selected_problem_ids())});
        pb::open_problem_book_dialog(&editor, &editor.repository(), pb::ids_value(ids), draft_callbacks(editor));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, QStringLiteral("Create Problem Book"),
                                      QStringLiteral("Could not open the generator:\n%1").arg(failure(e)));
    }
}

void edit_problem_book_draft(UnifiedProblemsEditor &editor) {
    const pb::Drafts drafts = pb::read_problem_book_drafts(editor.settings());
    if (drafts.isEmpty()) {
        toolkit::dialogs().show_info(&editor, QStringLiteral("Edit Problem Book Draft"),
                                     QStringLiteral("There are no saved drafts yet."));
        return;
    }
    // The selector yields no name when nothing was chosen; returning here leaves the settings
    // untouched.
    const auto name = pb::select_problem_book_draft(&editor, drafts);
    if (!name) return;
    try {
        const QList<qint64> ids = drafts.value(*name);
        // The draft's ids replace the current ones instead of being merged with them, so problems
        // collected earlier do not slip into the opened draft.
        editor.save_ui_settings({{pb::DRAFT_IDS_KEY, pb::ids_value(ids)}});
        pb::ProblemBookDialogArgs args = draft_callbacks(editor);
        args.draft_name = *name;
        const auto options = pb::read_problem_book_draft_settings(editor.settings());
        // A draft may have ids but no stored options; the dialog arguments then keep their default
        // settings.
        if (options.contains(*name)) args.draft_settings = options.value(*name);
        pb::open_problem_book_dialog(&editor, &editor.repository(), pb::ids_value(ids), std::move(args));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, QStringLiteral("Edit Problem Book Draft"),
                                      QStringLiteral("Could not open the draft:\n%1").arg(failure(e)));
    }
}

void add_selected_to_problem_book_draft(UnifiedProblemsEditor &editor) {
    const QList<qint64> selected = editor.selected_problem_ids();
    if (selected.isEmpty()) {
        toolkit::dialogs().show_warning(&editor, QStringLiteral("Add to Book Draft"),
                                        QStringLiteral("Select one or more problems in the main list."));
        return;
    }
    const pb::Drafts drafts = pb::read_problem_book_drafts(editor.settings());
    if (drafts.isEmpty()) {
        toolkit::dialogs().show_info(&editor, QStringLiteral("Add to Book Draft"),
                                     QStringLiteral("There are no saved drafts. Create and save a Draft first."));
        return;
    }
    const auto name = pb::select_problem_book_draft(
        &editor, drafts, QStringLiteral("Add Problems to Draft"),
        QStringLiteral("Add %1 selected problem(s) to:").arg(selected.size()), QStringLiteral("Add"));
    if (!name) return;
    try {
        // The append returns a new set of drafts with its counts. Both keys are written in one
        // call, so the stored draft and the current ids end up with the same list.
        const pb::DraftAppend result = pb::_append_problem_ids_to_draft(drafts, *name, pb::ids_value(selected));
        editor.save_ui_settings({{pb::DRAFTS_KEY, pb::drafts_value(result.drafts)},
                                 {pb::DRAFT_IDS_KEY, pb::ids_value(result.drafts.value(*name))}});
        toolkit::dialogs().show_info(
            &editor, QStringLiteral("Add to Book Draft"),
            QStringLiteral("Draft: %1\nAdded: %2\nDuplicates skipped: %3\nProblems in draft: %4")
                .arg(*name)
                .arg(result.added)
                .arg(result.skipped)
                .arg(result.drafts.value(*name).size()));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, QStringLiteral("Add to Book Draft"),
                                      QStringLiteral("Could not update the Draft:\n%1").arg(failure(e)));
    }
}

// The actions capture a plain pointer, so they must not run once the editor is gone.
void install_problem_book_actions(UnifiedProblemsEditor &editor) {
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("book_create"), [w] { create_problem_book(*w); });
    editor.set_action(QStringLiteral("book_edit"), [w] { edit_problem_book_draft(*w); });
    editor.set_action(QStringLiteral("book_add_selected"), [w] { add_selected_to_problem_book_draft(*w); });
}

} // namespace eklo::problems
