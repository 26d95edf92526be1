#pragma once
// Typed reads of the reader configuration's dotted keys, with the default used when the key is
// missing or holds another kind of value.
#include "eklo_reader/core/config_manager.h"

#include <QJsonArray>

namespace eklo::reader {

inline QString config_string(const ConfigManager &config, const char *key, const char *fallback) {
    const QJsonValue v = config.get(QString::fromLatin1(key));
    return v.isString() ? v.toString() : QString::fromUtf8(fallback);
}

inline bool config_bool(const ConfigManager &config, const char *key, bool fallback) {
    const QJsonValue v = config.get(QString::fromLatin1(key));
    return v.isBool() ? v.toBool() : fallback;
}

inline int config_int(const ConfigManager &config, const char *key, int fallback) {
    const QJsonValue v = config.get(QString::fromLatin1(key));
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

} // namespace eklo::reader
