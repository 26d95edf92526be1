/*
 * Turns drafts into save jobs and editor proposals into drafts, without writing to the book or
 * opening a window. Jobs are (unit, draft) pairs: they are filtered for a scope, searched for
 * headings that change contents titles, and merged by unit key, and the question texts are built
 * from the same lists. A draft whose text equals its baseline counts as unchanged, which ties the
 * drafts restarted from saved text to the scope filter.
 */
#include "eklo_book/editor/translator/translator_accept.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_language.h"
#include "eklo_book/editor/translator/translator_terminology.h"

#include <QJsonArray>

namespace eklo::book::translator {

ScopeJobs scope_save_jobs(const QList<TranslationUnit> &units,
                          const std::function<JsonRecord(const QString &)> &draft_of) {
    ScopeJobs out;
    for (const TranslationUnit &unit : units) {
        const JsonRecord d = draft_of(unit.key);
        const QString text = d.text(QStringLiteral("text"));
        // An unchanged draft is passed over without being counted as skipped.
        if (d.value(QStringLiteral("text")) == d.value(QStringLiteral("baseline"))) continue;
        // A draft made for another source text is refused even if it would pass validation. An
        // approved numeric correction waives validation issues only, not a blank text or a changed
        // source.
        if (is_blank(text) || d.value(QStringLiteral("source")) != QJsonValue(unit.source) ||
            (!validate(unit.source, text).isEmpty() && !approved_numeric_correction(unit.source, text, d))) {
            ++out.skipped;
            continue;
        }
        out.jobs.append({unit, d});
    }
    return out;
}

QString scope_save_question(const QString &scope_name, const QList<UnitJob> &jobs, int skipped) {
    int pages = 0, comments = 0;
    for (const auto &[unit, draft] : jobs) {
        pages += unit.kind == QLatin1String("Page") ? 1 : 0;
        comments += unit.kind == QLatin1String("Comment") ? 1 : 0;
    }
    return QStringLiteral("Scope: %1\nSave %2 pages, %3 diagram comments?\nSkipped invalid/empty drafts: %4.\n\n"
                          "This saves current drafts, including translations not individually accepted yet. "
                          "Unapplied agent proposals are not saved. Confirm that you have reviewed these texts.")
        .arg(scope_name)
        .arg(pages)
        .arg(comments)
        .arg(skipped);
}

HeadingSync heading_sync_changes(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents,
                                 const QList<TranslationUnit> &units, const QHash<QString, JsonRecord> &drafts) {
    HeadingSync out;
    out.titles = heading_toc_jobs(jobs, contents);
    // The printed contents pages are looked up from the titles, so without a title there is
    // nothing to search for.
    if (out.titles.isEmpty()) return out;
    out.pages = linked_contents_page_jobs(out.titles, units, drafts, jobs);
    return out;
}

QString heading_sync_question(const HeadingSync &sync) {
    QStringList changes;
    for (const auto &[entry, job] : sync.titles) {
        const QString before = entry.target && !is_blank(*entry.target) ? *entry.target
                                                                        : QStringLiteral("(not translated)");
        changes << QStringLiteral("Page %1 · TOC\nBefore: %2\nAfter: %3")
                       .arg(entry.page)
                       .arg(before, job.text(QStringLiteral("text")));
    }
    QStringList pages;
    for (const auto &[unit, job] : sync.pages) pages << QString::number(unit.page);
    // The closing lines promise what Yes, No and Cancel do, so the caller's handling has to agree
    // with them.
    return changes.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\nAlso update printed contents pages: %1.\n\n")
               .arg(pages.isEmpty() ? QStringLiteral("none with a saved matching translation")
                                    : pages.join(QStringLiteral(", "))) +
           QStringLiteral("Yes: save the page, TOC titles and matching contents text together.\n"
                          "No: save the selected page(s) only.\nCancel: save nothing.");
}

QList<UnitJob> merged_jobs(const QList<UnitJob> &jobs, const QList<UnitJob> &extra) {
    QList<UnitJob> out;
    // Maps a unit key to its index in `out`, which stays valid because jobs are only appended or
    // overwritten. Jobs A, B with extras B', C give A, B', C.
    QHash<QString, qsizetype> at;
    for (const QList<UnitJob> *part : {&jobs, &extra})
        for (const UnitJob &job : *part) {
            if (const auto it = at.constFind(job.first.key); it != at.constEnd()) {
                out[*it] = job;
                continue;
            }
            at.insert(job.first.key, out.size());
            out.append(job);
        }
    return out;
}

AppliedProposal apply_proposal(const TranslationUnit &unit, JsonRecord draft, const QList<TermPair> &pairs,
                               const QString &revision) {
    AppliedProposal out;
    if (draft.text(QStringLiteral("agent")).isEmpty()) return out;
    out.had_proposal = true;
    const QString before = draft.text(QStringLiteral("text"));
    // All three adjustments come before validate(), so the checks see the final wording. A change
    // made after them would reach the draft unchecked.
    QString proposal = normalize_editor_text(unit.source, draft.text(QStringLiteral("agent")), before);
    proposal = preserve_ukrainian(unit.source, before, proposal).first;
    proposal = enforce_editor_terms(unit.source, proposal, pairs);
    QStringList issues = validate(unit.source, proposal);
    if (draft.value(QStringLiteral("source")) != QJsonValue(unit.source))
        issues.prepend(QStringLiteral("Source changed; reload and review this draft."));
    // A blocked proposal returns its issues and no draft. The caller's record is untouched, since
    // `draft` is a copy.
    if (!issues.isEmpty()) {
        out.issues = issues;
        return out;
    }
    // Set only while empty, so after several applied proposals it still holds the text from before
    // the first.
    if (draft.text(QStringLiteral("repeat_base")).isEmpty()) draft.set(QStringLiteral("repeat_base"), before);
    draft.set(QStringLiteral("text"), proposal);
    draft.set(QStringLiteral("agent"), proposal);
    draft.set(QStringLiteral("status"), QStringLiteral("Edited"));
    draft.set(QStringLiteral("issues"), QJsonArray());
    draft.set(QStringLiteral("agent_issues"), QJsonArray());
    // Terminology issues do not block the proposal as validation issues do. They are stored with
    // the draft and turn its status from "Edited" to "Needs review".
    const QStringList term_issues = terminology_issues(unit.source, proposal, pairs);
    draft.set(QStringLiteral("term_issues"), QJsonArray::fromStringList(term_issues));
    draft.set(QStringLiteral("glossary"), revision);
    draft.set(QStringLiteral("agent_glossary"), revision);
    if (!term_issues.isEmpty()) draft.set(QStringLiteral("status"), QStringLiteral("Needs review"));
    if (draft.contains(QStringLiteral("memory_replacements"))) {
        // Reused phrases that no longer stand word for word in the adjusted proposal are dropped
        // from the list.
        QJsonArray kept;
        for (const QJsonValue &v : draft.value(QStringLiteral("memory_replacements")).toArray())
            if (proposal.contains(v.toString())) kept.append(v);
        draft.set(QStringLiteral("memory_replacements"), kept);
    }
    out.draft = draft;
    return out;
}

JsonRecord saved_text_draft(const TranslationUnit &fresh) {
    JsonRecord d = new_draft(fresh);
    const QString saved = fresh.target.value_or(QString());
    d.set(QStringLiteral("text"), saved);
    // Text and baseline start equal, so scope_save_jobs passes this draft over until its text
    // changes. A unit without a saved translation gets an empty text in both.
    d.set(QStringLiteral("baseline"), saved);
    const QStringList issues = validate(fresh.source, saved);
    d.set(QStringLiteral("issues"), QJsonArray::fromStringList(issues));
    d.set(QStringLiteral("status"), issues.isEmpty() ? QStringLiteral("Existing") : QStringLiteral("Needs review"));
    return d;
}

// With no stored draft there is nothing to differ, so the answer is false.
bool differs_from_saved(const std::optional<JsonRecord> &stored, const QString &saved) {
    return stored &&
           (stored->text(QStringLiteral("text")) != saved || !stored->text(QStringLiteral("agent")).isEmpty());
}

std::optional<int> next_unaccepted_row(const QStringList &statuses, int current) {
    const int n = static_cast<int>(statuses.size());
    for (int step = 1; step <= n; ++step) {
        // With 4 rows and current 2 the visits are 3, 0, 1, 2; a negative current starts at row 0.
        // An empty list never enters the loop, so the remainder is not taken by zero.
        const int row = ((current < 0 ? -1 : current) + step) % n;
        if (statuses[row] != QLatin1String("Accepted")) return row;
    }
    return std::nullopt;
}

} // namespace eklo::book::translator
