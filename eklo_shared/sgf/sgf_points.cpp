#include "eklo_shared/sgf/sgf_points.h"

namespace eklo::shared::sgf {

namespace {
const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

QString coord(int index) {
    if (index < 0 || index >= MAX_BOARD_SIZE) return QString();
    return QString(QChar::fromLatin1(LETTERS[index]));
}

QString point_text(int x, int y) {
    if (x < 0 || y < 0 || x >= MAX_BOARD_SIZE || y >= MAX_BOARD_SIZE) return QString();
    const QChar chars[2] = {QChar::fromLatin1(LETTERS[x]), QChar::fromLatin1(LETTERS[y])};
    return QString(chars, 2);
}

QString point_text(const QPoint &p) { return point_text(p.x(), p.y()); }

int letter_index(QChar letter) {
    const char16_t c = letter.unicode();
    if (c >= u'a' && c <= u'z') return c - u'a';
    if (c >= u'A' && c <= u'Z') return 26 + (c - u'A');
    return -1;
}

std::optional<QPoint> point(QStringView value, int width, int height) {
    if (value.size() != 2) return std::nullopt;
    const int x = letter_index(value[0]);
    const int y = letter_index(value[1]);
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return QPoint(x, y);
}

QList<QPoint> expand_points(const QStringList &values, int width, int height) {
    QList<QPoint> out;
    for (const QString &value : values) {
        const qsizetype colon = value.indexOf(u':');
        if (colon < 0) {
            if (auto p = point(value, width, height)) out.append(*p);
            continue;
        }
        const auto a = point(QStringView(value).left(colon), width, height);
        const auto b = point(QStringView(value).mid(colon + 1), width, height);
        if (!a || !b) continue;
        for (int x = qMin(a->x(), b->x()); x <= qMax(a->x(), b->x()); ++x) {
            for (int y = qMin(a->y(), b->y()); y <= qMax(a->y(), b->y()); ++y) out.append(QPoint(x, y));
        }
    }
    return out;
}

QList<QPoint> neighbors(const QPoint &p, int width, int height) {
    QList<QPoint> out;
    const QPoint candidates[4] = {{p.x() - 1, p.y()}, {p.x() + 1, p.y()}, {p.x(), p.y() - 1}, {p.x(), p.y() + 1}};
    for (const QPoint &c : candidates) {
        if (c.x() >= 0 && c.y() >= 0 && c.x() < width && c.y() < height) out.append(c);
    }
    return out;
}

QStringList neighbors(QStringView point_value, int width, int height) {
    QStringList out;
    const auto p = point(point_value, width, height);
    if (!p) return out;
    for (const QPoint &n : neighbors(*p, width, height)) out.append(point_text(n));
    return out;
}

} // namespace eklo::shared::sgf
