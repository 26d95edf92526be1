#include "eklo_problems/dgr_viewer/dgr_file_list.h"

#include "eklo_core/errors.h"
#include "eklo_core/natural_order.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace eklo::problems::dgr_viewer {

namespace {

// The extension as a suffix after the last dot that is not the name's first character: ".dgr"
// alone is a hidden file without an extension.
bool has_dgr_extension(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && QStringView(name).mid(dot + 1).compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList list_dgr_files(const QString &folder) {
    const QFileInfo info(folder);
    if (!info.exists()) throw core::FileNotFoundError(QStringLiteral("No such folder: %1").arg(folder));
    if (!info.isDir()) throw core::OSError(QStringLiteral("Not a folder: %1").arg(folder));
    const QDir dir(folder);
    if (!info.isReadable() || !info.isExecutable())
        throw core::PermissionError(QStringLiteral("Cannot read folder: %1").arg(folder));
    // QDir::Files without QDir::System leaves out sockets, devices and dangling links.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    std::vector<std::pair<core::NaturalKey, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString &name : names)
        if (has_dgr_extension(name)) keyed.emplace_back(core::natural_key(name), name);
    // Names differing only in letter case compare equal: the name itself keeps the order fixed.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (core::natural_less(a.first, b.first)) return true;
        if (core::natural_less(b.first, a.first)) return false;
        return a.second < b.second;
    });
    QStringList paths;
    paths.reserve(qsizetype(keyed.size()));
    for (const auto &entry : keyed) paths << dir.filePath(entry.second);
    return paths;
}

} // namespace eklo::problems::dgr_viewer
