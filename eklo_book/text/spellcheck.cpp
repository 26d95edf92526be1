#include "eklo_book/text/spellcheck.h"

namespace eklo::book {

bool is_known_word(const QString &word, const QString &) { return !word.trimmed().isEmpty(); }

} // namespace eklo::book
