#pragma once
// The little the board core and other window-free code need of a database: run one statement
// with bound positional parameters ("?") and get its rows back. The bookshelf database layer
// adapts its SQLite and PostgreSQL connections to it; code written against it links no driver.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace eklo::core {

enum class SqlDialect { SQLite, PostgreSQL };

class SqlExecutor {
public:
    virtual ~SqlExecutor() = default;
    virtual SqlDialect dialect() const = 0;
    // Runs the statement inside the caller's transaction (it never commits) and returns every
    // row as its column values in order (no rows for statements that return none). Raises
    // eklo::core::DatabaseError with the driver's message on failure.
    virtual QList<QVariantList> execute(const QString &sql, const QVariantList &params = {}) = 0;
};

} // namespace eklo::core
