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
    QVariantList params;
    int column = 0;
    for (const auto &[object, list] : by_object) {
        const QString name = QStringLiteral("m%1").arg(column++);
        objects << QStringLiteral("base -> '%1' AS %2").arg(object, name);
        QString member = QStringLiteral(
                             "'%1', (CASE WHEN jsonb_typeof(o.%2) = 'object' THEN o.%2 ELSE '{}'::jsonb END)")
                             .arg(object, name);
        for (const OptionEntry *entry : list) {
            member += QStringLiteral(" || jsonb_build_object(?::text, ?::jsonb)");
            params << entry->key << json_text(entry->value);
        }
        members << member;
    }
    members << QStringLiteral("'solution_policy', 'selected'");
    params << book_id << book_id;
    problem_book::use_fast_toast_compression(conn);
    conn.run(sql(QStringLiteral("UPDATE {b}.book_problem_links l SET layout_options = o.base || jsonb_build_object(") +
                     members.join(QStringLiteral(", ")) + QStringLiteral(") FROM (SELECT problem_id, base, ") +
                     objects.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM (SELECT problem_id, CASE WHEN jsonb_typeof(layout_options) = 'object' "
                                    "THEN layout_options WHEN jsonb_typeof(layout_options) = 'string' AND "
                                    "jsonb_typeof((layout_options #>> '{}')::jsonb) = 'object' THEN "
                                    "(layout_options #>> '{}')::jsonb ELSE '{}'::jsonb END AS base FROM "
                                    "{b}.book_problem_links WHERE book_id = ? OFFSET 0) x OFFSET 0) o "
                                    "WHERE l.book_id = ? AND l.problem_id = o.problem_id"),
                 schema),
             params);
}

} // namespace eklo::book::problem_pages
