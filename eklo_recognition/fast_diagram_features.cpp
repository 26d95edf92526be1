/*
 * Reduces a picture, or cells already known, to one small class code per crossing in a common JSON
 * shape, so that `distance` can compare either kind with the other. Both builders take their codes
 * from `class_of`, and `distance` groups them again with `stone_of`. The codes in these two and in
 * `feature_classes` must therefore change together.
 */
#include "eklo_recognition/fast_diagram_features.h"

#include <QJsonArray>

namespace eklo::recognition {

const std::map<int, QString> &feature_classes() {
    static const std::map<int, QString> classes{{0, QStringLiteral("empty")}, {1, QStringLiteral("mark")},
                                                {2, QStringLiteral("black")}, {3, QStringLiteral("black_number")},
                                                {4, QStringLiteral("white")}, {5, QStringLiteral("white_number")}};
    return classes;
}

namespace {
// The code is twice the stone plus one for content: a white stone (2) with a number gives 5.
// `stone_of` halves it again and depends on this pairing.
int class_of(int stone, bool content) {
    if (stone == 1) return content ? 3 : 2;
    if (stone == 2) return content ? 5 : 4;
    return content ? 1 : 0;
}
// 0 no stone, 1 black, 2 white: classes that differ only by a number or a mark are near.
int stone_of(int code) { return code / 2 == 1 ? 1 : code / 2 == 2 ? 2 : 0; }
} // namespace

QJsonObject image_features(const cv::Mat &normalized, double diameter) {
    const auto ref = prepare_reference(normalized, diameter);
    QJsonArray classes, confidence, numbers;
    for (const auto &row : ref->cells) {
        QJsonArray c, f, n;
        for (const CellReading &cell : row) {
            c.append(class_of(cell.stone, cell.content));
            f.append(cell.confidence);
            // Stays 0 for a mark on an empty point, since only a stone can carry a move number.
            n.append(cell.stone && cell.content ? cell.confidence : 0.0);
        }
        classes.append(c), confidence.append(f), numbers.append(n);
    }
    return {{QStringLiteral("version"), FEATURES_VERSION}, {QStringLiteral("rows"), ref->rows},
            {QStringLiteral("cols"), ref->columns},        {QStringLiteral("classes"), classes},
            {QStringLiteral("confidence"), confidence},    {QStringLiteral("number_probability"), numbers}};
}

QJsonObject cell_features(const VisibleCells &cells) {
    QJsonArray classes, confidence, numbers;
    for (const auto &row : cells) {
        QJsonArray c, f, n;
        for (const VisibleCell &v : row) {
            // A letter counts as content as well as a number does, but only a number raises the
            // probability below: a black stone labelled "A" has class 3 and number probability 0.
            c.append(class_of(v.stone, v.number > 0 || !v.label.isEmpty()));
            f.append(1.0);
            n.append(v.stone && v.number > 0 ? 1.0 : 0.0);
        }
        classes.append(c), confidence.append(f), numbers.append(n);
    }
    return {{QStringLiteral("version"), FEATURES_VERSION}, {QStringLiteral("rows"), cells.row_count()},
            {QStringLiteral("cols"), cells.columns()},     {QStringLiteral("classes"), classes},
            {QStringLiteral("confidence"), confidence},    {QStringLiteral("number_probability"), numbers}};
}

// Gives the same value in either order. It is a sum over cells, not a mean, and does not look at
// `version`.
double distance(const QJsonObject &a, const QJsonObject &b) {
    const int rows = a.value(QStringLiteral("rows")).toInt(), cols = a.value(QStringLiteral("cols")).toInt();
    if (rows != b.value(QStringLiteral("rows")).toInt() || cols != b.value(QStringLiteral("cols")).toInt() ||
        rows < 1 || cols < 1)
        return 1e6;
    const QJsonArray ca = a.value(QStringLiteral("classes")).toArray(),
                     cb = b.value(QStringLiteral("classes")).toArray();
    const QJsonArray fa = a.value(QStringLiteral("confidence")).toArray(),
                     fb = b.value(QStringLiteral("confidence")).toArray();
    double d = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // A cell missing from a short array reads as 0, an empty point.
            const int x = ca.at(r).toArray().at(c).toInt(), y = cb.at(r).toArray().at(c).toInt();
            if (x == y) continue;
            // The less certain of the two readings sets the weight; a missing confidence counts as
            // 1.
            const double w = std::min(fa.at(r).toArray().at(c).toDouble(1), fb.at(r).toArray().at(c).toDouble(1));
            // The floor of 0.2 keeps doubtful disagreements from vanishing. Black against numbered
            // black at confidence 0.9 adds 0.3 * 0.9 = 0.27; black against white at 0.1 adds 0.2.
            d += (stone_of(x) == stone_of(y) ? 0.3 : 1.0) * std::max(0.2, w);
        }
    return d;
}

} // namespace eklo::recognition
