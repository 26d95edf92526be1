#include "eklo_shared/go/column_letters.h"

namespace eklo::go {

QString column_letter(int column) {
    if (column < 1 || column > COLUMN_LETTER_COUNT) return {};
    return QString(QChar(COLUMN_LETTERS[column - 1]));
}

int column_of_letter(QStringView letter) {
    const QStringView l = letter.trimmed();
    if (l.size() != 1) return 0;
    const char16_t c = l.front().toUpper().unicode();
    for (int k = 0; k < COLUMN_LETTER_COUNT; ++k)
        if (COLUMN_LETTERS[k] == c) return k + 1;
    return 0;
}

} // namespace eklo::go
