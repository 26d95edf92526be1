/*
 * Converts between SGF letter pairs and 0-based board points, leaving the letter rules to the Go
 * kernel's codec. Text that gives no point on the board is nullopt in point(), and the list
 * functions drop it without a report, so a caller cannot tell from their result that a value was
 * skipped.
 */
#include "eklo_shared/sgf/sgf_points.h"

#include "eklo_shared/go/sgf_codec.h"

#include <QSet>

namespace eklo::shared::sgf {

QString coord(int index) {
    // A null QChar must be caught here, because QString(letter) would turn it into a one-character
    // text.
    const QChar letter = go::sgf::letter(index);
    return letter.isNull() ? QString() : QString(letter);
}

QString point_text(int x, int y) { return go::sgf::point_text_zero_based(x, y); }

QString point_text(const QPoint &p) { return go::sgf::point_text_zero_based(p.x(), p.y()); }

int letter_index(QChar letter) { return go::sgf::letter_index(letter); }

std::optional<QPoint> point(QStringView value, int width, int height) {
    return go::sgf::parse_point_zero_based(value, width, height);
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
        // One bad corner drops the whole rectangle; ":cc" fails on its empty left side.
        if (!a || !b) continue;
        // Sorting each axis accepts any two opposite corners: "ca:ac" gives x 0..2 and y 0..2,
        // nine points from (0,0), (0,1) on. Overlapping values leave duplicates in the list.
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

bool is_point_list_property(QStringView name) {
    static const QSet<QString> names = {"B",  "W",  "AB", "AW", "AE", "TR", "SQ",
                                        "CR", "MA", "SL", "TB", "TW", "DD", "VW"};
    return names.contains(name.toString());
}

bool is_point_pair_property(QStringView name) { return name == u"AR" || name == u"LN"; }

} // namespace eklo::shared::sgf
