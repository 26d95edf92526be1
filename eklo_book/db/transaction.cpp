#include "eklo_book/db/transaction.h"

#include "eklo_core/errors.h"

#include <exception>

namespace eklo::book {

Transaction::Transaction(Connection &connection, TransactionLock lock)
    : connection_(connection), uncaught_(std::uncaught_exceptions()) {
    if (connection_.transaction_depth() > 0 && connection_.in_transaction()) {
        savepoint_ = QStringLiteral("eklo_sp_%1").arg(connection_.transaction_depth());
        connection_.run("SAVEPOINT " + savepoint_);
    } else if (!connection_.in_transaction()) {
        const bool immediate = lock == TransactionLock::Immediate && !connection_.is_postgresql();
        connection_.run(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    }
    connection_.enter_guard();
}

Transaction::~Transaction() noexcept(false) {
    if (!active_) return;
    if (std::uncaught_exceptions() > uncaught_) {
        try {
            rollback();
        } catch (...) {
            // The exception leaving the scope is the one to report.
        }
        return;
    }
    commit();
}

void Transaction::commit() {
    if (!active_) return;
    active_ = false;
    connection_.leave_guard();
    if (connection_.closed()) return;
    if (nested()) {
        if (!connection_.in_transaction())
            throw core::OperationalError("The transaction ended before its savepoint " + savepoint_ + " was released");
        connection_.run("RELEASE SAVEPOINT " + savepoint_);
        return;
    }
    try {
        connection_.commit();
    } catch (...) {
        try {
            connection_.rollback();
        } catch (...) {
        }
        throw;
    }
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    connection_.leave_guard();
    if (connection_.closed() || !connection_.in_transaction()) return;
    if (nested()) {
        connection_.run("ROLLBACK TO SAVEPOINT " + savepoint_);
        connection_.run("RELEASE SAVEPOINT " + savepoint_);
    } else {
        connection_.rollback();
    }
}

} // namespace eklo::book
