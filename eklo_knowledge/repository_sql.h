#pragma once
// Binding helpers of the repository's statements (not installed for callers).
#include "eklo_knowledge/model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <optional>

namespace eklo::knowledge::detail {

template <class T>
QVariant nullable(const std::optional<T> &value) {
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

inline QVariant json_param(const QJsonObject &object) { return compact_json(object); }
inline QVariant json_param(const QJsonArray &array) { return compact_json(array); }

// NULL for empty text (an untyped null: a null QString is kept for the text columns, which take
// "" for an absent value).
inline QVariant text_or_null(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

} // namespace eklo::knowledge::detail
