/*
 * Turns a loosely typed map into problem filters and keeps the fields of one problem as an ordered
 * list of names and values. Blank or missing filter values come out unset, while a malformed
 * integer raises an error instead of being dropped. Record lookups go through the list from the
 * front, so field order is kept.
 */
#include "eklo_problems/ingest/problem_record.h"

#include "eklo_core/errors.h"

#include <algorithm>
#include <limits>

namespace eklo::problems {

namespace {

// Text of spaces alone counts as not given.
bool absent(const QVariant &v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

// Goes through text, so 19, "19" and " 19 " all give 19, while "19.5" throws ValueError.
template <class T>
std::optional<T> integer(const QVariantMap &values, const char *name) {
    const QVariant v = values.value(QString::fromLatin1(name));
    if (absent(v)) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // Checked in 64 bits before the cast: 3000000000 for an int is refused, not wrapped.
    if (!ok || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        throw core::ValueError(QStringLiteral("%1 must be an integer: '%2'").arg(QLatin1String(name), v.toString()));
    return static_cast<T>(n);
}

// Unset, true and false are three different answers. Text is true unless it is blank or one of the
// three words below.
std::optional<bool> flag(const QVariantMap &values, const char *name) {
    const QVariant v = values.value(QString::fromLatin1(name));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s.isEmpty()) return std::nullopt;
        return !(s == u"false" || s == u"0" || s == u"no");
    }
    return v.toBool();
}

// Not trimmed here; a missing key gives an empty string, which means no filter.
QString text(const QVariantMap &values, const char *name) {
    const QVariant v = values.value(QString::fromLatin1(name));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Keys not named here are ignored.
ProblemFilters ProblemFilters::from_map(const QVariantMap &values) {
    ProblemFilters f;
    f.region = text(values, "region");
    f.to_play = text(values, "to_play");
    f.source_id = integer<qint64>(values, "source_id");
    f.collection_id = integer<qint64>(values, "collection_id");
    f.library_book_id = integer<qint64>(values, "library_book_id");
    f.problem_type = text(values, "problem_type");
    f.problem_goal = text(values, "problem_goal");
    f.difficulty_group = text(values, "difficulty_group");
    f.rating_min = integer<int>(values, "rating_min");
    f.rating_max = integer<int>(values, "rating_max");
    f.rating_uncertain = flag(values, "rating_uncertain");
    f.quality_status = text(values, "quality_status");
    f.board_width = integer<int>(values, "board_width");
    f.board_height = integer<int>(values, "board_height");
    f.stone_min = integer<int>(values, "stone_min");
    f.stone_max = integer<int>(values, "stone_max");
    f.has_solution = flag(values, "has_solution");
    f.normalization = text(values, "normalization");
    f.search_text = text(values, "search_text");
    return f;
}

bool ProblemRecord::contains(const QString &key) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto &f) { return f.first == key; });
}

// A field that holds null returns that null, not the fallback; contains() tells the two cases
// apart.
QVariant ProblemRecord::value(const QString &key, const QVariant &fallback) const {
    for (const auto &[k, v] : fields_) {
        if (k == key) return v;
    }
    return fallback;
}

// An existing field keeps its place; a new one goes to the end.
void ProblemRecord::set(const QString &key, const QVariant &value) {
    for (auto &[k, v] : fields_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    fields_.append({key, value});
}

QStringList ProblemRecord::keys() const {
    QStringList out;
    out.reserve(fields_.size());
    for (const auto &f : fields_) out << f.first;
    return out;
}

// The map sorts by name, so the field order is lost.
QVariantMap ProblemRecord::to_map() const {
    QVariantMap out;
    for (const auto &[k, v] : fields_) out.insert(k, v);
    return out;
}

} // namespace eklo::problems
