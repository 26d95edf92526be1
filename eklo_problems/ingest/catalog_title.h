#pragma once
#include <QString>

namespace eklo::problems {

// The comparable form of a catalogue title: NFKC, full case folding, every run of characters other
// than letters, digits and "_" made one blank, trimmed.
QString normalize_catalog_title(const QString &title);
// Full case folding alone ("Straße" and "STRASSE" fold alike), for searches.
QString full_case_fold(const QString &text);

} // namespace eklo::problems
