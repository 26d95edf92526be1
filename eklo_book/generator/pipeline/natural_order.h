#pragma once
// The natural order of the older generator's file lists: paths compared component by component,
// each component case-folded and cut into runs of non-digits and digits, digit runs compared by
// value (so 2.sgf comes before 10.sgf, and Problem3.sgf and problem3.sgf compare equal).
#include <QString>
#include <QStringList>

namespace eklo::book {

bool natural_path_less(const QString &a, const QString &b);
// A stable sort: paths that compare equal keep their order.
QStringList natsorted_paths(QStringList paths);
// The regular files of the folder (not its subfolders) whose extension is `extension` (".sgf") in any
// letter case, as paths in natural order.
QStringList natural_folder_files(const QString &folder, const QString &extension);

} // namespace eklo::book
