#pragma once
// Board column letters as diagrams, coordinates and engines print them: A..Z without I, so 25
// columns. The one table of the suite; SGF point letters are sgf_codec.h's.
#include <QString>
#include <QStringView>

namespace eklo::go {

inline constexpr char16_t COLUMN_LETTERS[] = u"ABCDEFGHJKLMNOPQRSTUVWXYZ";
inline constexpr int COLUMN_LETTER_COUNT = 25;

// The letter of 1-based column `column`; an empty text outside 1..25.
QString column_letter(int column);
// The 1-based column of one letter in either case (spaces around it ignored); 0 for "I", any other
// text, or no letter.
int column_of_letter(QStringView letter);

} // namespace eklo::go
