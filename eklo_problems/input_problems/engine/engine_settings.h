#pragma once
// The window's engine settings (`engine_settings`): the editor settings' engine entries under the
// names the engine code reads, with their defaults.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input {

// Built at construction from the editor's settings map.
QVariantMap build_engine_settings(const QVariantMap &settings);

// Readers with the engine code's defaults: a missing or empty entry takes `fallback`.
QString engine_text(const QVariantMap &engine, const QString &key, const QString &fallback = {});
bool engine_bool(const QVariantMap &engine, const QString &key, bool fallback);
// A number, or none when the entry is missing, empty or unreadable.
std::optional<int> engine_int(const QVariantMap &engine, const QString &key);

} // namespace eklo::problems::input
