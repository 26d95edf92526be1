/*
 * Runs the store imports behind three of the window's actions. They go the same way: read the
 * classifier options, ask for settings in a modal dialog, copy them into the repository's options,
 * import under a busy state, then refresh the window and show a summary. The import blocks the
 * function that started it, so events are processed at its start and at each progress report to
 * let the window repaint. An exception is shown to the user and ends the action without refresh or
 * summary.
 */
#include "eklo_problems/unified_editor/store_import_actions.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/goproblems_problems/goproblems_config.h"
#include "eklo_problems/unified_editor/store_import_dialogs.h"
#include "eklo_problems/unified_editor/store_import_texts.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_problems/unified_editor/weiqi101_config.h"

#include <QCoreApplication>
#include <QPointer>

namespace eklo::problems {

namespace {

QString message_of(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The busy cursor for the run, restored on every way out (also when the window went meanwhile).
class BusyRun {
public:
    explicit BusyRun(UnifiedProblemsEditor &editor) : editor_(&editor) { editor.set_busy(true); }
    ~BusyRun() {
        if (editor_) editor_->set_busy(false);
    }
    BusyRun(const BusyRun &) = delete;
    BusyRun &operator=(const BusyRun &) = delete;

private:
    // Events are handled during the run, so the window can be destroyed before this guard;
    // QPointer then turns null and the destructor skips the call.
    QPointer<UnifiedProblemsEditor> editor_;
};

} // namespace

void import_from_books(UnifiedProblemsEditor &editor) {
    UnifiedProblemsRepository &repo = editor.repository();
    QList<QVariantMap> books;
    ClassifierOptions types, goals;
    // All three lists are needed to build the dialog; if reading one fails, no dialog opens and
    // nothing is imported.
    try {
        books = repo.list_books();
        types = _problem_type_options(repo.list_classifier(QStringLiteral("type")));
        goals = _problem_goal_options(repo.list_classifier(QStringLiteral("goal")));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, QStringLiteral("Books Database"),
                                      QStringLiteral("Could not read books_schema:\n") + message_of(e));
        return;
    }
    const auto choice = toolkit::ask_modal(new BooksImportDialog(&editor, books, types, goals));
    // No value means the dialog was closed without Import, so the repository is left as it was.
    if (!choice) return;
    const QString title = QStringLiteral("Import from Books");
    ImportCounters counters;
    {
        BusyRun busy(editor);
        // Lets the busy state show before the import occupies the thread.
        QCoreApplication::processEvents();
        BookImportOptions options;
        options.region_override = choice->options.region_override;
        options.problem_type = choice->options.problem_type;
        options.problem_goal = choice->options.problem_goal;
        options.force_reprocess = choice->options.force_reprocess;
        options.remove_missing = choice->options.remove_missing;
        options.progress = [&editor](const ImportCounters &so_far) {
            editor.set_status(books_progress_text(so_far));
            QCoreApplication::processEvents();
        };
        try {
            // The rating is an argument of its own here, while import_external() passes it as
            // options.fallback_rating.
            counters = repo.import_books(choice->book_ids, choice->options.rating, options);
        } catch (const std::exception &e) {
            // Ends the busy state before the error box opens; the guard's destructor runs only
            // after the box has closed, and then just repeats the call.
            editor.set_busy(false);
            toolkit::dialogs().show_error(&editor, title, QStringLiteral("Import stopped:\n") + message_of(e));
            return;
        }
    }
    // The guard's block has ended, so the busy state is already off for the refresh and the
    // summary box.
    editor.refresh();
    toolkit::dialogs().show_info(&editor, title, books_summary_text(counters));
}

// `kind` picks both the display name and the settings: "goproblems" takes its own, any other value
// the weiqi101 ones. The dialog offers no list to choose from, as the whole mirror is imported.
void import_external(UnifiedProblemsEditor &editor, const QString &kind) {
    const QString name = external_display_name(kind);
    UnifiedProblemsRepository &repo = editor.repository();
    ClassifierOptions types, goals;
    try {
        types = _problem_type_options(repo.list_classifier(QStringLiteral("type")));
        goals = _problem_goal_options(repo.list_classifier(QStringLiteral("goal")));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(&editor, name, QStringLiteral("Import stopped:\n") + message_of(e));
        return;
    }
    const auto choice = toolkit::ask_modal(new ExternalImportDialog(&editor, name, types, goals));
    if (!choice) return;
    ImportCounters counters;
    {
        BusyRun busy(editor);
        // Fills the status line until the first progress report replaces it.
        editor.set_status(QStringLiteral("Importing %1…").arg(name));
        QCoreApplication::processEvents();
        ExternalImportOptions options;
        options.region_override = choice->region_override;
        options.fallback_rating = choice->rating;
        options.problem_type = choice->problem_type;
        options.problem_goal = choice->problem_goal;
        options.force_reprocess = choice->force_reprocess;
        options.remove_missing = choice->remove_missing;
        options.progress = [&editor, name](const ImportCounters &so_far) {
            editor.set_status(external_progress_text(name, so_far));
            QCoreApplication::processEvents();
        };
        try {
            // Read here, inside the guarded step: a missing or broken settings file stops the import.
            const QVariantMap mirror = kind == u"goproblems" ? goproblems::get_db_config() : weiqi101::get_db_config();
            counters = repo.import_external_database(kind, mirror, options);
        } catch (const std::exception &e) {
            editor.set_busy(false);
            toolkit::dialogs().show_error(&editor, name, QStringLiteral("Import stopped:\n") + message_of(e));
            return;
        }
    }
    editor.refresh();
    toolkit::dialogs().show_info(&editor, name, external_summary_text(counters));
}

// The handlers keep a plain pointer to the window, so they must not be called after it is gone.
// Both mirror actions share import_external() and differ only in the kind they pass.
void install_store_import_actions(UnifiedProblemsEditor &editor) {
    UnifiedProblemsEditor *w = &editor;
    editor.set_action(QStringLiteral("import_books"), [w] { import_from_books(*w); });
    editor.set_action(QStringLiteral("import_goproblems"), [w] { import_external(*w, QStringLiteral("goproblems")); });
    editor.set_action(QStringLiteral("import_101weiqi"), [w] { import_external(*w, QStringLiteral("101weiqi")); });
}

} // namespace eklo::problems
