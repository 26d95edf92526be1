/*
 * Reads, writes and merges nested JSON objects, with a path such as "a.b" naming key "b" inside
 * the object at "a". Keys that contain a dot themselves cannot be reached this way.
 */
#include "eklo_core/dotted_keys.h"

#include <QStringList>

namespace eklo::core {

QJsonValue get_dotted(const QJsonObject &root, const QString &path, const QJsonValue &fallback) {
    const QStringList keys = path.split('.');
    QJsonValue current = root;
    for (const QString &key : keys) {
        // A plain value in the middle of the path counts as missing; a null stored at its end is
        // returned as found.
        if (!current.isObject()) return fallback;
        const QJsonObject object = current.toObject();
        const auto it = object.find(key);
        if (it == object.end()) return fallback;
        current = it.value();
    }
    return current;
}

namespace {

void set_in(QJsonObject &object, const QStringList &keys, qsizetype index, const QJsonValue &value) {
    const QString &key = keys.at(index);
    if (index == keys.size() - 1) {
        object.insert(key, value);
        return;
    }
    // A missing or non-object value becomes an empty object: setting "a.b" to 1 in {"a": 5} gives
    // {"a": {"b": 1}}.
    QJsonObject child = object.value(key).toObject();
    set_in(child, keys, index + 1, value);
    // `child` is a copy, so the change is lost unless it is put back.
    object.insert(key, child);
}

} // namespace

void set_dotted(QJsonObject &root, const QString &path, const QJsonValue &value) {
    set_in(root, path.split('.'), 0, value);
}

QJsonObject merge_json_objects(const QJsonObject &base, const QJsonObject &top) {
    QJsonObject result = base;
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QJsonValue existing = result.value(it.key());
        // Only two objects are merged: {"a": {"x": 1}} with {"a": {"y": 2}} keeps both keys, while
        // arrays and plain values from `top` replace the old ones.
        if (existing.isObject() && it.value().isObject())
            result.insert(it.key(), merge_json_objects(existing.toObject(), it.value().toObject()));
        else result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace eklo::core
