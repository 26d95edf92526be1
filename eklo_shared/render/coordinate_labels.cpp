#include "eklo_shared/render/coordinate_labels.h"

namespace eklo::shared {

namespace {
const QString NUMERIC_ALPHA = QStringLiteral("123456789ABCDEFGHIJ");
const QString LETTERS_WITHOUT_I = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
} // namespace

QString coordinate_label(int index, const QString &style) {
    if (index < 1) return QString();
    if (style == COORDINATES_STANDARD_LETTERS) {
        const int n = static_cast<int>(LETTERS_WITHOUT_I.size());
        if (index <= n) return LETTERS_WITHOUT_I.at(index - 1);
        const int pair = index - n - 1;
        return QString(LETTERS_WITHOUT_I.at((pair / n) % n)) + LETTERS_WITHOUT_I.at(pair % n);
    }
    if (index <= NUMERIC_ALPHA.size()) return NUMERIC_ALPHA.at(index - 1);
    return QString::number(index);
}

} // namespace eklo::shared
