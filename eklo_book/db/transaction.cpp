/*
 * Begins, commits and undoes transactions and savepoints by running statements on a shared
 * Connection. Each guard notes the count of uncaught exceptions when built, and its destructor
 * compares against it to choose between keeping and undoing the work. Transaction also raises the
 * connection's guard depth, which makes later guards nested; Savepoint leaves that depth alone.
 * Guards on one connection must end in reverse order of opening.
 */
#include "eklo_book/db/transaction.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <exception>

namespace eklo::book {

// The guard is entered last: if a statement here throws, no destructor runs to leave it again.
Transaction::Transaction(Connection &connection, TransactionLock lock)
    : connection_(connection), uncaught_(std::uncaught_exceptions()) {
    const bool immediate = lock == TransactionLock::Immediate && !connection_.is_postgresql();
    const QString begin = immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    if (connection_.transaction_depth() > 0) {
        // An outer deferred guard may not have begun anything yet. On SQLite a savepoint outside a
        // transaction would start one itself, and releasing it would commit.
        if (!connection_.in_transaction()) connection_.run(begin);
        // At depth 1 the name is eklo_sp_1, at depth 2 eklo_sp_2.
        savepoint_ = QStringLiteral("eklo_sp_%1").arg(connection_.transaction_depth());
        connection_.run("SAVEPOINT " + savepoint_);
    } else if (!connection_.in_transaction() && (immediate || connection_.autocommit())) {
        connection_.run(begin);
    }
    // Otherwise the first changing statement begins the transaction: on SQLite a read before it
    // then holds no snapshot that a competing writer's commit would make stale.
    connection_.enter_guard();
}

Transaction::~Transaction() noexcept(false) {
    if (!active_) return;
    // A guard built during unwinding may start at 1, so only a higher count means its own scope
    // failed.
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
    // Cleared before anything can throw, so the destructor won't end the guard twice.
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
        // ROLLBACK TO undoes the work but keeps the savepoint, so it is released too.
        connection_.run("RELEASE SAVEPOINT " + savepoint_);
    } else {
        connection_.rollback();
    }
}

Savepoint::Savepoint(Connection &connection, const QString &name)
    : connection_(connection), name_(name), uncaught_(std::uncaught_exceptions()) {
    // The name is joined into the SQL text, so it must be a plain identifier.
    if (!is_identifier(name_)) throw core::ValueError("Invalid savepoint name");
    connection_.run("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() noexcept(false) {
    if (!active_) return;
    if (std::uncaught_exceptions() > uncaught_) {
        try {
            rollback();
        } catch (...) {
        }
        return;
    }
    release();
}

void Savepoint::release() {
    if (!active_) return;
    active_ = false;
    if (connection_.closed()) return;
    if (!connection_.in_transaction())
        throw core::OperationalError("The transaction ended before its savepoint " + name_ + " was released");
    connection_.run("RELEASE SAVEPOINT " + name_);
}

void Savepoint::rollback() {
    if (!active_) return;
    active_ = false;
    // Unlike release(), a transaction already gone is no error here: nothing remains to undo.
    if (connection_.closed() || !connection_.in_transaction()) return;
    connection_.run("ROLLBACK TO SAVEPOINT " + name_);
    connection_.run("RELEASE SAVEPOINT " + name_);
}

} // namespace eklo::book
