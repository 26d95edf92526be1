#pragma once
// The connection settings of an outside site's mirror database, as its importer keeps them: a map
// of PostgreSQL keywords ("host", "port", "database", "user", "password").
#include "eklo_book/db/postgres_pool.h"

#include <QVariantMap>

namespace eklo::problems {

// Host "localhost" and port 5432 when absent; ValueError for a port that is not a whole number.
book::PostgresParams mirror_connection_params(const QVariantMap &keywords);

} // namespace eklo::problems
