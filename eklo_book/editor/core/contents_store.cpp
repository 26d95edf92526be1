#include "eklo_book/editor/core/contents_store.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QMap>

namespace eklo::book::editor::contents_store {

namespace {

struct Names {
    QString books, contents, titles, ph;
};

Names names_of(const Connection &connection, const QString &schema) {
    if (!connection.is_postgresql())
        return {QStringLiteral("books"), QStringLiteral("book_contents"), QStringLiteral("content_translations"),
                QStringLiteral("?")};
    const QString s = schema.isEmpty() ? QStringLiteral("books_schema") : schema;
    return {qualified_table(s, QStringLiteral("books")), qualified_table(s, QStringLiteral("book_contents")),
            qualified_table(s, QStringLiteral("content_translations")), QStringLiteral("%s")};
}

} // namespace

QString resolve_content_language(Connection &connection, const QString &schema, qint64 book_id) {
    const Names n = names_of(connection, schema);
    QString preferred;
    if (const auto row = connection
                             .execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2")
                                          .arg(n.books, n.ph),
                                      {book_id})
                             .fetchone())
        preferred = (*row)[0].toString().trimmed();
    if (preferred.isEmpty()) preferred = QStringLiteral("en");
    const QList<Row> counts =
        connection
            .execute(QStringLiteral("SELECT ct.language, COUNT(DISTINCT c.content_id) FROM %1 c JOIN %2 ct ON "
                                    "ct.content_id = c.content_id WHERE c.book_id = %3 AND ct.name IS NOT NULL AND "
                                    "ct.name <> '' GROUP BY ct.language ORDER BY COUNT(DISTINCT c.content_id) DESC, "
                                    "ct.language")
                         .arg(n.contents, n.titles, n.ph),
                     {book_id})
            .fetchall();
    for (const Row &row : counts)
        if (row[0].toString() == preferred) return preferred;
    return counts.isEmpty() ? preferred : counts.first()[0].toString();
}

QList<ContentEntry> load_contents(Connection &connection, const QString &schema, qint64 book_id,
                                  const QString &language) {
    const Names n = names_of(connection, schema);
    QMap<qint64, QMap<QString, QString>> titles;
    for (const Row &row :
         connection
             .execute(
                 QStringLiteral("SELECT ct.content_id, ct.language, ct.name FROM %1 ct JOIN %2 c ON c.content_id = "
                                "ct.content_id WHERE c.book_id = %3 AND ct.name IS NOT NULL AND ct.name <> ''")
                     .arg(n.titles, n.contents, n.ph),
                 {book_id})
             .fetchall())
        titles[row[0].toLongLong()].insert(row[1].toString(), row[2].toString());
    QList<ContentEntry> out;
    for (const Row &row : connection
                              .execute(QStringLiteral("SELECT content_id, num_page, level FROM %1 WHERE book_id = %2 "
                                                      "ORDER BY num_page, level, content_id")
                                           .arg(n.contents, n.ph),
                                       {book_id})
                              .fetchall()) {
        ContentEntry e;
        e.content_id = row[0].toLongLong();
        bool whole = false;
        const int page = row[1].toString().trimmed().toInt(&whole);
        if (whole) e.page = page;
        const int level = row[2].toInt();
        e.level = level == 0 ? 1 : level;
        const QMap<QString, QString> &named = titles[e.content_id];
        e.title = named.contains(language) ? named.value(language)
                                           : (named.isEmpty() ? QStringLiteral("Unnamed") : named.first());
        out << e;
    }
    return out;
}

void set_levels(Connection &connection, const QString &schema, qint64 book_id, const QList<ShownLevel> &rows,
                int level) {
    if (rows.isEmpty() || level < 1 || level > 6) return;
    const Names n = names_of(connection, schema);
    Transaction transaction(connection);
    for (const ShownLevel &row : rows) {
        const int changed = connection
                                .execute(
                                    QStringLiteral(
                                        "UPDATE %1 SET level = %2 WHERE book_id = %2 AND content_id = %2 AND (level = "
                                        "%2 OR (%2 = 1 AND (level = 0 OR level IS NULL)))")
                                        .arg(n.contents, n.ph),
                                    {level, book_id, row.content_id, row.level, row.level})
                                .rowcount();
        if (changed != 1)
            throw core::ValueError(QStringLiteral("Contents changed since loading. Refresh and try again."));
    }
}

} // namespace eklo::book::editor::contents_store
