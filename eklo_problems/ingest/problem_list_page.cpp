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

QVariant integer_value(const QVariant &value) {
    return value.isNull() ? json_null() : QVariant(qlonglong(value.toLongLong()));
}

// One JSON value as PostgreSQL writes it; SQL null and "[null]" (a wrapped JSON null) read as null.
QVariant json_value(const QVariant &text, bool wrapped) {
    if (text.isNull()) return json_null();
    const QByteArray bytes = text.toString().toUtf8();
    if (wrapped && bytes == "[null]") return json_null();
    return QJsonDocument::fromJson(wrapped ? bytes : '[' + bytes + ']').array().at(0).toVariant();
}

// A map filled in key order, each key placed at the end without a search.
class SortedMap {
public:
    SortedMap &operator()(const QString &key, QVariant value) {
        map_.insert(map_.cend(), key, std::move(value));
        return *this;
    }
    QVariantMap take() { return std::move(map_); }

private:
    QVariantMap map_;
};

// What one problem of the page collects from the origin and location rows.
struct Collected {
    QVariantList details;
    QVariantList collections;
    QList<std::pair<qint64, QString>> ranked_names;

    // The distinct names in name order joined by "; ", null without an origin.
    QVariant sources() {
        if (ranked_names.isEmpty()) return {};
        std::stable_sort(ranked_names.begin(), ranked_names.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList names;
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
    for (qsizetype i = 0; i < ids.size(); ++i) position.insert(ids[i], i);
    const auto index_of = [&](const QVariant &id) {
        const auto it = position.constFind(id.toLongLong());
        return it == position.cend() ? qsizetype(-1) : *it;
    };

    QList<std::optional<QVariantMap>> page(ids.size());
    const Columns row_columns(rows);
    const qsizetype row_id = row_columns["problem_id"];
    QList<qsizetype> key_order(row_columns.names().size());
    std::iota(key_order.begin(), key_order.end(), 0);
    std::sort(key_order.begin(), key_order.end(),
              [&](qsizetype a, qsizetype b) { return row_columns.names()[a] < row_columns.names()[b]; });
    for (const QVariantList &row : rows.rows) {
        const qsizetype at = index_of(row.value(row_id));
        if (at < 0) continue;
        SortedMap map;
        for (const qsizetype i : key_order) map(row_columns.names()[i], row.value(i));
        page[at] = map.take();
    }

    QList<Collected> collected(ids.size());
    const Columns o(origins);
    const qsizetype o_id = o["problem_id"], code = o["code"], name = o["name"], kind = o["source_kind"],
                    external_id = o["external_id"], url = o["source_url"], parent = o["parent_external_id"],
                    book_title = o["book_title"], relative_path = o["relative_path"], filename = o["filename"],
                    name_rank = o["name_rank"];
    for (const QVariantList &row : origins.rows) {
        const qsizetype at = index_of(row.value(o_id));
        if (at < 0) continue;
        collected[at].details.append(
            SortedMap()(QStringLiteral("book_title"), json_value(row.value(book_title), false))(
                QStringLiteral("code"), text_value(row.value(code)))(QStringLiteral("external_id"),
                                                                     text_value(row.value(external_id)))(
                QStringLiteral("filename"), json_value(row.value(filename), false))(QStringLiteral("kind"),
                                                                                    text_value(row.value(kind)))(
                QStringLiteral("name"), text_value(row.value(name)))(QStringLiteral("parent_external_id"),
                                                                     text_value(row.value(parent)))(
                QStringLiteral("relative_path"),
                json_value(row.value(relative_path), false))(QStringLiteral("source_url"), text_value(row.value(url)))
                .take());
        collected[at].ranked_names.append({row.value(name_rank).toLongLong(), row.value(name).toString()});
    }

    const Columns l(locations);
    const qsizetype l_id = l["problem_id"], collection = l["collection_id"], collection_kind = l["collection_kind"],
                    title = l["title"], parent_title = l["parent_title"], book = l["library_book_id"],
                    status = l["catalog_match_status"], page_number = l["page_number"],
                    position_number = l["position_number"], path = l["relative_path"];
    for (const QVariantList &row : locations.rows) {
        const qsizetype at = index_of(row.value(l_id));
        if (at < 0) continue;
        collected[at].collections.append(
            SortedMap()(QStringLiteral("collection_id"), integer_value(row.value(collection)))(
                QStringLiteral("kind"), text_value(row.value(collection_kind)))(
                QStringLiteral("library_book_id"), integer_value(row.value(book)))(QStringLiteral("match_status"),
                                                                                   text_value(row.value(status)))(
                QStringLiteral("page"), integer_value(row.value(page_number)))(QStringLiteral("parent_title"),
                                                                               text_value(row.value(parent_title)))(
                QStringLiteral("position"), integer_value(row.value(position_number)))(
                QStringLiteral("relative_path"), json_value(row.value(path), true))(QStringLiteral("title"),
                                                                                    text_value(row.value(title)))
                .take());
    }

    QList<QVariantMap> out;
    out.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (!page[i]) continue;
        QVariantMap &map = *page[i];
        map.insert(QStringLiteral("sources"), collected[i].sources());
        map.insert(QStringLiteral("source_details"), std::move(collected[i].details));
        map.insert(QStringLiteral("collections"), std::move(collected[i].collections));
        out << std::move(map);
    }
    return out;
}

} // namespace eklo::problems
