/*
 * Each action takes the window's import slot through ImportRun, gathers its input through modal
 * dialogs, and returns without changing the database when the user cancels or nothing is found.
 * The imports mark the window busy only after the last dialog, pass the work to the functions in
 * file_imports, and clear the busy mark before they refresh the editor and show the summary.
 * Database work runs inside guarded, so an exception ends in an error box while the ImportRun
 * object outside it still gives the slot back. install_file_import_actions ties the actions to
 * their names in the editor.
 */
#include "eklo_problems/unified_editor/file_import_actions.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/unified_editor/file_imports.h"
#include "eklo_problems/unified_editor/import_dialogs.h"
#include "eklo_problems/unified_editor/split_preview_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QCoreApplication>
#include <QPointer>

namespace eklo::problems {

namespace {

// Goes to the status line, not into a box; the refused action then simply returns.
const QString IMPORT_RUNNING = QStringLiteral("An import is still running.");

// The option lists a dialog offers, read together just before it opens.
struct Classifiers {
    ClassifierOptions types, goals;
};

// Queries the repository on each call, so the actions call it inside guarded, where a failed read
// ends in the error box.
Classifiers read_classifiers(UnifiedProblemsEditor &editor) {
    return {_problem_type_options(editor.repository().list_classifier(QStringLiteral("type"))),
            _problem_goal_options(editor.repository().list_classifier(QStringLiteral("goal")))};
}

// Marks the window busy for one import: refuses a second one and Close, shows the busy cursor, and
// undoes both on every way out.
class ImportRun {
public:
    // ok_ records whether this object got the slot. A refused run must not release it, since it
    // belongs to the import still going on.
    explicit ImportRun(UnifiedProblemsEditor &editor) : editor_(&editor) {
        ok_ = editor.begin_import();
        if (!ok_) editor.set_status(IMPORT_RUNNING);
    }
    // Runs on early returns too, and after guarded has handled an exception. The QPointer is
    // tested because it turns null once the window is destroyed. Clearing busy here again does no
    // more than repeat what an action did before its summary.
    ~ImportRun() {
        if (ok_ && editor_) {
            editor_->set_busy(false);
            editor_->end_import();
        }
    }
    // A copy with ok_ set would call end_import a second time for a single begin_import.
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;
    explicit operator bool() const { return ok_; }
    // Kept apart from the constructor because the slot is needed from the first dialog on, but the
    // busy cursor only once the dialogs are done. Call it only on a run that tested true.
    void busy() { editor_->set_busy(true); }

private:
    QPointer<UnifiedProblemsEditor> editor_;
    bool ok_ = false;
};

// The error box of a failure outside the per-item step; the action ends without a summary.
template <class Fn>
void guarded(UnifiedProblemsEditor &editor, const QString &title, Fn fn) {
    // Catches what escapes the import as a whole, such as a failed classifier read or a lost
    // connection. Busy is cleared first, or the box would wait for an answer under the busy
    // cursor.
    try {
        fn();
    } catch (const std::exception &e) {
        editor.set_busy(false);
        toolkit::dialogs().show_error(&editor, title,
                                      QStringLiteral("The import failed:\n") + QString::fromUtf8(e.what()));
    }
}

// The callback keeps a reference to the editor, so it must not outlive it. repaint_every is a
// divisor and must not be 0.
ImportProgress status_progress(UnifiedProblemsEditor &editor, const QString &prefix, int repaint_every) {
    return [&editor, prefix, repaint_every](int index, int total, const ImportStats &stats) {
        editor.set_status(batch_progress_text(prefix, index, total, stats));
        // The import holds the thread, so the new text is painted only when events are processed.
        // This also delivers clicks, which is why the slot must be held meanwhile. With 23
        // families and a step of 10 it happens at 10, 20 and, through index == total, 23.
        if (index % repaint_every == 0 || index == total) QCoreApplication::processEvents();
    };
}

// The format's own pattern comes first; "All files" lets the user pick files with another
// extension too.
toolkit::FileRequest files_request(const QString &title, const QString &label, const QString &pattern) {
    toolkit::FileRequest request;
    request.title = title;
    request.types = {{label, pattern}, {QStringLiteral("All files"), QStringLiteral("*.*")}};
    return request;
}

} // namespace

void add_sgf_files(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("SGF Import");
    guarded(editor, title, [&] {
        const QStringList paths = toolkit::dialogs().ask_open_files(
            &editor, files_request(QStringLiteral("SGF Problems"), QStringLiteral("SGF"), QStringLiteral("*.sgf")));
        if (paths.isEmpty()) return;
        const Classifiers c = read_classifiers(editor);
        const auto choice = ask_modal(new RegionDialog(&editor, QStringLiteral("Imported Problem"), c.types, c.goals));
        // An empty result means the dialog was cancelled. Nothing has been stored yet, so there is
        // nothing to undo.
        if (!choice) return;
        run.busy();
        // With no root, each record is identified by its full resolved path, and all files picked
        // this way share one source code. No progress callback is passed, so the status line does
        // not count along.
        ImportStats stats = import_sgf_files(
            editor.repository(), paths,
            {QStringLiteral("file_archive"), QStringLiteral("SGF files and archives"), std::nullopt}, *choice);
        // Done before refresh, so that the editor reads the state after the cleanup.
        stats.orphans = editor.repository().cleanup_orphan_problems();
        editor.set_busy(false);
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, sgf_stats_text(stats));
    });
}

void batch_import_sgf(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("Batch SGF Import");
    guarded(editor, title, [&] {
        const Classifiers c = read_classifiers(editor);
        const auto batch = ask_modal(new BatchImportDialog(&editor, QStringLiteral("SGF"), c.types, c.goals));
        if (!batch) return;
        // Any letter case, as the DGR search.
        const QStringList paths = find_files_with_extension(batch->folder, QStringLiteral(".sgf"), batch->recursive);
        // Leaving here also keeps the pruning below from running with an empty list of seen files
        // when the folder holds no match.
        if (paths.isEmpty()) {
            toolkit::dialogs().show_warning(&editor, title, QStringLiteral("No .sgf files were found."));
            return;
        }
        run.busy();
        // The step of 25 matches the interval of the reports, so each one repaints: 60 files
        // report at 25, 50 and 60.
        ImportStats stats = import_sgf_files(editor.repository(), paths,
                                             {batch->source_code, batch->source_name, batch->folder}, batch->choice,
                                             status_progress(editor, QStringLiteral("Batch SGF"), 25));
        editor.set_busy(false);
        // Pruning needs the finished stats.seen, so it follows the import. It comes before the
        // orphan cleanup so that problems which lose their last source row here are moved to Trash
        // in the same run.
        if (batch->remove_missing)
            stats.removed = editor.repository().prune_source_items(batch->source_code, stats.seen);
        stats.orphans = editor.repository().cleanup_orphan_problems();
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, batch_sgf_stats_text(stats));
    });
}

void add_dgr_files(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("DGR Import");
    guarded(editor, title, [&] {
        const QStringList paths = toolkit::dialogs().ask_open_files(
            &editor, files_request(QStringLiteral("DGR Problems"), QStringLiteral("DGR"), QStringLiteral("*.dgr")));
        if (paths.isEmpty()) return;
        const Classifiers c = read_classifiers(editor);
        const auto choice = ask_modal(
            new RegionDialog(&editor, QStringLiteral("Imported DGR Problem"), c.types, c.goals));
        if (!choice) return;
        run.busy();
        // The chosen paths are grouped into families first, and progress counts families. No
        // pruning or orphan cleanup follows, so those two counters stay 0 in the summary.
        const ImportStats stats = _import_dgr_families(
            editor.repository(), dgr::families_for_selection(paths),
            {QStringLiteral("dgr_files"), QStringLiteral("DGR files"), std::nullopt}, *choice,
            status_progress(editor, QStringLiteral("DGR"), 10));
        editor.set_busy(false);
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, _dgr_stats_text(stats));
    });
}

void batch_import_dgr(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("Batch DGR Import");
    guarded(editor, title, [&] {
        const Classifiers c = read_classifiers(editor);
        const auto batch = ask_modal(new BatchImportDialog(&editor, QStringLiteral("DGR"), c.types, c.goals));
        if (!batch) return;
        // Files are searched first and grouped afterwards; the folder's subfolders take part only
        // if the dialog said so.
        const QList<dgr::DgrFamily> families = dgr::collect_dgr_families(
            find_files_with_extension(batch->folder, QStringLiteral(".dgr"), batch->recursive));
        if (families.isEmpty()) {
            toolkit::dialogs().show_warning(&editor, title, QStringLiteral("No .dgr files were found."));
            return;
        }
        run.busy();
        ImportStats stats = _import_dgr_families(editor.repository(), families,
                                                 {batch->source_code, batch->source_name, batch->folder}, batch->choice,
                                                 status_progress(editor, QStringLiteral("DGR"), 10));
        editor.set_busy(false);
        if (batch->remove_missing)
            stats.removed = editor.repository().prune_source_items(batch->source_code, stats.seen);
        stats.orphans = editor.repository().cleanup_orphan_problems();
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, _dgr_stats_text(stats));
    });
}

void split_horizontal_sgf_files(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("Split SGF Import");
    guarded(editor, title, [&] {
        const QStringList paths = toolkit::dialogs().ask_open_files(
            &editor, files_request(QStringLiteral("Select Full-Board SGFs to Split"), QStringLiteral("SGF"),
                                   QStringLiteral("*.sgf")));
        if (paths.isEmpty()) return;
        // The files are split before any dialog because the preview shows the resulting parts.
        const SplitRows found = collect_split_rows(paths);
        if (found.rows.isEmpty()) {
            toolkit::dialogs().show_error(&editor, QStringLiteral("Split SGF"), no_split_parts_message(found));
            return;
        }
        const Classifiers c = read_classifiers(editor);
        const auto split = ask_modal(new HorizontalSplitPreviewDialog(
            &editor, found.rows, c.types, c.goals, static_cast<int>(found.errors.size()), found.empty));
        if (!split) return;
        run.busy();
        // Takes both the full list of parts and what the dialog returned for them; the summary
        // counts the latter.
        const ImportStats stats = import_split_rows(editor.repository(), found.rows, split->rows, split->choice);
        editor.set_busy(false);
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title,
                                     split_summary_text(static_cast<int>(split->rows.size()), stats, found.empty,
                                                        static_cast<int>(found.errors.size())));
    });
}

void cleanup_orphans(UnifiedProblemsEditor &editor) {
    ImportRun run(editor);
    if (!run) return;
    const QString title = QStringLiteral("Trash Orphans");
    // Asked while the slot is already held, so no import can start behind the question.
    if (!toolkit::dialogs().ask_yes_no(&editor, title,
                                       QStringLiteral("Move canonical problems that no longer have source links to "
                                                      "Trash?")))
        return;
    guarded(editor, title, [&] {
        const int count = editor.repository().cleanup_orphan_problems();
        editor.refresh();
        toolkit::dialogs().show_info(&editor, title, QStringLiteral("Moved to Trash: %1").arg(count));
    });
}

void install_file_import_actions(UnifiedProblemsEditor &editor) {
    // The handlers copy this plain pointer, so they may run only while the editor exists.
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("add_sgf"), [w] { add_sgf_files(*w); });
    editor.set_action(QStringLiteral("batch_sgf"), [w] { batch_import_sgf(*w); });
    editor.set_action(QStringLiteral("add_dgr"), [w] { add_dgr_files(*w); });
    editor.set_action(QStringLiteral("batch_dgr"), [w] { batch_import_dgr(*w); });
    editor.set_action(QStringLiteral("trash_orphans"), [w] { cleanup_orphans(*w); });
    editor.set_action(QStringLiteral("split_full_board"), [w] { split_horizontal_sgf_files(*w); });
}

} // namespace eklo::problems
