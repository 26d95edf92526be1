/*
 * Turns an importer's keyword map into connection parameters; an absent database, user or password
 * becomes an empty string.
 */
#include "eklo_problems/ingest/mirror_connection.h"

#include "eklo_core/errors.h"

namespace eklo::problems {

book::PostgresParams mirror_connection_params(const QVariantMap &p) {
    book::PostgresParams params;
    params.host = p.value(QStringLiteral("host"), QStringLiteral("localhost")).toString();
    bool whole = true;
    // A number or its text will do; "" or "54x" clears `whole` and throws below. An absent port
    // keeps the default of PostgresParams.
    if (p.contains(QStringLiteral("port"))) params.port = p.value(QStringLiteral("port")).toString().toInt(&whole);
    if (!whole) throw core::ValueError(QStringLiteral("the mirror's port is not a whole number"));
    params.database = p.value(QStringLiteral("database")).toString();
    params.user = p.value(QStringLiteral("user")).toString();
    params.password = p.value(QStringLiteral("password")).toString();
    return params;
}

} // namespace eklo::problems
