#pragma once
// The comparison form and the hyphen variants of a term, shared by the thesaurus, the translator
// and the spell check; and the gestalt similarity ratio of two texts.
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

// 2·M / (|a| + |b|), M the characters of the matching blocks of Ratcliff–Obershelp matching
// (longest common block first, earliest in a, then in b; then both sides of it). 1.0 for two
// empty texts.
double similarity_ratio(const QString &a, const QString &b);

} // namespace eklo::book
