#pragma once
// The sources sidecar "<mapping file>.sources.json": the content digest and path of every mapped
// source at saving time, so a mapping can be re-attached to its files by content.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace eklo::book::dgr {

using SourcePaths = std::optional<QMap<QString, QString>>;

// The assignment keys, then every placed Variant 0 source, each once.
QStringList mapped_names(const QJsonObject &mapping);

void save_sources(const QString &path, const QString &folder, const QJsonObject &mapping,
                  const SourcePaths &source_paths = std::nullopt);
QJsonObject resolve_mapping(const QJsonObject &data, const QString &folder, const QString &mapping_path,
                            const SourcePaths &source_paths = std::nullopt);
std::pair<QJsonObject, QString> locate_mapping_sources(const QJsonObject &data, const QString &folder,
                                                       const QString &mapping_path);

} // namespace eklo::book::dgr
