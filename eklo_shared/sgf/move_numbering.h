#pragma once
// The first move number of a line: the dialect property MN[n]. Generated trees write it on the first
// move node of a line; set_move_number_start writes it on the root. Readers accept either.
#include <QString>
#include <QVariant>

namespace eklo::shared {

// The value as a decimal whole number (blanks around it and a sign allowed), the default when it
// does not read as one; never below 1. Raises nothing.
int coerce_move_number_start(const QVariant &value, int default_value = 1);
int coerce_move_number_start(QStringView value, int default_value = 1);

// The first "MN[<digits>]" anywhere in the text through coerce_move_number_start; the default
// without one. Raises nothing.
int extract_move_number_start(QStringView sgf_text, int default_value = 1);

// The text with MN[start] in the root node: an existing root MN is replaced, else it goes right
// after the opening "(;". A start of 1 or less removes every MN of the text. Text without "(;"
// comes back unchanged.
QString set_move_number_start(const QString &sgf, int start);

} // namespace eklo::shared
