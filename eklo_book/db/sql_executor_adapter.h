#pragma once
// Lets the board core's schema code (eklo::core::SqlExecutor) run on a bookshelf connection,
// inside that connection's transaction.
#include "eklo_book/db/connection.h"
#include "eklo_core/sql/sql_executor.h"

namespace eklo::book {

class ConnectionSqlExecutor : public eklo::core::SqlExecutor {
public:
    explicit ConnectionSqlExecutor(ConnectionPtr connection) : connection_(std::move(connection)) {}

    eklo::core::SqlDialect dialect() const override { return connection_->dialect(); }
    QList<QVariantList> execute(const QString &sql, const QVariantList &params = {}) override;

private:
    ConnectionPtr connection_;
};

} // namespace eklo::book
