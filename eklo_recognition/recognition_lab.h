#pragma once
// Logic of the recognition lab that callers use without its window.
#include <QString>

namespace eklo::recognition {

// The colour ("B" or "W") of move 1 of a numbered sequence: from the colour of the stone that
// carries `number` (a text containing "Black" or "White") and the parity of the number; the
// default when the stone's colour is unknown or the number is not positive.
QString infer_sequence_first_color(int number, const QString &stone_text, const QString &default_color = "B");

} // namespace eklo::recognition
