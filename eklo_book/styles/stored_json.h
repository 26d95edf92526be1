#pragma once
// Reading the JSON columns of the style and presentation tables, and the table prefix callers pass.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace eklo::book {

// The object a column holds: JSON text, UTF-8 bytes, or a mapping the driver built. nullopt for
// anything else, unparsable text included. With `jsonb` the text is a JSONB value as the
// PostgreSQL driver writes it, so a JSONB string is itself JSON text and is read once more.
std::optional<QVariantMap> stored_json_object(const QVariant &value, bool jsonb = false);

// "" or a schema name followed by "." ; the schema name without the point. ValueError "Invalid
// schema name" for anything else, since the prefix is written into the statement.
QString schema_of_table_prefix(const QString &prefix);

// "?" or "%s"; ValueError "Invalid placeholder" otherwise.
const QString &check_placeholder(const QString &placeholder);

} // namespace eklo::book
