/*
 * Builds the key of a book's material structure and reads the book's settings row, decoded by
 * stored_json_object().
 */
#include "eklo_book/styles/presentation.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/styles/stored_json.h"

namespace eklo::book {

QString material_structure_key(qint64 book_id) { return "book_material_structure_" + QString::number(book_id); }

QVariantMap read_presentation(const ConnectionPtr &connection, qint64 book_id, const QString &prefix) {
    // Must run before the prefix is joined into the statement, where it cannot be bound like the
    // book id; a prefix without its point throws here.
    const QString schema = schema_of_table_prefix(prefix);
    if (resolve_table_name(connection, PRESENTATION_TABLE, schema).isEmpty()) return {};
    const auto result = connection->run("SELECT settings FROM " + prefix + PRESENTATION_TABLE + " WHERE book_id = ?",
                                        {book_id});
    if (result.rows.isEmpty()) return {};
    return stored_json_object(result.rows.first().value(0)).value_or(QVariantMap());
}

} // namespace eklo::book
