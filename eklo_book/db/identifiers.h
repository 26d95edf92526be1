#pragma once
// Names that are put into SQL text (schemas, tables, columns) instead of being bound: each one is
// checked against the plain identifier form first, so no outside text can change a statement.
#include <QString>

namespace eklo::book {

// Letters, digits and "_", not starting with a digit, at most 63 characters (PostgreSQL's limit).
bool is_identifier(const QString &name);

// The name itself, or ValueError "Invalid schema name" / "Invalid table name" / "Invalid column name".
const QString &check_schema_name(const QString &name);
const QString &check_table_name(const QString &name);
const QString &check_column_name(const QString &name);

// "schema.table" with both parts checked; the table alone when the schema is empty.
QString qualified_table(const QString &schema, const QString &table);

} // namespace eklo::book
