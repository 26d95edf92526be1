/*
 * Prepares the link table for board ranges and checks the range held by a link. The first function
 * brings an older table up to the needed columns and can be repeated without effect; the second
 * works on the record alone and reports a bad range by throwing.
 */
#include "eklo_book/data/link_range.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

namespace eklo::book {

bool ensure_link_range_columns(const ConnectionPtr &connection, const QString &schema) {
    const QString stored = resolve_table_name(connection, "page_diagram_links", schema);
    if (stored.isEmpty()) return false;
    const QString table = connection->is_postgresql() ? qualified_table(schema, stored) : stored;
    const QStringList present = table_columns(connection, stored, schema);
    for (const char *column : {"col_from", "col_to", "row_from", "row_to"})
        if (!present.contains(QString::fromLatin1(column), Qt::CaseInsensitive))
            connection->run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(table, column));
    // NOT NULL needs a default here, since existing rows must get a value; they become not
    // arbitrary. The literal follows each database's boolean form.
    if (!present.contains("is_arbitrary", Qt::CaseInsensitive))
        connection->run(QStringLiteral("ALTER TABLE %1 ADD COLUMN is_arbitrary BOOLEAN NOT NULL DEFAULT %2")
                            .arg(table, connection->is_postgresql() ? "FALSE" : "0"));
    return true;
}

void check_board_range(const PageDiagramLink &link, const QString &sgf) {
    Q_UNUSED(sgf);
    // The ends of a pair are both absent or both present: 3 to 3 passes, while 5 to 4 or a lone 3
    // fails.
    const auto pair_ok = [](const std::optional<int> &a, const std::optional<int> &b) {
        if (!a && !b) return true;
        return a && b && *a >= 1 && *a <= *b && *b <= 52;
    };
    if (!pair_ok(link.col_from, link.col_to) || !pair_ok(link.row_from, link.row_to))
        throw core::ValueError("Line range is outside the SGF board");
    // The pair check has passed, so a present start implies a present end, and testing the two
    // starts is enough.
    if (link.is_arbitrary && !(link.col_from && link.row_from))
        throw core::ValueError("Arbitrary requires explicit ranges");
}

} // namespace eklo::book
