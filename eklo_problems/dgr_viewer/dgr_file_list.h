#pragma once
// The DGR files of one folder, as the quick viewer lists them.
#include <QString>
#include <QStringList>

namespace eklo::problems::dgr_viewer {

// The regular files directly in `folder` (no subfolders) whose extension is ".dgr" in any letter
// case, as paths inside the folder in the natural order of their names ("a2.dgr", "a10.dgr",
// "B1.dgr"). FileNotFoundError "No such folder: {folder}" when nothing is there, OSError "Not a
// folder: {folder}" for a file and "Cannot read folder: {folder}" when listing is refused.
QStringList list_dgr_files(const QString &folder);

} // namespace eklo::problems::dgr_viewer
