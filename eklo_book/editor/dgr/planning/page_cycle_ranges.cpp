/*
 * Keeps a book's page ranges, each with its cycle scheme, in the editor settings. remember() gets
 * the merged list from remembered_ranges() first, then stores the scheme and the list under two
 * keys built from the book id. Reading stored entries is lenient and drops malformed ones, while
 * adding a range is strict and throws.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <algorithm>
#include <optional>

namespace eklo::book::editor::page_cycle_scheme {

namespace {

QString scheme_key(qint64 book_id) { return QStringLiteral("wud_structured_scheme_%1").arg(book_id); }

std::optional<int> page_number(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // The cast round trip rejects fractions: 3 passes, 2.5 turns into 2 and fails.
    if (d != static_cast<double>(static_cast<int>(d)) || d < 1) return std::nullopt;
    return static_cast<int>(d);
}

// Both ends are inclusive, so 1–10 and 10–12 overlap while 1–10 and 11–12 do not.
struct Range {
    int first = 0, last = 0;
    QJsonObject scheme;
};

QList<Range> stored_ranges(const QJsonValue &stored) {
    QList<Range> ranges;
    for (const QJsonValue &value : stored.toArray()) {
        const QJsonObject entry = value.toObject();
        const auto first = page_number(entry.value("first")), last = page_number(entry.value("last"));
        if (!first || !last || *last < *first || !entry.value("scheme").isObject()) continue;
        ranges.append({*first, *last, entry.value("scheme").toObject()});
    }
    return ranges;
}

} // namespace

QJsonArray remembered_ranges(const BookEditorSettings &settings, qint64 book_id, const QJsonObject &scheme, int first,
                             int last) {
    validate(scheme);
    if (first < 1 || last < first) throw core::ValueError(QString::fromUtf8("Неверный диапазон страниц."));
    QList<Range> ranges = stored_ranges(settings.get(scheme_key(book_id) + "_ranges"));
    Range fresh{first, last, scheme};
    // Scans again after each merge, since removal shifts the list and the range has grown. With
    // 1–10 and 20–30 stored for the same scheme, adding 8–22 gives 1–22, then 1–30.
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const Range &r = ranges[i];
            if (r.last < fresh.first || r.first > fresh.last) continue;
            // Compares with the requested bounds, not the grown ones, so saving exactly the same
            // pages again can replace their scheme.
            if (r.scheme != scheme && (r.first != first || r.last != last))
                throw core::ValueError(QString::fromUtf8("Диапазон пересекается с диапазоном другой схемы. Исправьте "
                                                         "границы или выберите сохранённую схему."));
            fresh.first = std::min(fresh.first, r.first);
            fresh.last = std::max(fresh.last, r.last);
            ranges.removeAt(i);
            changed = true;
            break;
        }
    }
    ranges.append(fresh);
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.first < b.first; });
    QJsonArray out;
    for (const Range &r : ranges) out.append(QJsonObject{{"first", r.first}, {"last", r.last}, {"scheme", r.scheme}});
    return out;
}

void remember(BookEditorSettings &settings, qint64 book_id, const QJsonObject &scheme, int first, int last) {
    // Computed before either set(), so a rejected range leaves both settings as they were.
    const QJsonArray ranges = remembered_ranges(settings, book_id, scheme, first, last);
    settings.set(scheme_key(book_id), scheme);
    settings.set(scheme_key(book_id) + "_ranges", ranges);
}

} // namespace eklo::book::editor::page_cycle_scheme
