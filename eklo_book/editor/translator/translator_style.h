#pragma once
// The house style sent with every translation and editing request to a language model, and its
// revision label, which enters the translator fingerprint of drafts.
#include <QString>

namespace eklo::book::translator {

inline constexpr const char *STYLE_REVISION = "natural-ukrainian-3";
const QString &UKRAINIAN_STYLE();

} // namespace eklo::book::translator
