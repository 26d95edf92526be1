/*
 * Converts between tree nodes and the index paths that stand for them in messages, and holds small
 * helpers for the SGF digest and the colour code. A path made by node_index_path leads
 * resolve_node_path back to the same node as long as the children keep their order.
 */
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace eklo::problems::lizzie {

QString sgf_digest(const QString &sgf) {
    return QString::fromLatin1(QCryptographicHash::hash(sgf.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::vector<int> node_index_path(const ProblemNode *root, const ProblemNode *node) {
    std::vector<int> path;
    std::unordered_set<const ProblemNode *> seen;
    // Indexes are collected from the node upwards and reversed at the end: child 2 of the root's
    // child 0 gives 2, 0 and then {0, 2}. The set of visited nodes stops a loop of parents from
    // running forever.
    for (const ProblemNode *at = node; at && at != root; at = at->parent) {
        if (!seen.insert(at).second || !at->parent) return {};
        const auto &siblings = at->parent->children;
        const auto found = std::find_if(siblings.begin(), siblings.end(),
                                        [at](const auto &c) { return c.get() == at; });
        if (found == siblings.end()) return {};
        path.push_back(static_cast<int>(found - siblings.begin()));
    }
    if (!node) return {};
    std::reverse(path.begin(), path.end());
    return path;
}

ProblemNode *resolve_node_path(ProblemNode *root, const QJsonValue &path) {
    ProblemNode *at = root;
    if (!at || !path.isArray()) return at;
    for (const QJsonValue &step : path.toArray()) {
        if (!step.isDouble()) break;
        const double index = step.toDouble();
        // The range is tested on the double, because converting an out-of-range value to an
        // integer is undefined.
        if (index != std::floor(index) || index < 0 || index >= double(at->children.size())) break;
        at = at->children[static_cast<size_t>(index)].get();
    }
    return at;
}

QJsonValue node_path_json(const std::vector<int> &path) {
    QJsonArray array;
    for (int index : path) array.append(index);
    return array;
}

QString player_to_play_code(const QString &value) {
    const QString folded = value.trimmed().toCaseFolded();
    return folded == QLatin1String("w") || folded == QLatin1String("white") || folded == QLatin1String("white stone")
               ? QStringLiteral("W")
               : QStringLiteral("B");
}

} // namespace eklo::problems::lizzie
