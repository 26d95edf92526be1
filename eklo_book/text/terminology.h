#pragma once
// The comparison form and the hyphen variants of a term, shared by the thesaurus, the translator
// and the spell check; and the gestalt similarity ratio of two texts.
#include "eklo_core/sequence_matcher.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace eklo::book {

// Trimmed, each run of white space one space, fully case-folded ("ß" becomes "ss").
QString normalize_term(const QString &text);
// Full Unicode case folding (ICU): "ß" becomes "ss".
QString full_case_fold(const QString &text);
// A word of two or three letter-only parts joined by hyphens: the text and every joining of its
// parts by "-", " " and nothing; any other text alone.
QStringList compound_forms(const QString &text);
// The lookup words of term values: of each value with a non-empty lookup form, every compound
// form of that form and every run of word characters, apostrophes and hyphens longer than one
// character.
QSet<QString> terminology_words(const QStringList &values);
// Makes the spell check read the thesaurus again at its next check.
void refresh_terminology();
// The spell check registers what it forgets on refresh_terminology.
void set_terminology_refresh_hook(std::function<void()> hook);

// The Ratcliff–Obershelp ratio of the common layer.
using core::similarity_ratio;

} // namespace eklo::book
