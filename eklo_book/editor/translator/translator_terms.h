#pragma once
// The term tools and answer repairs of the translator core: editor answers mended to a text that
// validates, terminology hints, the term list from the thesaurus, capital initials of terms, and
// the page range of a translation scope.
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace eklo::book::translator {

using TermPair = QPair<QString, QString>; // (Russian, Ukrainian)

QString normalize_editor_text(const QString &source, const QString &target,
                              const std::optional<QString> &reference = std::nullopt);
QStringList terminology_issues(const QString &source, const QString &target, const QList<TermPair> &pairs);
QString closest_term_variant(const QString &source_term, const QStringList &candidates, const QString &preferred);
QString preserve_term_initials(const QString &source, const QString &target, const QList<TermPair> &pairs);
// ValueError for a term with a tab or line break, or two cards translating one Russian form apart.
QList<TermPair> glossary_pairs(const QList<thesaurus::ThesaurusEntry> &entries, const QList<TermPair> &overrides = {},
                               bool preserve_variants = false);
// ValueError with the window's message when the scope cannot be placed.
QPair<int, int> scope_range(const QList<int> &pages, int current, const QString &scope,
                            const QList<int> &heading_pages = {}, std::optional<int> start = std::nullopt,
                            std::optional<int> end = std::nullopt);

} // namespace eklo::book::translator
