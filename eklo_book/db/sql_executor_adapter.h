#pragma once
// Lets the board core's schema code (eklo::shared::SqlExecutor) run on a bookshelf connection,
// inside that connection's transaction.
#include "eklo_book/db/connection.h"
#include "eklo_shared/sql_executor.h"

namespace eklo::book {

class ConnectionSqlExecutor : public eklo::shared::SqlExecutor {
public:
    explicit ConnectionSqlExecutor(ConnectionPtr connection) : connection_(std::move(connection)) {}

    eklo::shared::SqlDialect dialect() const override { return connection_->dialect(); }
    QList<QVariantList> execute(const QString &sql, const QVariantList &params = {}) override;

private:
    ConnectionPtr connection_;
};

} // namespace eklo::book
