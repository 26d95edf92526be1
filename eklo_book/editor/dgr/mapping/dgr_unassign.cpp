/*
 * Filters a JSON mapping into a new object by comparing the slot of each entry with the cleared
 * set. The input stays unchanged, and whatever has no readable slot is kept.
 */
#include "eklo_book/editor/dgr/mapping/dgr_unassign.h"

#include "eklo_book/editor/dgr/mapping/dgr_json.h"

#include <QJsonArray>

namespace eklo::book::dgr {

namespace {

// Gives nothing unless both page and position are whole numbers, which makes the callers keep the
// entry.
std::optional<Slot> slot_of(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto page = whole_number(o.value(QLatin1String("page")));
    const auto position = whole_number(o.value(QLatin1String("position")));
    if (!page || !position) return std::nullopt;
    return Slot{int(*page), int(*position)};
}

} // namespace

QJsonObject without_slots(const QJsonObject &mapping, const std::set<Slot> &cleared) {
    QJsonObject out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString &key = it.key();
        // The two keys with slots inside must be tested before the general underscore case, which
        // copies values whole. If their value has an unexpected type, they fall through to that
        // copy.
        if (key == QLatin1String("_initial_positions") && it.value().isArray()) {
            QJsonArray kept;
            for (const QJsonValue &item : it.value().toArray()) {
                const auto s = slot_of(item);
                if (!s || !cleared.count(*s)) kept.append(item);
            }
            out.insert(key, kept);
        } else if (key == QLatin1String("_chapter_starts") && it.value().isObject()) {
            const QJsonObject starts = it.value().toObject();
            QJsonObject kept;
            for (auto s = starts.begin(); s != starts.end(); ++s) {
                const auto at = slot_of(s.value());
                if (!at || !cleared.count(*at)) kept.insert(s.key(), s.value());
            }
            out.insert(key, kept);
        } else if (key.startsWith(QLatin1Char('_'))) {
            out.insert(key, it.value());
        } else {
            const auto s = slot_of(it.value());
            // With (3, 1) cleared, a file on page 3, position 1 is dropped and one on position 2
            // stays.
            if (!s || !cleared.count(*s)) out.insert(key, it.value());
        }
    }
    return out;
}

} // namespace eklo::book::dgr
