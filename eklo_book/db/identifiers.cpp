/*
 * Tests names against one plain ASCII form before they are put into SQL text, with the three
 * public checks and qualified_table going through the same test.
 */
#include "eklo_book/db/identifiers.h"

#include "eklo_core/errors.h"

namespace eklo::book {

bool is_identifier(const QString &name) {
    if (name.isEmpty() || name.size() > 63) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Compared by range, since QChar::isLetter would also accept letters outside ASCII, such
        // as "é".
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Returns the caller's own string by reference, so the result must not outlive the argument.
static const QString &checked(const QString &name, const char *message) {
    if (!is_identifier(name)) throw core::ValueError(QString::fromLatin1(message));
    return name;
}

const QString &check_schema_name(const QString &name) { return checked(name, "Invalid schema name"); }
const QString &check_table_name(const QString &name) { return checked(name, "Invalid table name"); }
const QString &check_column_name(const QString &name) { return checked(name, "Invalid column name"); }

QString qualified_table(const QString &schema, const QString &table) {
    check_table_name(table);
    if (schema.isEmpty()) return table;
    return check_schema_name(schema) + u'.' + table;
}

} // namespace eklo::book
