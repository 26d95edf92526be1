/*
 * The constructor fills the fresh schema by running the creation script over a connection that it
 * closes again, and the query helpers then open one connection per call. They therefore see
 * committed data only, and nothing of a test's open transaction.
 */
#include "eklo_games_db/core/tests/games_base_fixture.h"

namespace eklo::games::testing {

TestGamesBase::TestGamesBase() {
    // Without a usable server the object stays empty, which is why tests assert ok() before the
    // first query.
    if (!pg_.ok()) return;
    auto c = connect();
    create_games_base(*c);
    c->close();
}

ConnParams TestGamesBase::conn_params() const {
    const auto c = pg_.config();
    return {{"host", c.pg_host}, {"port", c.pg_port},         {"database", c.pg_database},
            {"user", c.pg_user}, {"password", c.pg_password}, {"schema", pg_.schema()}};
}

QStringList TestGamesBase::rows(const QString &sql, const QVariantList &params) const {
    auto c = connect();
    QStringList out;
    for (const QVariantList &row : c->run(sql, params).rows) {
        QStringList cells;
        for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
        out << cells.join(u'|');
    }
    c->close();
    return out;
}

qint64 TestGamesBase::count(const QString &table) const {
    // The table name goes into the SQL as it stands, so it must be a plain identifier.
    return rows("SELECT count(*) FROM " + table).value(0).toLongLong();
}

} // namespace eklo::games::testing
