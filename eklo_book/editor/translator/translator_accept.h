#pragma once
// What accepting translations decides without a window: which drafts of a scope may be saved,
// the contents titles and printed contents pages a saved heading carries along, the questions
// asked before a save, an editor proposal applied to its draft, drafts restarted from the book's
// saved texts, and the next text that is not saved yet.
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_book/editor/translator/translator_toc.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace eklo::book::translator {

// Drafts of a scope that may be saved: changed since their baseline, not blank, on the unit's
// current source, and valid (or an approved numeric correction).
struct ScopeJobs {
    QList<UnitJob> jobs;
    int skipped = 0;
};
ScopeJobs scope_save_jobs(const QList<TranslationUnit> &units,
                          const std::function<JsonRecord(const QString &)> &draft_of);
QString scope_save_question(const QString &scope_name, const QList<UnitJob> &jobs, int skipped);

// The contents titles proposed by the jobs' headings and the printed contents pages naming them.
// ValueError with the contents jobs' messages.
struct HeadingSync {
    QList<UnitJob> titles, pages;
    bool empty() const { return titles.isEmpty(); }
};
HeadingSync heading_sync_changes(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents,
                                 const QList<TranslationUnit> &units, const QHash<QString, JsonRecord> &drafts);
QString heading_sync_question(const HeadingSync &sync);
// The jobs followed by the extra ones; a later job for a unit replaces the earlier one in its place.
QList<UnitJob> merged_jobs(const QList<UnitJob> &jobs, const QList<UnitJob> &extra);

// An editor proposal made fit for its draft and checked. No proposal: neither a draft nor issues.
struct AppliedProposal {
    std::optional<JsonRecord> draft; // the draft with the proposal as its text
    QStringList issues;              // why it was blocked
    bool had_proposal = false;
};
AppliedProposal apply_proposal(const TranslationUnit &unit, JsonRecord draft, const QList<TermPair> &pairs,
                               const QString &revision);

// A draft restarted from the book's saved Ukrainian text of the unit.
JsonRecord saved_text_draft(const TranslationUnit &fresh);
// The saved text's draft no longer matches the book, or holds an editor proposal.
bool differs_from_saved(const std::optional<JsonRecord> &stored, const QString &saved);

// The first row after `current` (wrapping round, ending on `current` itself) whose status is not
// "Accepted"; nothing when every row is accepted.
std::optional<int> next_unaccepted_row(const QStringList &statuses, int current);

} // namespace eklo::book::translator
