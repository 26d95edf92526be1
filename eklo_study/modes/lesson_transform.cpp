/*
 * Point arithmetic on a 19 by 19 board counted from 1: the symmetry comes first and the corner
 * flip second, and a flip mirrors with 20 - v, so 4 becomes 16. Expected moves and accepted images
 * use the same order, which keeps them comparable with one click.
 */
#include "eklo_study/modes/lesson_transform.h"

#include "eklo_study/modes/joseki_symmetry.h"

namespace eklo::study {

namespace {
bool on_board(int x, int y) { return x >= 1 && x <= 19 && y >= 1 && y <= 19; }
} // namespace

QPoint corner_flip(const QPoint &p, int corner) {
    const int x = (corner == 1 || corner == 3) ? 20 - p.x() : p.x();
    const int y = (corner == 2 || corner == 3) ? 20 - p.y() : p.y();
    return {x, y};
}

QPoint transform_point(int x, int y, int symmetry, int corner) {
    if (!on_board(x, y)) return {x, y};
    return corner_flip(apply_symmetry(x, y, symmetry), corner);
}

QList<LessonMove> transform_variation(const QList<LessonMove> &moves, int symmetry, int corner) {
    QList<LessonMove> out;
    out.reserve(moves.size());
    for (const auto &[colour, x, y] : moves) {
        const QPoint p = transform_point(x, y, symmetry, corner);
        out.append({colour, p.x(), p.y()});
    }
    return out;
}

// A move off the board has no other images. The list may repeat points, since a point on a mirror
// axis maps to itself (10 stays 10).
QList<QPoint> accepted_images(int x, int y, bool first_move, int symmetry, int corner) {
    QList<QPoint> images;
    if (!on_board(x, y)) return images;
    if (first_move) {
        const QPoint image = apply_symmetry(x, y, symmetry);
        for (int other = 0; other < 4; ++other)
            if (other != corner) images.append(corner_flip(image, other));
    } else {
        for (int other = 0; other < 8; ++other)
            if (other != symmetry) images.append(corner_flip(apply_symmetry(x, y, other), corner));
    }
    return images;
}

} // namespace eklo::study
