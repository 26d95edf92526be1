#include "eklo_book/data/book_records.h"

namespace eklo::book {

std::optional<qint64> optional_id(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (ok) return v;
    const double d = value.toDouble(&ok);
    return ok ? std::optional<qint64>(qint64(d)) : std::nullopt;
}

std::optional<int> optional_int(const QVariant &value) {
    const auto v = optional_id(value);
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

QVariant sql_flag(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::Bool) return value;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok && (n == 0 || n == 1) && value.typeId() != QMetaType::QString) return n == 1;
    return value;
}

QVariant to_variant(const std::optional<int> &value) { return value ? QVariant(*value) : QVariant(); }
QVariant to_variant(const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); }

} // namespace eklo::book
