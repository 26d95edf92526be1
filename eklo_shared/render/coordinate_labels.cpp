/*
 * Writes the label of a board line from its number.
 */
#include "eklo_shared/render/coordinate_labels.h"

#include "eklo_shared/go/column_letters.h"

namespace eklo::shared {

namespace {
const QString NUMERIC_ALPHA = QStringLiteral("123456789ABCDEFGHIJ");
} // namespace

QString coordinate_label(int index, const QString &style) {
    if (index < 1) return QString();
    if (style == COORDINATES_STANDARD_LETTERS) {
        constexpr int n = go::COLUMN_LETTER_COUNT;
        if (index <= n) return go::column_letter(index);
        const int pair = index - n - 1;
        return go::column_letter((pair / n) % n + 1) + go::column_letter(pair % n + 1);
    }
    if (index <= NUMERIC_ALPHA.size()) return NUMERIC_ALPHA.at(index - 1);
    return QString::number(index);
}

} // namespace eklo::shared
