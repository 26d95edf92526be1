#pragma once
// The texts written beside a board's lines.
//
// "numeric_alpha" (the default) counts 1..9 then A..J up to 19 lines; "standard_letters" uses
// A..T without I. Larger boards go on readably: numeric_alpha writes the line number from 20 on
// ("20".."52"); standard_letters goes on to Z (25 lines) and then uses letter pairs without I
// ("AA", "AB", ..., "AZ", "BA", ...).
#include <QString>

namespace eklo::shared {

inline const QString COORDINATES_NUMERIC_ALPHA = QStringLiteral("numeric_alpha");
inline const QString COORDINATES_STANDARD_LETTERS = QStringLiteral("standard_letters");

// The label of 1-based line `index` (a column counted from the left or a row counted from the
// bottom); an empty text below 1. An unknown style counts as numeric_alpha.
QString coordinate_label(int index, const QString &style);

} // namespace eklo::shared
