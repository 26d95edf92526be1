/*
 * Offers a title for a new variation by building a list of candidates, from the most telling to
 * the plainest, and taking the first that no sibling uses. The move's vertex, when it has one on
 * the board, goes into the candidates.
 */
#include "eklo_problems/input_problems/variant_titles.h"

#include <QSet>

namespace eklo::problems::input {

// SGF counts rows from the top and the vertex from the bottom: on 19x19 "cp" is x 2, y 15, which
// gives "C" and 19 - 15 = "C4". Text that is not two characters long, or lies off the board, gives
// nullopt.
std::optional<QString> sgf_point_to_vertex_text(const QString &point, int width, int height) {
    if (point.size() != 2) return std::nullopt;
    const int x = point.at(0).unicode() - u'a';
    const int y = point.at(1).unicode() - u'a';
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    static const QString columns = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
    const QChar column = x < columns.size() ? columns.at(x) : QChar(u'A' + x);
    return QString(column) + QString::number(height - y);
}

QString suggest_variant_title(const ProblemNode &node, const ProblemNode *root, int variant_counter, int width,
                              int height) {
    const QString var_nn = QStringLiteral("Var %1").arg(variant_counter, 2, 10, QChar(u'0'));
    const ProblemNode *parent = node.parent;
    if (!parent) return var_nn;
    // Compared trimmed and in lower case, so " correct " blocks "Correct". The node's own title
    // does not count.
    QSet<QString> taken;
    for (const auto &sibling : parent->children) {
        if (sibling.get() == &node || !sibling->title) continue;
        const QString t = sibling->title->trimmed().toLower();
        if (!t.isEmpty()) taken.insert(t);
    }
    QString descriptor;
    if (node.move_pt) {
        if (const auto vertex = sgf_point_to_vertex_text(*node.move_pt, width, height)) {
            descriptor = (node.move_color.value_or("") == QLatin1String("B") ? QStringLiteral("Black ")
                                                                             : QStringLiteral("White ")) +
                         *vertex;
        }
    }
    QStringList candidates;
    // Only first moves are offered a verdict. A sibling titled exactly "Correct" removes both
    // "Correct" forms, and the offer moves on to "Mistake".
    if (parent == root) {
        if (!taken.contains("correct")) {
            if (!descriptor.isEmpty()) candidates << QStringLiteral("Correct: ") + descriptor;
            candidates << QStringLiteral("Correct");
        }
        if (!taken.contains("mistake")) {
            if (!descriptor.isEmpty()) candidates << QStringLiteral("Mistake: ") + descriptor;
            candidates << QStringLiteral("Mistake");
        }
    }
    if (!descriptor.isEmpty()) candidates << descriptor;
    candidates << var_nn;
    for (const QString &c : candidates) {
        if (!taken.contains(c.trimmed().toLower())) return c;
    }
    // Ends because the siblings hold a finite number of titles.
    for (int k = 1;; ++k) {
        const QString c = var_nn + QStringLiteral("-") + QString::number(k);
        if (!taken.contains(c.toLower())) return c;
    }
}

} // namespace eklo::problems::input
