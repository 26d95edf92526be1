/*
 * Maps points of a 19-line board through its symmetries and names the results. With 1-based
 * coordinates, 20 - v mirrors v: 4 becomes 16 and the centre 10 stays.
 */
#include "eklo_study/modes/joseki_symmetry.h"

namespace eklo::study {

QPoint apply_symmetry(int x, int y, int index) {
    switch (index) {
    case 1: return {20 - x, y};
    case 2: return {x, 20 - y};
    case 3: return {20 - x, 20 - y};
    case 4: return {y, x};
    case 5: return {20 - y, x};
    case 6: return {y, 20 - x};
    case 7: return {20 - y, 20 - x};
    default: return {x, y};
    }
}

QList<QPoint> symmetric_positions(int x, int y) {
    QList<QPoint> images;
    for (int i = 0; i < 8; ++i) images.append(apply_symmetry(x, y, i));
    return images;
}

int inverse_symmetry(int index) {
    // The quarter turns undo each other: 5 takes (4,3) to (17,4), and 6 takes (17,4) back to
    // (4,3).
    if (index == 5) return 6;
    if (index == 6) return 5;
    return index >= 0 && index < 8 ? index : 0;
}

QString symmetry_corner_name(int index) {
    static const char *const names[] = {"Top-Left", "Top-Right", "Bottom-Left", "Bottom-Right"};
    // The second modulo keeps negative indexes inside the table: -1 gives 3.
    return QString::fromLatin1(names[((index % 4) + 4) % 4]);
}

QString sgf_letters(int x, int y) {
    // The upper limit is the 26 letters, not the 19 lines.
    if (x < 1 || x > 26 || y < 1 || y > 26) return QStringLiteral("??");
    return QString(QChar(static_cast<char16_t>('a' + x - 1))) + QChar(static_cast<char16_t>('a' + y - 1));
}

} // namespace eklo::study
