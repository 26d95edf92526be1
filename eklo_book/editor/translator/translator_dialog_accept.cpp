// The translator's road into the book: one draft or a scope saved with the contents titles their
// headings imply, editor proposals applied, saved texts loaded back for editing, drafts carried
// over diagram-layout changes, the unit list reloaded, and the next text not saved yet.
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_accept.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QJsonArray>
#include <QJsonObject>

namespace eklo::book::translator {

namespace {

// Thrown as the exception text, so it reaches the user through core::error_text in the error box
// of whichever action was refused.
const QString LOCKED_OUT = QStringLiteral(
    "This book is being processed in another window; local edits were not saved.");

// The book lock for one batch of draft writes, or the refusal as an error.
class HeldLock {
public:
    // Throwing from the constructor means that a HeldLock which exists is a lock really held. Code
    // after the declaration needs no check of its own, but each use has to sit under a try that
    // turns the refusal into a message.
    explicit HeldLock(GeminiJournal &journal) : lock_(journal) {
        if (!lock_.held()) throw core::RuntimeError(LOCKED_OUT);
    }

private:
    DraftWriteLock lock_;
};

} // namespace

// Returns the jobs unchanged when no heading among them touches a contents title or when the user
// answers No, the enlarged list on Yes, and nullopt on Cancel. Callers treat nullopt as a silent
// stop, so nothing may be written before this returns.
std::optional<QList<UnitJob>> TranslatorDialog::prepare_heading_sync(const QList<UnitJob> &jobs) {
    QList<TranslationUnit> contents = repo->toc_snapshot();
    // Without a contents snapshot, the listed units of kind "Contents" stand in for it, so
    // headings can still be matched.
    if (contents.isEmpty())
        for (const QString &key : order)
            if (units[key].kind == QLatin1String("Contents")) contents << units[key];
    if (heading_toc_jobs(jobs, contents).isEmpty()) return jobs;
    QList<TranslationUnit> all;
    QHash<QString, JsonRecord> drafts;
    // This uses draft() and not readable_draft(), so a damaged record ends the preparation with an
    // exception instead of being replaced by a new draft. Both callers catch it before the book is
    // touched.
    for (const QString &key : order) {
        all << units[key];
        drafts.insert(key, draft(key));
    }
    const HeadingSync sync = heading_sync_changes(jobs, contents, all, drafts);
    // The answer has three states: empty for Cancel, false to save the jobs without the contents,
    // true to add the linked pages and titles.
    const std::optional<bool> answer = toolkit::dialogs().ask_yes_no_cancel(
        this, QStringLiteral("Update heading and TOC together?"), heading_sync_question(sync));
    if (!answer) return std::nullopt;
    if (!*answer) return jobs;
    return merged_jobs(jobs, sync.pages + sync.titles);
}

// Brings drafts and the in-memory units into line with texts the book already holds. It must run
// after accept_many has succeeded, because it marks each job "Accepted" without checking anything
// itself.
void TranslatorDialog::mark_saved_jobs(QList<UnitJob> &jobs) {
    // save_jobs calls this while its own HeldLock on the same journal is alive, so DraftWriteLock
    // has to grant a nested hold. A refusal here would be reported as a draft that could not
    // follow the book.
    HeldLock lock(*journal);
    for (auto &[unit, d] : jobs) {
        const QString text = d.text(QStringLiteral("text"));
        // A unit whose source is Ukrainian is edited in place, so the saved text becomes its new
        // source too. With source "A" edited to "B", the draft's source, its baseline and the
        // unit's source and target all end as "B". This has to come before unit.source is read
        // back from the draft on the next line.
        if (unit.source_language == QLatin1String("uk")) d.set(QStringLiteral("source"), text);
        unit.source = d.text(QStringLiteral("source"));
        unit.target = text;
        d.set(QStringLiteral("baseline"), text);
        d.set(QStringLiteral("status"), QStringLiteral("Accepted"));
        d.set(QStringLiteral("glossary"), revision);
        d.set(QStringLiteral("issues"), QJsonArray());
        // The draft is stored before the unit is replaced in memory. If put throws, the units
        // entry for this job keeps its former texts, while the jobs before it are already updated.
        store->put(unit.key, d);
        units[unit.key] = unit;
    }
    // Saving a heading can also change contents titles that were not among the jobs, so their
    // targets are read back from the repository. The contains check matters: units[] on an
    // unlisted key would insert an empty unit that has no place in order.
    for (const TranslationUnit &toc : repo->toc_snapshot())
        if (units.contains(toc.key)) units[toc.key].target = toc.target;
}

// Saves the jobs in one transaction; false (with the box shown) when nothing was saved or the
// drafts could not follow the book.
bool TranslatorDialog::save_jobs(QList<UnitJob> &jobs, const QString &title, const QString &suffix) {
    // The batch holds pointers to the elements inside jobs, so jobs must not grow, shrink or be
    // reassigned until accept_many has returned.
    QList<AcceptJob> batch;
    for (auto &[unit, d] : jobs) batch.append({&unit, &d});
    // The drafts must follow the book at once, so the book is written only while their lock is held.
    std::optional<HeldLock> lock;
    // A refused lock and a refused save both end here with nothing saved, which is why the
    // caller's suffix can say so. The optional is declared outside the try so that the lock
    // outlives it and still covers mark_saved_jobs below.
    try {
        lock.emplace(*journal);
        repo->accept_many(batch);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e) + suffix);
        return false;
    }
    try {
        mark_saved_jobs(jobs);
    } catch (const std::exception &e) {
        // The book already holds the texts: say so rather than let the failure look like a refusal.
        toolkit::dialogs().show_error(
            this, QStringLiteral("Translator"),
            QStringLiteral("The translation was saved to the book, but its draft could not be updated: %1")
                .arg(core::error_text(e)));
        // Some drafts may have been updated before the failure, so the list is redrawn from what
        // is stored. Returning false keeps the caller from putting its success line in the status.
        refresh_list();
        return false;
    }
    return true;
}

// Goes on unless the save reported false and the pane still differs from its stored draft. An
// empty result from guarded_save passes, and so does a false one when no edit would be lost. The
// box repeats the status line, where guarded_save left its reason, so nothing may set the status
// in between.
bool TranslatorDialog::pane_stored(const QString &title, const QString &suffix) {
    if (guarded_save() != std::optional<bool>(false) || !unsaved_edit()) return true;
    // Going on would save or reload an older text than the one shown and lose the edit.
    toolkit::dialogs().show_error(this, title, status->text() + suffix);
    return false;
}

// Stores the pane, checks the draft, asks about changed numbers and linked contents, and then
// saves through save_jobs. Each refusal returns before the book is written.
void TranslatorDialog::accept() {
    if (busy || !current) return;
    if (!pane_stored(QStringLiteral("Cannot accept"))) return;
    const TranslationUnit unit = units[*current];
    JsonRecord d = readable_draft(*current);
    const QString text = d.text(QStringLiteral("text"));
    if (is_blank(text)) {
        // An empty text differs from its source "only in numbers" when the source's tokens are all numbers, and
        // would wipe the book's text once confirmed.
        toolkit::dialogs().show_error(this, QStringLiteral("Cannot accept"),
                                      QStringLiteral("No completed translation."));
        return;
    }
    const QStringList issues = validate(unit.source, text);
    // An approval already kept in the draft lets the same correction through without asking again,
    // for instance after an earlier save failed.
    if (!issues.isEmpty() && !approved_numeric_correction(unit.source, text, d)) {
        const QList<NumericCorrection> lines = numeric_correction_details(unit.source, text);
        // No numeric details means the issues are of another kind, and those cannot be confirmed
        // away: the save is refused with the issue list.
        if (lines.isEmpty()) {
            toolkit::dialogs().show_error(this, QStringLiteral("Cannot accept"), issues.join(u'\n'));
            return;
        }
        QStringList parts{QStringLiteral("The edited text changes plain numbers while keeping other protected symbols "
                                         "and paragraph breaks. Confirm these corrections against the book before "
                                         "saving.")};
        // The question stays readable by showing at most five lines, each side cut to 180
        // characters. With 8 changed lines, five are shown, followed by "…and 3 more changed
        // lines."
        for (qsizetype i = 0; i < std::min<qsizetype>(5, lines.size()); ++i)
            parts << QStringLiteral("Line %1:\nSource: %2\nEdited: %3")
                         .arg(lines[i].line)
                         .arg(lines[i].source_line.left(180), lines[i].target_line.left(180));
        QString message = parts.join(QStringLiteral("\n\n"));
        if (lines.size() > 5) message += QStringLiteral("\n\n…and %1 more changed lines.").arg(lines.size() - 5);
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Review corrected numbers"), message,
                                           toolkit::DefaultAnswer::No))
            return;
        QJsonObject approval;
        // The digests tie the approval to this exact pair of source and edited text, not to the
        // unit in general.
        approval.insert(QStringLiteral("source_sha256"), digest(unit.source));
        approval.insert(QStringLiteral("target_sha256"), digest(text));
        d.set(QStringLiteral("reviewed_numeric_correction"), approval);
        // The approval stays with the draft even when the save below fails.
        try {
            // The lock lives just for this try block. It is released before the heading question
            // opens, so the drafts are not kept locked while the user decides, and save_jobs takes
            // it again for the save itself.
            HeldLock lock(*journal);
            store->put(unit.key, d);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("Cannot accept"), core::error_text(e));
            return;
        }
    }
    std::optional<QList<UnitJob>> jobs;
    try {
        jobs = prepare_heading_sync({{unit, d}});
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Cannot accept"), core::error_text(e));
        return;
    }
    // The user cancelled the heading question: the book is unchanged, but an approval given above
    // is already in the draft.
    if (!jobs) return;
    if (!save_jobs(*jobs, QStringLiteral("Cannot accept"))) return;
    refresh_list();
    QString line = QStringLiteral("Page %1: Ukrainian translation saved to the book.").arg(unit.page);
    // More than one job means the user agreed to save linked contents too: one page with two
    // titles reads "3 texts". Otherwise last_toc_updates tells whether the repository changed
    // titles by itself during the save.
    if (jobs->size() > 1)
        line = QStringLiteral("Page %1, TOC and linked contents translations saved together (%2 texts).")
                   .arg(unit.page)
                   .arg(jobs->size());
    else if (repo->last_toc_updates() > 0)
        line = QStringLiteral("Page %1 saved; %2 TOC titles updated automatically.")
                   .arg(unit.page)
                   .arg(repo->last_toc_updates());
    set_status(line);
    if (reuse_phrases->isChecked()) {
        // The book is already written at this point, so a failing memory refresh changes the
        // status line and does not undo or report a failed save.
        try {
            refresh_memory();
        } catch (const std::exception &) {
            set_status(QStringLiteral(
                "Translation saved to book. Knowledge memory sync failed; retry via Draft → Translation memory."));
        }
    }
}

// Saves the scope as one batch: the jobs and any contents changes go to a single save_jobs call,
// so a refusal leaves the book without any of them.
void TranslatorDialog::accept_scope() {
    if (busy) return;
    if (!pane_stored(QStringLiteral("Scope not saved"), QStringLiteral("\nNo texts in this batch were saved."))) return;
    QList<TranslationUnit> chosen;
    try {
        chosen = selected_units();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Save scope"), core::error_text(e));
        return;
    }
    // readable_draft gives a new draft for a damaged record, so one bad record does not stop the
    // whole scope from being saved.
    ScopeJobs scoped = scope_save_jobs(chosen, [this](const QString &key) { return readable_draft(key); });
    if (scoped.jobs.isEmpty()) {
        set_status(QStringLiteral("No changed, valid drafts to save in this scope. Skipped: %1.").arg(scoped.skipped));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Save scope to book"),
                                       scope_save_question(scope->currentText(), scoped.jobs, scoped.skipped),
                                       toolkit::DefaultAnswer::No))
        return;
    const QString not_saved = QStringLiteral("\nNo texts in this batch were saved.");
    std::optional<QList<UnitJob>> jobs;
    try {
        jobs = prepare_heading_sync(scoped.jobs);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Scope not saved"), core::error_text(e) + not_saved);
        return;
    }
    if (!jobs) return;
    if (!save_jobs(*jobs, QStringLiteral("Scope not saved"), not_saved)) return;
    refresh_list();
    const int titles = repo->last_toc_updates();
    // The number of texts comes from the list after the heading question, so it can exceed the
    // number confirmed before it: 12 drafts with 2 linked titles added are reported as 14.
    set_status(titles > 0
                   ? QStringLiteral("Saved %1 texts; %2 TOC titles updated automatically. Skipped: %3.")
                         .arg(jobs->size())
                         .arg(titles)
                         .arg(scoped.skipped)
                   : QStringLiteral("Saved %1 texts to the book. Skipped: %2.").arg(jobs->size()).arg(scoped.skipped));
    if (reuse_phrases->isChecked()) {
        try {
            refresh_memory();
        } catch (const std::exception &) {
            set_status(QStringLiteral("Saved %1 texts. Knowledge memory sync failed; retry via Draft → Translation "
                                      "memory.")
                           .arg(jobs->size()));
        }
    }
}

// Moves editor proposals into drafts and leaves the book alone; the results still have to be saved
// with accept or accept_scope.
void TranslatorDialog::apply_scope() {
    if (busy) return;
    if (!pane_stored(QStringLiteral("Apply scope"))) return;
    QList<TranslationUnit> chosen;
    try {
        // The terms are refreshed first because pairs and revision are handed to apply_proposal
        // below; older ones would judge the proposals by an outdated terminology.
        refresh_terms();
        chosen = selected_units();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Apply scope"), core::error_text(e));
        return;
    }
    int applied = 0, none = 0;
    QStringList blocked;
    try {
        HeldLock lock(*journal);
        for (const TranslationUnit &unit : chosen) {
            // Each unit ends in one of three ways: no proposal, a proposal without a resulting
            // draft (blocked, with its issues listed), or a draft to store. Ten units might give 6
            // applied, 3 without a proposal and 1 blocked.
            const AppliedProposal result = apply_proposal(unit, draft(unit.key), pairs, revision);
            if (!result.had_proposal) {
                ++none;
            } else if (!result.draft) {
                blocked << QStringLiteral("Page %1: ").arg(unit.page) + result.issues.join(QStringLiteral("; "));
            } else {
                store->put(unit.key, *result.draft);
                ++applied;
            }
        }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Apply scope"), core::error_text(e));
        return;
    }
    refresh_list();
    // The open unit may be among those changed, so the pane is filled again; otherwise it would go
    // on showing the text from before the proposal.
    show_current();
    set_status(QStringLiteral("Applied %1 editor proposals to drafts. No proposal: %2; blocked: %3. Use Save to write "
                              "to the book.")
                   .arg(applied)
                   .arg(none)
                   .arg(blocked.size()));
    if (!blocked.isEmpty())
        toolkit::dialogs().show_warning(this, QStringLiteral("Some editor proposals were not applied"),
                                        blocked.join(QStringLiteral("\n\n")));
}

void TranslatorDialog::next_issue() {
    QStringList statuses;
    // Stays -1 when no unit is open or the open one is not in the tree. One status is appended per
    // row, so an index into statuses is also a row number.
    int at = -1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString key = tree->topLevelItem(i)->data(0, Qt::UserRole).toString();
        statuses << draft_status(readable_draft(key), units[key].source, revision);
        if (current && key == *current) at = i;
    }
    const std::optional<int> row = next_unaccepted_row(statuses, at);
    if (!row) {
        set_status(QStringLiteral("All texts are accepted."));
        return;
    }
    select(tree->topLevelItem(*row)->data(0, Qt::UserRole).toString());
}

// Replaces order and units together, since other methods look up units by the keys in order. The
// tree, the pane and current are left as they are, so callers store the pane first and redraw
// afterwards.
void TranslatorDialog::replace_units(const QList<TranslationUnit> &fresh) {
    order.clear();
    units.clear();
    for (const TranslationUnit &u : fresh) {
        order << u.key;
        units.insert(u.key, u);
    }
}

void TranslatorDialog::rebuild_list() {
    {
        // Clearing the tree can emit selection signals, which would run handlers halfway through
        // the rebuild. The inner block ends the silence before refresh_list fills the tree again.
        QSignalBlocker quiet(tree);
        tree->clear();
    }
    refresh_list();
}

void TranslatorDialog::edit_saved_text() {
    if (busy) return;
    if (!pane_stored(QStringLiteral("Edit saved book text"))) return;
    try {
        // The scope is taken from the present listing, then matched by key against freshly loaded
        // texts. Units that are gone from the book, or have no Ukrainian text there, drop out;
        // order and units stay untouched until the user has agreed.
        const QList<TranslationUnit> chosen = selected_units();
        const QList<TranslationUnit> fresh = repo->load();
        QHash<QString, TranslationUnit> by_key;
        for (const TranslationUnit &u : fresh) by_key.insert(u.key, u);
        QList<TranslationUnit> saved;
        for (const TranslationUnit &u : chosen)
            if (by_key.contains(u.key) && by_key[u.key].target && !is_blank(*by_key[u.key].target))
                saved << by_key[u.key];
        if (saved.isEmpty()) {
            set_status(QStringLiteral("No saved Ukrainian text in the selected scope. Nothing was replaced."));
            return;
        }
        int differing = 0;
        // Counts the drafts that would be replaced by a different text. At zero no question is
        // asked, because loading loses no wording.
        for (const TranslationUnit &u : saved) differing += differs_from_saved(store->get(u.key), *u.target) ? 1 : 0;
        if (differing > 0 &&
            !toolkit::dialogs().ask_yes_no(
                this, QStringLiteral("Edit saved book text"),
                QStringLiteral(
                    "Load %1 saved Ukrainian texts from the book?\n%2 local drafts/proposals differ and will "
                    "remain available in Draft → Saved versions.\nThe book is not changed until you press "
                    "Save.")
                    .arg(saved.size())
                    .arg(differing),
                toolkit::DefaultAnswer::No))
            return;
        {
            HeldLock lock(*journal);
            for (const TranslationUnit &u : saved) store->put(u.key, saved_text_draft(u));
        }
        replace_units(fresh);
        bool keep = false;
        // The open unit stays open if its text was loaded; otherwise the first loaded one is
        // shown.
        for (const TranslationUnit &u : saved) keep = keep || (current && u.key == *current);
        const QString show = keep ? *current : saved.front().key;
        // The pane still shows the text from before the load. Emptying current first means that
        // text belongs to no unit while the list is rebuilt and the new selection is made.
        current.reset();
        rebuild_list();
        select(show);
        translation->setFocus();
        set_status(QStringLiteral("Loaded %1 saved texts for editing; %2 untranslated/missing texts skipped. Edit the "
                                  "right pane or use Edit with agent, then Save to book.")
                       .arg(saved.size())
                       .arg(chosen.size() - saved.size()));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Edit saved book text"), core::error_text(e));
    }
}

// Carries drafts over to changed page sources without retranslating. Pages without a draft, or
// whose draft already has the current source, are passed over and appear in neither list.
void TranslatorDialog::sync_book_layout() {
    if (busy) return;
    if (!pane_stored(QStringLiteral("Sync book layout"))) return;
    try {
        const QList<TranslationUnit> fresh = repo->load();
        QList<int> updated, skipped;
        {
            HeldLock lock(*journal);
            for (const TranslationUnit &u : fresh) {
                if (u.kind != QLatin1String("Page")) continue;
                const std::optional<JsonRecord> stored = store->get(u.key);
                if (!stored || stored->value(QStringLiteral("source")) == QJsonValue(u.source)) continue;
                // An empty result means the draft could not be carried over: its record stays as
                // stored and the page number goes to the list for manual work.
                if (const std::optional<JsonRecord> moved = rebase_diagram_layout(*stored, u.source)) {
                    store->put(u.key, *moved);
                    updated << u.page;
                } else {
                    skipped << u.page;
                }
            }
        }
        // The units are exchanged after the drafts were stored and the lock released, so the
        // redraw below compares the moved drafts with the sources they were moved to.
        replace_units(fresh);
        refresh_list();
        show_current();
        JsonRecord fields;
        QJsonArray pages_updated, pages_skipped;
        for (int p : updated) pages_updated.append(p);
        for (int p : skipped) pages_skipped.append(p);
        fields.set(QStringLiteral("pages"), pages_updated);
        fields.set(QStringLiteral("skipped"), pages_skipped);
        journal->log(QStringLiteral("layout_synced"), fields);
        journal->resume_after_source_refresh(fresh);
        QStringList listed;
        // Skipped pages 12 and 40 are shown as "[12, 40]"; for updated pages the box gives just
        // their number.
        for (int p : skipped) listed << QString::number(p);
        toolkit::dialogs().show_info(
            this, QStringLiteral("Sync book layout"),
            QStringLiteral("Updated layout in %1 drafts. Translation wording was preserved.\nPrevious versions are "
                           "available in Draft → Saved versions.\n")
                    .arg(updated.size()) +
                (skipped.isEmpty()
                     ? QStringLiteral("All saved drafts match the current source.")
                     : QStringLiteral("Pages requiring manual review: [%1]").arg(listed.join(QStringLiteral(", ")))));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Sync book layout"), core::error_text(e));
    }
}

void TranslatorDialog::reload() {
    if (busy) return;
    if (!pane_stored(QStringLiteral("Reload"))) return;
    try {
        replace_units(repo->load());
        refresh_terms();
        rebuild_list();
        // The check runs against the rebuilt tree, so a unit that is no longer in the book gives
        // way to the first row. With an empty tree nothing is selected and current stays empty.
        QString show = current && row(*current) ? *current : QString();
        if (show.isEmpty() && tree->topLevelItemCount() > 0)
            show = tree->topLevelItem(0)->data(0, Qt::UserRole).toString();
        current.reset();
        if (!show.isEmpty()) select(show);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Reload"), core::error_text(e));
    }
}

} // namespace eklo::book::translator
