#pragma once
// A games base of its own for one test: a fresh schema on the PostgreSQL test server with the
// creation script run in it, dropped at the end.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_games_db/core/games_base.h"

#include <QStringList>

namespace eklo::games::testing {

class TestGamesBase {
public:
    TestGamesBase();
    bool ok() const { return pg_.ok(); }
    // Parameters that reach this base (its schema first on the search path).
    ConnParams conn_params() const;
    book::ConnectionPtr connect() const { return open_games_connection(conn_params()); }
    // The cells of every row of a query, "|"-joined per row ("null" for NULL), read on a connection of its own.
    QStringList rows(const QString &sql, const QVariantList &params = {}) const;
    qint64 count(const QString &table) const;

private:
    book::testing::PgTestSchema pg_;
};

} // namespace eklo::games::testing
