/*
 * Runs SQL through Qt's SQL module, returns the fetched rows as lists of values and turns a failed
 * prepare or run into a DatabaseError. The dialect is only stored and reported; it does not change
 * how a statement runs.
 */
#pragma once
// A SqlExecutor over a QSqlDatabase for the tests (the bookshelf database layer has its own).
#include "eklo_core/errors.h"
#include "eklo_core/sql/sql_executor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

class QtSqlExecutor : public eklo::core::SqlExecutor {
public:
    // A QSqlDatabase copy refers to the same connection, so the executor sees the caller's
    // transactions and needs that connection open.
    QtSqlExecutor(QSqlDatabase db, eklo::core::SqlDialect dialect) : db_(std::move(db)), dialect_(dialect) {}
    eklo::core::SqlDialect dialect() const override { return dialect_; }
    QStringList statements;

    QList<QVariantList> execute(const QString &sql, const QVariantList &params = {}) override {
        // Recorded before running, so a statement that throws is in the list as well.
        statements.append(sql);
        QSqlQuery query(db_);
        // PostgreSQL prepares only data statements; others run directly.
        bool ok = false;
        if (params.isEmpty()) {
            ok = query.exec(sql);
        } else {
            if (!query.prepare(sql)) throw eklo::core::DatabaseError(query.lastError().text());
            // Values bind by position: the first parameter fills the first placeholder.
            for (const QVariant &p : params) query.addBindValue(p);
            ok = query.exec();
        }
        if (!ok) throw eklo::core::DatabaseError(query.lastError().text());
        QList<QVariantList> rows;
        while (query.next()) {
            QVariantList row;
            for (int k = 0; k < query.record().count(); ++k) row.append(query.value(k));
            rows.append(row);
        }
        return rows;
    }

private:
    QSqlDatabase db_;
    eklo::core::SqlDialect dialect_;
};
