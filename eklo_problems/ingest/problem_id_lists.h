#pragma once
// Lists of problem ids as the bulk edits and the trash pass them to PostgreSQL and show them.
#include <QList>
#include <QString>

namespace eklo::problems {

// Sorted, each id once.
QList<qint64> distinct_ascending(const QList<qint64> &ids);
// A PostgreSQL array literal of the ids, in their order: "{3,1,2}".
QString id_array(const QList<qint64> &ids);
// The ids for a message: "3, 1, 2".
QString joined_ids(const QList<qint64> &ids);

} // namespace eklo::problems
