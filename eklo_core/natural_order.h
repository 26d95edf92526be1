#pragma once
// The natural order of names: "a2" before "a10", letter case ignored.
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace eklo::core {

// A name cut into alternating runs, always starting with a text run (empty before a leading digit
// and after a trailing one): digit runs compare by value, text runs case-folded. Keeping the runs
// aligned this way also puts a number before a text where one name has a digit and the other a
// letter at the same place ("10.dgr" before "a.dgr").
using NaturalKey = std::vector<std::variant<qint64, QString>>;
NaturalKey natural_key(const QString &text);
bool natural_less(const NaturalKey &a, const NaturalKey &b);
bool natural_less(const QString &a, const QString &b);
// Paths compared folder by folder, each component in the natural order ("p/9" before "p/10", and a
// folder before its longer siblings: "a/bc" before "ab/c").
bool natural_path_less(const QString &a, const QString &b);
// Paths in the natural order of their file names; equal names keep their order.
void sort_by_file_name(QStringList &paths);

} // namespace eklo::core
