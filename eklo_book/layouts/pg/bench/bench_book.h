#pragma once
// The book the layout benchmarks read: a fresh bookshelf schema on the server that EKLO_TEST_PG_*
// name (scripts/pg-cluster.sh start DIR), holding one English book of empty pages.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/postgres_pool.h"

#include <QString>
#include <QtGlobal>

namespace eklo::book::layouts::bench {

// A connection to the test server, or null without one.
inline ConnectionPtr open_test_server() {
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) return nullptr;
    ConnectionPtr c = open_postgresql({QString::fromLocal8Bit(host),
                                       qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                       qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                       qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                       qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                       {},
                                       5});
    c->run(QStringLiteral("SET client_min_messages = warning"));
    return c;
}

// `schema` made afresh with one book of `pages` pages (numbered from 1); the book's id. Not committed.
inline qint64 fresh_book(const ConnectionPtr &c, const QString &schema, int pages) {
    c->run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    c->commit();
    BookshelfSchemaOptions shelf;
    shelf.schema = schema;
    shelf.library_catalogue = false;
    create_bookshelf_schema(c, shelf);
    const qint64 book = c->run(QStringLiteral("INSERT INTO %1.books (primary_language) VALUES ('en') RETURNING book_id")
                                   .arg(schema))
                            .rows.first()
                            .value(0)
                            .toLongLong();
    c->run(QStringLiteral("INSERT INTO %1.book_pages (book_id, page_number) SELECT ?, g FROM generate_series(1, ?) g")
               .arg(schema),
           {book, pages});
    return book;
}

} // namespace eklo::book::layouts::bench
