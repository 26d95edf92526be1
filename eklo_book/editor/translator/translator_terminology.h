#pragma once
// Bringing drafts up to a changed terminology in place: only whole-word occurrences with an
// unambiguous letter case and formatting are replaced, everything doubtful becomes a review
// issue, a batch is stored all or nothing with an undo record, and every term list is kept by its
// revision so that a draft's old terms can be found later.
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_book/text/text_inline_atoms.h"

#include <QRegularExpression>
#include <optional>

namespace eklo::book::translator {

class DraftStore;

inline const QString LAST_UPDATE = QStringLiteral("@terminology:last_update");

QString revision_of(const QList<TermPair> &pairs);
QString remember_terms(const DraftStore &store, const QList<TermPair> &pairs);
std::optional<QList<TermPair>> previous_terms(const DraftStore &store, const QString &revision);
QRegularExpression term_pattern(const QString &term);
QList<text::Atom> editable_atoms(const QString &line, bool captions = false);

struct TermUpdate {
    QString text;
    QList<QPair<QString, QString>> changes; // (occurrence as found, replacement)
    QStringList issues;
};
TermUpdate update_text(const QString &source, const QString &text, const QList<TermPair> &old_pairs,
                       const QList<TermPair> &pairs, bool captions = false, bool longest = false);
QString enforce_editor_terms(const QString &source, const QString &proposal, const QList<TermPair> &pairs);

struct PreparedUpdate {
    std::optional<JsonRecord> draft; // nothing: left as it was
    QList<QPair<QString, QString>> changes;
    QStringList issues;
};
PreparedUpdate prepare_update(const JsonRecord &draft, const QString &source, const QList<TermPair> &pairs,
                              const std::optional<QList<TermPair>> &old_pairs);

struct UpdateJob {
    TranslationUnit unit;
    std::optional<JsonRecord> draft;
};
// The report: one item per job ({"page", "kind", "changes", "issues"}). ValueError "Draft <key>
// changed. ..." when a draft changed meanwhile; then nothing is stored.
QList<JsonRecord> apply_updates(const DraftStore &store, const QList<UpdateJob> &jobs, const QList<TermPair> &pairs);
// The number of drafts restored; 0 when there is nothing to undo.
int undo_update(const DraftStore &store);

} // namespace eklo::book::translator
