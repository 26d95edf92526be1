#pragma once
// The spell check's word test for the review of OCR texts. Until the dictionaries and the Go
// terminology are built in, every word counts as known, so no word is flagged as doubtful.
#include <QString>

namespace eklo::book {

bool is_known_word(const QString &word, const QString &language = QStringLiteral("ru"));

} // namespace eklo::book
