#pragma once
// The registry of DGR files picked from outside a workflow folder: copied in, listed with the
// chapter (group) and diagram number they stand for.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

inline constexpr const char *REGISTRY = ".dgr_selected_files.json";

struct SelectedFile {
    QString name;
    qint64 group = 1;
    qint64 number = 1;
    QString original;
};

// The valid members of the folder's registry in file order (bare names of existing files).
std::vector<SelectedFile> records(const QString &folder);

using SourceGroups = QMap<qint64, QList<std::pair<qint64, QString>>>;
// Puts every registered file into its group (replacing members with the same file name) and
// returns the groups that still have members; `groups` is changed in place.
SourceGroups include_selected(const QString &folder, SourceGroups &groups);

// Registers `source` in `folder`, copying it in under a free "{stem}__selected_{n}{suffix}" name
// when needed; returns the registered file's path.
QString add_file(const QString &folder, const QString &source, qint64 group = 1, qint64 number = 1,
                 const QStringList &occupied = {});

} // namespace eklo::book::dgr
