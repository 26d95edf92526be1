// "Database Info": the figures of the active books database and their text.
#include "eklo_book/editor/core/database_info.h"

#include "eklo_book/db/identifiers.h"

#include <QFileInfo>

namespace eklo::book {

namespace {

// The stored name that matches `wanted` without regard to case (SQLite table names are so).
QString stored_name(const QStringList &tables, const QString &wanted, Qt::CaseSensitivity cs) {
    // PostgreSQL can hold "Books" and "books" side by side, so the caller asks for an exact match
    // there. SQLite cannot, so ignoring case leaves at most one match.
    for (const QString &name : tables)
        if (name.compare(wanted, cs) == 0) return name;
    return {};
}

qint64 count_rows(const ConnectionPtr &connection, const QString &schema, const QStringList &tables,
                  const QString &wanted, Qt::CaseSensitivity cs) {
    const QString name = stored_name(tables, wanted, cs);
    // A missing table counts as 0 instead of failing the query, so 0 does not tell an empty table
    // from an absent one.
    if (name.isEmpty()) return 0;
    // The stored spelling is quoted, not the wanted one, because PostgreSQL treats quoted names as
    // case sensitive. The table name is checked here; the schema is expected to be checked by the
    // caller.
    const QString table = schema.isEmpty() ? QStringLiteral("\"%1\"").arg(check_table_name(name))
                                           : QStringLiteral("\"%1\".\"%2\"").arg(schema, check_table_name(name));
    const auto row = connection->execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}).fetchone();
    return row ? (*row)[0].toLongLong() : 0;
}

QStringList first_column(const ConnectionPtr &connection, const QString &sql, const QVariantList &params) {
    QStringList names;
    for (const Row &row : connection->execute(sql, params).fetchall()) names << row[0].toString();
    return names;
}

} // namespace

DatabaseInfo read_database_info(const ConnectionPtr &connection, const DatabaseConfig &config) {
    DatabaseInfo info;
    info.kind = database_type_value(config.db_type);
    if (config.db_type == DatabaseType::SQLITE) {
        // The table list is read before the counts because count_rows looks each name up in it.
        info.tables = first_column(
            connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), {});
        info.books = count_rows(connection, {}, info.tables, QStringLiteral("Books"), Qt::CaseInsensitive);
        info.pages = count_rows(connection, {}, info.tables, QStringLiteral("book_pages"), Qt::CaseInsensitive);
        info.diagrams = count_rows(connection, {}, info.tables, QStringLiteral("book_diagrams"), Qt::CaseInsensitive);
        info.path = config.sqlite_path;
        const QFileInfo file(config.sqlite_path);
        // Bytes are turned into units of 1048576, so 5242880 bytes give 5.0. A missing file gives
        // 0.0.
        info.size_mb = file.exists() ? double(file.size()) / 1048576.0 : 0.0;
        return info;
    }
    // The check comes before the counts, where the schema is placed inside the SQL text. An empty
    // setting means "public".
    const QString schema = check_schema_name(config.pg_schema.isEmpty() ? QStringLiteral("public") : config.pg_schema);
    info.tables = first_column(connection,
                               QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ? "
                                              "ORDER BY table_name"),
                               {schema});
    info.books = count_rows(connection, schema, info.tables, QStringLiteral("books"), Qt::CaseSensitive);
    info.pages = count_rows(connection, schema, info.tables, QStringLiteral("book_pages"), Qt::CaseSensitive);
    info.diagrams = count_rows(connection, schema, info.tables, QStringLiteral("book_diagrams"), Qt::CaseSensitive);
    // For a server the path is host:port/database, and no size is worked out.
    info.path = QStringLiteral("%1:%2/%3").arg(config.pg_host).arg(config.pg_port).arg(config.pg_database);
    return info;
}

QString database_info_text(const DatabaseInfo &info) {
    QStringList lines{QStringLiteral("Database Information"), QString(50, QLatin1Char('=')), QString(),
                      QStringLiteral("Type: ") + info.kind, QStringLiteral("Path: ") + info.path};
    // A size of 0 leaves the line out. A very small file still gets one: 3072 bytes print as "0.00
    // MB".
    if (info.size_mb > 0) lines << QStringLiteral("Size: %1 MB").arg(info.size_mb, 0, 'f', 2);
    // The number of tables covers the whole list printed below, not just the three tables counted
    // above it.
    lines << QString() << QStringLiteral("Statistics:") << QStringLiteral("  Books: %1").arg(info.books)
          << QStringLiteral("  Pages: %1").arg(info.pages) << QStringLiteral("  Diagrams: %1").arg(info.diagrams)
          << QStringLiteral("  Tables: %1").arg(info.tables.size()) << QString() << QStringLiteral("Tables:");
    for (const QString &table : info.tables) lines << QStringLiteral("  - ") + table;
    return lines.join(QLatin1Char('\n'));
}

} // namespace eklo::book
