/*
 * Hashes a database's location into a stable id, reads a page range's diagram links, and resolves
 * each glossary row's references against those links. The identity and the links come from one
 * connection's configuration, so the id names the database that was read. The attaching step
 * queries nothing: it works on the list it is handed, so that list must cover the pages of the
 * rows.
 */
#include "eklo_book/editor/translator/definition_sources.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/translator/book_glossary.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace eklo::book {

DatabaseIdentity database_identity(const std::optional<DatabaseConfig> &config) {
    QStringList parts;
    QString label;
    if (config && config->db_type == DatabaseType::POSTGRESQL) {
        const QString schema = _viewer_pg_schema(config);
        parts << QStringLiteral("postgresql") << config->pg_host << QString::number(config->pg_port)
              << config->pg_database << schema;
        label = QStringLiteral("PostgreSQL / %1 / %2").arg(config->pg_database, schema);
    } else {
        const QString file = config && !config->sqlite_path.isEmpty() ? config->sqlite_path : DB_PATH();
        const QFileInfo info(file);
        // canonicalFilePath() returns an empty string for a missing file, so the absolute path
        // stands in until the file exists.
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        const QString folded = full_case_fold(resolved);
        parts << _viewer_db_type_value(config) << folded;
        label = QStringLiteral("SQLite / ") + QFileInfo(folded).fileName();
    }
    // Quoting each part keeps the boundaries in the hash: "ab", "c" and "a", "bc" give different
    // ids. The order of the parts, the ", " separator and the escaping all feed the digest, so
    // changing any of them changes existing ids.
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i) json += QStringLiteral(", ");
        core::append_json_string(json, parts[i], true);
    }
    json += u']';
    const QByteArray digest = QCryptographicHash::hash(json.toUtf8(), QCryptographicHash::Sha256).toHex();
    return {QString::fromLatin1(digest), label};
}

std::pair<DatabaseIdentity, QList<CataloguedDiagram>> catalog(qint64 book_id, int start, int end) {
    return on_books_connection([&](BooksConnection &books) {
        const QString p = _dgr_placeholder(books.config);
        // %3 is replaced at all three places by the same placeholder, so the bound values must
        // stay in the order book_id, start, end. A start above end matches no rows.
        const QString sql = QStringLiteral(
                                "SELECT bp.page_number, l.position_on_page, l.diagram_id, l.n_var FROM %1 l JOIN %2 bp "
                                "ON bp.page_id = l.page_id WHERE bp.book_id = %3 AND bp.page_number BETWEEN %3 AND %3 "
                                "AND l.diagram_id IS NOT NULL AND l.position_on_page IS NOT NULL "
                                "ORDER BY bp.page_number, l.position_on_page")
                                .arg(_dgr_table_name(books.config, QStringLiteral("page_diagram_links")),
                                     _dgr_table_name(books.config, QStringLiteral("book_pages")), p);
        QList<CataloguedDiagram> diagrams;
        for (const Row &row : books.connection->execute(sql, {book_id, start, end}).fetchall())
            diagrams.append(
                {row[0].toInt(), row[1].toInt(), row[2].toLongLong(), row[3].isNull() ? 0 : row[3].toInt()});
        return std::pair{database_identity(books.config), diagrams};
    });
}

// Derived fields are rebuilt on each call, and original_text is overwritten with the current
// definition.
void attach_sources(QList<GlossaryRow> &rows, const DatabaseIdentity &database,
                    const QList<CataloguedDiagram> &diagrams) {
    for (GlossaryRow &row : rows) {
        row.database = database;
        row.original_text = row.definition;
        row.available_diagrams.clear();
        for (const CataloguedDiagram &d : diagrams)
            if (d.page >= row.page && d.page <= row.last_page) row.available_diagrams << d;
        // Repeated mentions collapse to one, so a missing diagram is reported once per row.
        QList<QPair<int, int>> requested;
        for (const auto &mention : row.reference_mentions)
            if (!requested.contains(mention)) requested << mention;
        row.diagrams.clear();
        // Follows catalogue order, not mention order; if several links share a page and position,
        // all are kept.
        for (const CataloguedDiagram &d : row.available_diagrams)
            if (requested.contains(QPair<int, int>{d.page, d.position})) row.diagrams << d;
        row.unresolved_references.clear();
        for (const auto &pair : requested) {
            // Only the row's own pages count: for a row on pages 10 to 12, a mention of page 15,
            // position 2 stays unresolved even if the catalogue has that link.
            const bool found = std::any_of(
                row.available_diagrams.begin(), row.available_diagrams.end(),
                [&](const CataloguedDiagram &d) { return d.page == pair.first && d.position == pair.second; });
            if (!found) row.unresolved_references << pair;
        }
        // Pairs sort by page, then position.
        std::sort(row.unresolved_references.begin(), row.unresolved_references.end());
    }
}

} // namespace eklo::book
