/*
 * Lists a folder's files by extension and sorts such path lists with the shared natural
 * comparison.
 */
#include "eklo_book/generator/pipeline/natural_order.h"

#include "eklo_core/natural_order.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace eklo::book {

bool natural_path_less(const QString &a, const QString &b) { return core::natural_path_less(a, b); }

QStringList natsorted_paths(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), core::natural_path_less);
    return paths;
}

QStringList natural_folder_files(const QString &folder, const QString &extension) {
    QStringList out;
    const QDir dir(folder);
    // The listing is left unsorted because the stable sort below sets the order; names that
    // compare equal stay as the folder listing gave them.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort))
        if (info.fileName().endsWith(extension, Qt::CaseInsensitive)) out << dir.filePath(info.fileName());
    return natsorted_paths(out);
}

} // namespace eklo::book
