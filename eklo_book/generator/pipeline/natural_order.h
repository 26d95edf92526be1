#pragma once
// The older generator's file lists in the suite's natural order of paths (eklo_core/natural_order.h):
// 2.sgf before 10.sgf, and Problem3.sgf and problem3.sgf equal.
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
