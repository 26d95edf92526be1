/*
 * Each function works on its own: one makes a sorted set, while the other two write the ids as
 * text and keep order and repeats.
 */
#include "eklo_problems/ingest/problem_id_lists.h"

#include <QStringList>

#include <algorithm>

namespace eklo::problems {

QList<qint64> distinct_ascending(const QList<qint64> &ids) {
    QList<qint64> out = ids;
    std::sort(out.begin(), out.end());
    // std::unique drops only equal neighbours, hence the sort first: 3,1,3 becomes 1,3,3, then
    // 1,3.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString id_array(const QList<qint64> &ids) {
    QStringList parts;
    parts.reserve(ids.size());
    for (const qint64 id : ids) parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

QString joined_ids(const QList<qint64> &ids) {
    QStringList parts;
    for (const qint64 id : ids) parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

} // namespace eklo::problems
