/*
 * Runs the statement on the wrapped connection and passes on only its rows.
 */
#include "eklo_book/db/sql_executor_adapter.h"

namespace eklo::book {

QList<QVariantList> ConnectionSqlExecutor::execute(const QString &sql, const QVariantList &params) {
    return connection_->run(sql, params).rows;
}

} // namespace eklo::book
