#pragma once
// Adding a word met in the move-number review to the terms: the thesaurus beside the settings file
// and, on PostgreSQL, a draft entry of the books database's terminology schema.
#include <QString>

namespace eklo::book {

// The word trimmed, dashes made "-", its first character lower-cased; appended to the thesaurus
// when no card matches it in the language, and added as a draft term on PostgreSQL when no form of
// the language has its normalised text. A failure there is only logged.
QString add_terminology_word(const QString &source_word, const QString &language);

} // namespace eklo::book
