/*
 * Computes grid positions from line coordinates and turns grids and point maps into JSON and back.
 * Columns and rows count from 1 in GridPoint, while h_lines and v_lines are indexed from 0, so
 * point_at shifts by one. to_json writes the crossings as derived data; from_json ignores them and
 * relies on the two line lists, which must agree with grid_size. Point maps use the "x,y" key text
 * as their object names.
 */
#include "eklo_recognition/types.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

namespace eklo::recognition {

QString grid_point_key(const GridPoint &p) { return QStringLiteral("%1,%2").arg(p.x).arg(p.y); }

// Splits at the first comma, so "3,2" gives column 3, row 2, while "3,2,1" fails because "2,1" is
// not a number. out is written only on success, and no range is checked: "0,-4" parses too.
bool parse_grid_point_key(const QString &key, GridPoint &out) {
    const qsizetype comma = key.indexOf(u',');
    if (comma < 0) return false;
    bool okx = false, oky = false;
    const int x = key.left(comma).trimmed().toInt(&okx);
    const int y = key.mid(comma + 1).trimmed().toInt(&oky);
    if (!okx || !oky) return false;
    out = {x, y};
    return true;
}

std::vector<QPointF> GridInfo::intersections() const {
    std::vector<QPointF> out;
    out.reserve(h_lines.size() * v_lines.size());
    for (double y : h_lines)
        for (double x : v_lines) out.emplace_back(x, y);
    return out;
}

// Point (3, 2) reads v_lines[2] and h_lines[1]. at() throws std::out_of_range off the grid; a
// coordinate of 0 becomes a huge index after the cast and throws as well.
QPointF GridInfo::point_at(const GridPoint &p) const {
    return {v_lines.at(static_cast<size_t>(p.x - 1)), h_lines.at(static_cast<size_t>(p.y - 1))};
}

static QJsonArray numbers(const std::vector<double> &values) {
    QJsonArray a;
    for (double v : values) a.append(v);
    return a;
}

static std::vector<double> read_numbers(const QJsonValue &value) {
    std::vector<double> out;
    // An entry that is not a number reads as 0 and keeps its place, and a value that is not an
    // array gives an empty list.
    for (const QJsonValue &v : value.toArray()) out.push_back(v.toDouble());
    return out;
}

QJsonObject GridInfo::to_json() const {
    QJsonObject o;
    o.insert(QStringLiteral("grid_size"), QJsonArray{grid_size.width(), grid_size.height()});
    o.insert(QStringLiteral("h_lines"), numbers(h_lines));
    o.insert(QStringLiteral("v_lines"), numbers(v_lines));
    QJsonArray points;
    for (const QPointF &p : intersections()) points.append(QJsonArray{p.x(), p.y()});
    o.insert(QStringLiteral("intersections"), points);
    const auto sides = [](const GridEdges &e) {
        return QJsonObject{{QStringLiteral("top"), e.top},
                           {QStringLiteral("bottom"), e.bottom},
                           {QStringLiteral("left"), e.left},
                           {QStringLiteral("right"), e.right}};
    };
    o.insert(QStringLiteral("edges"), sides(edges));
    o.insert(QStringLiteral("line_ends"), sides(line_ends));
    QJsonArray stars;
    for (const GridPoint &p : star_points) stars.append(QJsonArray{p.x, p.y});
    o.insert(QStringLiteral("star_points"), stars);
    o.insert(QStringLiteral("cell_size"), cell_size);
    o.insert(QStringLiteral("line_thickness"), line_thickness);
    o.insert(QStringLiteral("method"), method);
    return o;
}

GridInfo GridInfo::from_json(const QJsonObject &json) {
    const QJsonArray size = json.value(QStringLiteral("grid_size")).toArray();
    if (size.size() != 2) throw core::ValueError(QStringLiteral("grid information without grid_size"));
    GridInfo g;
    g.grid_size = QSize(size.at(0).toInt(), size.at(1).toInt());
    g.h_lines = read_numbers(json.value(QStringLiteral("h_lines")));
    g.v_lines = read_numbers(json.value(QStringLiteral("v_lines")));
    if (static_cast<int>(g.v_lines.size()) != g.grid_size.width() ||
        static_cast<int>(g.h_lines.size()) != g.grid_size.height())
        throw core::ValueError(QStringLiteral("grid information lines do not match grid_size"));
    const auto sides = [&](const char *key) {
        const QJsonObject e = json.value(QLatin1String(key)).toObject();
        return GridEdges{e.value(QStringLiteral("top")).toBool(), e.value(QStringLiteral("bottom")).toBool(),
                         e.value(QStringLiteral("left")).toBool(), e.value(QStringLiteral("right")).toBool()};
    };
    g.edges = sides("edges");
    g.line_ends = sides("line_ends");
    for (const QJsonValue &v : json.value(QStringLiteral("star_points")).toArray()) {
        const QJsonArray p = v.toArray();
        // at() past the end of a QJsonArray yields an undefined value that reads as 0, so a short
        // entry can be read before its size is tested. On a 7×5 grid [8, 2] is dropped and [7, 5]
        // kept.
        const GridPoint star{p.at(0).toInt(), p.at(1).toInt()};
        if (p.size() == 2 && star.x >= 1 && star.y >= 1 && star.x <= g.columns() && star.y <= g.rows())
            g.star_points.push_back(star);
    }
    g.cell_size = json.value(QStringLiteral("cell_size")).toDouble();
    g.line_thickness = json.value(QStringLiteral("line_thickness")).toDouble();
    g.method = json.value(QStringLiteral("method")).toString();
    return g;
}

QJsonObject point_texts_to_json(const PointTexts &points) {
    QJsonObject o;
    // QJsonObject orders its keys as text, "10,1" before "2,1"; the std::map rebuilt on reading
    // restores numeric order.
    for (const auto &[p, text] : points) o.insert(grid_point_key(p), text);
    return o;
}

PointTexts point_texts_from_json(const QJsonObject &json) {
    PointTexts out;
    for (auto it = json.begin(); it != json.end(); ++it) {
        GridPoint p;
        if (parse_grid_point_key(it.key(), p)) out[p] = it.value().toString();
    }
    return out;
}

} // namespace eklo::recognition
