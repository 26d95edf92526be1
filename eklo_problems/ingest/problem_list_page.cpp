/*
 * Joins three query results in memory by giving each id its position on the page and filing every
 * row under the position of its problem_id. Problem rows become maps with three slots left empty,
 * while origin and location rows gather in one Collected per position. The last loop moves those
 * lists into the maps, so it has to follow all three passes. Columns are looked up by name before
 * each pass, so a missing one throws even when the result has no rows.
 */
#include "eklo_problems/ingest/problem_list_page.h"

#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace eklo::problems {

namespace {

// Column positions of one result, looked up by name once.
class Columns {
public:
    // A result without a column list counts as having no columns, so the first lookup throws
    // KeyError.
    explicit Columns(const book::StatementResult &result) : names_(result.columns ? *result.columns : QStringList()) {}
    qsizetype operator[](const char *name) const {
        const qsizetype at = names_.indexOf(QLatin1String(name));
        if (at < 0) throw core::KeyError(QStringLiteral("the page read has no column %1").arg(QLatin1String(name)));
        return at;
    }
    const QStringList &names() const { return names_; }

private:
    QStringList names_;
};

// The values as a JSON text of the same object would read back (QJsonValue::toVariant): null as
// nullptr, whole numbers as qlonglong.
QVariant json_null() { return QVariant::fromValue(nullptr); }

QVariant text_value(const QVariant &value) { return value.isNull() ? json_null() : value; }

// The null test comes first because toLongLong() would turn a null into 0.
QVariant integer_value(const QVariant &value) {
    return value.isNull() ? json_null() : QVariant(qlonglong(value.toLongLong()));
}

// One JSON value as PostgreSQL writes it; SQL null and "[null]" (a wrapped JSON null) read as null.
QVariant json_value(const QVariant &text, bool wrapped) {
    if (text.isNull()) return json_null();
    const QByteArray bytes = text.toString().toUtf8();
    if (wrapped && bytes == "[null]") return json_null();
    // The brackets make a bare value an array document, from which at(0) takes it back: "a" in its
    // JSON quotes is parsed as ["a"] and read as a. Text that does not parse leaves an empty
    // array, and at(0) then yields an invalid QVariant, not nullptr.
    return QJsonDocument::fromJson(wrapped ? bytes : '[' + bytes + ']').array().at(0).toVariant();
}

// Maps of one set of keys, each copied from a prototype (a copy of the tree, no key compared) and
// filled slot by slot in key order.
class MapShape {
public:
    // Slots follow the sorted keys, not the order of the list given, and a repeated key takes one
    // slot.
    explicit MapShape(const QStringList &keys) {
        for (const QString &key : keys) prototype_.insert(key, QVariant());
    }
    // The keys in their map order.
    QStringList keys() const { return prototype_.keys(); }
    // `fill(slot)` gives the value of the slot-th key in map order.
    template <typename Fill>
    QVariantMap make(Fill &&fill) const {
        QVariantMap map = prototype_;
        qsizetype slot = 0;
        // begin() detaches the copy from the prototype, so writing through the iterator leaves the
        // prototype unchanged.
        for (auto it = map.begin(); it != map.end(); ++it) *it = fill(slot++);
        return map;
    }

private:
    QVariantMap prototype_;
};

// What one problem of the page collects from the origin and location rows.
struct Collected {
    QVariantList details;
    QVariantList collections;
    QList<std::pair<qint64, QString>> ranked_names;

    // The distinct names in name order joined by "; ", null without an origin.
    QVariant sources() {
        if (ranked_names.isEmpty()) return {};
        // Sorting by rank brings equal names together for the loop below. Ranks 2,1,2 with names
        // B,A,B become A,B,B and give "A; B".
        std::stable_sort(ranked_names.begin(), ranked_names.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList names;
        // Must differ from every real rank, or the first name would be skipped as a repeat.
        qint64 last = -1;
        for (const auto &[rank, name] : ranked_names) {
            if (rank == last) continue;
            last = rank;
            names << name;
        }
        return names.join(QStringLiteral("; "));
    }
};

} // namespace

QList<QVariantMap> assemble_problem_page(const QList<qint64> &ids, const book::StatementResult &rows,
                                         const book::StatementResult &origins, const book::StatementResult &locations) {
    QHash<qint64, qsizetype> position;
    position.reserve(ids.size());
    // For a repeated id the last position wins; the earlier one gets no row and is dropped at the
    // end, so ids 7,7 give one map.
    for (qsizetype i = 0; i < ids.size(); ++i) position.insert(ids[i], i);
    const auto index_of = [&](const QVariant &id) {
        const auto it = position.constFind(id.toLongLong());
        return it == position.cend() ? qsizetype(-1) : *it;
    };

    // An empty optional marks an id for which no problem row has come.
    QList<std::optional<QVariantMap>> page(ids.size());
    const Columns row_columns(rows);
    const qsizetype row_id = row_columns["problem_id"];
    // The collected lists go in after the columns, so their slots hold nothing yet.
    const QString sources_key = QStringLiteral("sources"), details_key = QStringLiteral("source_details"),
                  collections_key = QStringLiteral("collections");
    const MapShape row_shape(row_columns.names() + QStringList{sources_key, details_key, collections_key});
    QList<qsizetype> column_of_slot;
    // The three added keys are not among the columns and get -1. With columns problem_id and
    // title, the map order is collections, problem_id, source_details, sources, title, and the
    // slots hold -1, 0, -1, -1, 1.
    for (const QString &key : row_shape.keys()) column_of_slot << row_columns.names().indexOf(key);
    for (const QVariantList &row : rows.rows) {
        const qsizetype at = index_of(row.value(row_id));
        if (at < 0) continue;
        // Plain columns are copied as they come, without the null conversion used for details and
        // collections. A second row for the same problem would replace the first.
        page[at] = row_shape.make([&](qsizetype slot) {
            const qsizetype column = column_of_slot[slot];
            return column < 0 ? QVariant() : row.value(column);
        });
    }

    QList<Collected> collected(ids.size());
    const Columns o(origins);
    const qsizetype o_id = o["problem_id"], code = o["code"], name = o["name"], kind = o["source_kind"],
                    external_id = o["external_id"], url = o["source_url"], parent = o["parent_external_id"],
                    book_title = o["book_title"], relative_path = o["relative_path"], filename = o["filename"],
                    name_rank = o["name_rank"];
    // Keys in map order.
    const MapShape detail_shape({QStringLiteral("book_title"), QStringLiteral("code"), QStringLiteral("external_id"),
                                 QStringLiteral("filename"), QStringLiteral("kind"), QStringLiteral("name"),
                                 QStringLiteral("parent_external_id"), QStringLiteral("relative_path"),
                                 QStringLiteral("source_url")});
    // Entry n must be the column for the n-th key of detail_shape in sorted order: "kind" is slot
    // 4 and reads source_kind. A new key needs its column at the same place here, or later values
    // land under the wrong keys.
    const qsizetype detail_columns[] = {book_title, code,   external_id,   filename, kind,
                                        name,       parent, relative_path, url};
    for (const QVariantList &row : origins.rows) {
        const qsizetype at = index_of(row.value(o_id));
        if (at < 0) continue;
        collected[at].details.append(detail_shape.make([&](qsizetype slot) {
            const qsizetype column = detail_columns[slot];
            const QVariant &value = row.value(column);
            return column == book_title || column == filename || column == relative_path ? json_value(value, false)
                                                                                         : text_value(value);
        }));
        // The details keep the row order, while the names are kept apart with their rank because
        // sources() reorders them.
        collected[at].ranked_names.append({row.value(name_rank).toLongLong(), row.value(name).toString()});
    }

    const Columns l(locations);
    const qsizetype l_id = l["problem_id"], collection = l["collection_id"], collection_kind = l["collection_kind"],
                    title = l["title"], parent_title = l["parent_title"], book = l["library_book_id"],
                    status = l["catalog_match_status"], page_number = l["page_number"],
                    position_number = l["position_number"], path = l["relative_path"];
    // Keys in map order.
    const MapShape collection_shape({QStringLiteral("collection_id"), QStringLiteral("kind"),
                                     QStringLiteral("library_book_id"), QStringLiteral("match_status"),
                                     QStringLiteral("page"), QStringLiteral("parent_title"), QStringLiteral("position"),
                                     QStringLiteral("relative_path"), QStringLiteral("title")});
    // Matched by slot to the sorted keys of collection_shape, as with detail_columns: "page" is
    // slot 4 and reads page_number.
    const qsizetype collection_columns[] = {collection,   collection_kind, book, status, page_number,
                                            parent_title, position_number, path, title};
    for (const QVariantList &row : locations.rows) {
        const qsizetype at = index_of(row.value(l_id));
        if (at < 0) continue;
        collected[at].collections.append(collection_shape.make([&](qsizetype slot) {
            const qsizetype column = collection_columns[slot];
            const QVariant &value = row.value(column);
            if (column == collection || column == book || column == page_number || column == position_number)
                return integer_value(value);
            // The path comes wrapped in an array, so ["a/b"] reads as a/b and [null] as nullptr.
            return column == path ? json_value(value, true) : text_value(value);
        }));
    }

    QList<QVariantMap> out;
    out.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // An id without a problem row is left out here, together with any origins or locations
        // collected for it.
        if (!page[i]) continue;
        QVariantMap &map = *page[i];
        *map.find(sources_key) = collected[i].sources();
        *map.find(details_key) = std::move(collected[i].details);
        *map.find(collections_key) = std::move(collected[i].collections);
        out << std::move(map);
    }
    return out;
}

} // namespace eklo::problems
