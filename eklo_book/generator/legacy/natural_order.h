#pragma once
// The natural order of the older generator's file lists: paths compared component by component,
// each case-folded and cut into runs of digits (compared by value) and of other characters, an
// empty separator after each component; "2.sgf" before "10.sgf", "Problem3" equal to "problem3".
#include <QStringList>

namespace eklo::book::generator::legacy {

bool natural_path_less(const QString &a, const QString &b);
// The paths in natural order; equal keys keep their order.
QStringList natsorted(QStringList paths);

} // namespace eklo::book::generator::legacy
