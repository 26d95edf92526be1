#pragma once
// Store checks shared by the SQLite and PostgreSQL tests: a shelf with Contents and pages.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"

namespace eklo::book::testing {

// Book 7 with pages 1..180, level-1 Contents on pages 5, 12 (twice: ids 2 and 3) and 30, one
// level-2 entry; names in several languages.
inline void fill_contents_shelf(const ConnectionPtr &c, const QString &schema = {}) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) { return qualified_table(schema, QString::fromLatin1(name)); };
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name) VALUES (7, 'Contents')").arg(t("books")));
    for (int page = 1; page <= 180; page += 179)
        c->execute(QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (7, ?)").arg(t("book_pages")), {page});
    const QList<QVariantList> contents = {{1, 5, 1},  {2, 12, 1}, {3, 12, 1},
                                          {4, 30, 1}, {5, 40, 2}, {6, QVariant(), 1}};
    for (const QVariantList &row : contents)
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (?, 7, ?, ?)")
                       .arg(t("book_contents")),
                   row);
    const QList<QVariantList> names = {{1, "en", "One"}, {1, "ru", "Первая"}, {3, "de", "Drei"}, {4, "ru", ""}};
    for (const QVariantList &row : names)
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (?, ?, ?)")
                       .arg(t("content_translations")),
                   row);
    c->commit();
}

} // namespace eklo::book::testing
