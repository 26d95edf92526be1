#pragma once
// Access to nested JSON settings by dotted paths such as "window.width".
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace eklo::core {

// The value at the path, or `fallback` when a step is missing or not an object.
QJsonValue get_dotted(const QJsonObject &root, const QString &path, const QJsonValue &fallback = QJsonValue());
// Sets the value, creating (or replacing non-object) intermediate objects.
void set_dotted(QJsonObject &root, const QString &path, const QJsonValue &value);
// Recursively overlays `top` on `base`: objects merge, any other value from `top` wins.
QJsonObject merge_json_objects(const QJsonObject &base, const QJsonObject &top);

} // namespace eklo::core
