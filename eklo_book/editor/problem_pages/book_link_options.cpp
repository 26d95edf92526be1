#include "eklo_book/editor/problem_pages/book_link_options.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/problem_book/problem_book_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantList>

#include <map>

namespace eklo::book::problem_pages {

namespace {

QString sql(QString statement, const QString &schema) {
    return statement.replace(QStringLiteral("{b}"), check_schema_name(schema));
}

QString json_text(const QJsonValue &value) {
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

void merge_book_link_options(Connection &conn, const QString &schema, qint64 book_id,
                             const QList<OptionEntry> &entries) {
    std::map<QString, QList<const OptionEntry *>> by_object;
    for (const OptionEntry &entry : entries) by_object[entry.object] << &entry;
    QStringList members, objects;
    QVariantList entry_params;
    int column = 0;
    for (const auto &[object, list] : by_object) {
        const QString name = QStringLiteral("m%1").arg(column++);
        objects << QStringLiteral("base -> '%1' AS %2").arg(object, name);
        QString member = QStringLiteral(
                             "'%1', (CASE WHEN jsonb_typeof(o.%2) = 'object' THEN o.%2 ELSE '{}'::jsonb END)")
                             .arg(object, name);
        for (const OptionEntry *entry : list) {
            member += QStringLiteral(" || jsonb_build_object(?::text, ?::jsonb)");
            entry_params << entry->key << json_text(entry->value);
        }
        members << member;
    }
    members << QStringLiteral("'solution_policy', 'selected'");
    // The merged options of one stored value, as a scalar subquery: evaluated only where it is used.
    const auto merged = [&](const QString &value) {
        return QStringLiteral("(SELECT o.base || jsonb_build_object(") + members.join(QStringLiteral(", ")) +
               QStringLiteral(") FROM (SELECT base, ") + objects.join(QStringLiteral(", ")) +
               QStringLiteral(" FROM (SELECT CASE WHEN jsonb_typeof(%1) = 'object' THEN %1 WHEN jsonb_typeof(%1) = "
                              "'string' AND jsonb_typeof((%1 #>> '{}')::jsonb) = 'object' THEN (%1 #>> '{}')::jsonb "
                              "ELSE '{}'::jsonb END AS base OFFSET 0) x OFFSET 0) o)")
                   .arg(value);
    };
    // The links of a book normally hold the same options. Rebuilding a big jsonb value costs far more
    // than writing it, so the first link's merge is computed once and written to every link whose
    // stored bytes are that link's (*= compares the images, so 7.50 and 7.5 stay apart); any other
    // link is merged on its own.
    QVariantList params = entry_params;
    params << book_id;
    params += entry_params;
    params << book_id;
    problem_book::use_fast_toast_compression(conn);
    conn.run(sql(QStringLiteral("WITH f AS MATERIALIZED (SELECT ROW(layout_options) AS image, ") +
                     merged(QStringLiteral("layout_options")) +
                     QStringLiteral(" AS merged FROM {b}.book_problem_links WHERE book_id = ? ORDER BY "
                                    "sequence_number LIMIT 1) UPDATE {b}.book_problem_links l SET "
                                    "layout_options = CASE WHEN ROW(l.layout_options) *= f.image THEN f.merged "
                                    "ELSE ") +
                     merged(QStringLiteral("l.layout_options")) + QStringLiteral(" END FROM f WHERE l.book_id = ?"),
                 schema),
             params);
}

} // namespace eklo::book::problem_pages
