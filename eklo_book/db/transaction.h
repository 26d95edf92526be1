#pragma once
// A scope that is one transaction: it commits when the scope ends normally and rolls back when
// the scope is left by an exception. Inside another guard on the same connection it is a
// savepoint instead, so a caught failure undoes only its own part and the outer guard decides.
//
//     Transaction t(*connection, TransactionLock::Immediate);
//     ... statements ...
//     // commit at the closing brace
//
// An outermost guard joins a transaction the connection already has open (begun by an earlier
// statement) and commits it with its own work. Without TransactionLock::Immediate the transaction
// begins with the first changing statement, as it would without the guard (on a connection in
// autocommit mode the guard begins it at once).
#include "eklo_book/db/connection.h"

namespace eklo::book {

enum class TransactionLock {
    Deferred,  // locks are taken by the statements themselves
    Immediate, // SQLite: the write lock is taken at the start ("BEGIN IMMEDIATE")
};

class Transaction {
public:
    explicit Transaction(Connection &connection, TransactionLock lock = TransactionLock::Deferred);
    explicit Transaction(const ConnectionPtr &connection, TransactionLock lock = TransactionLock::Deferred)
        : Transaction(*connection, lock) {}
    // Commits (or releases the savepoint) unless an exception is leaving the scope; a failing
    // commit raises after rolling back.
    ~Transaction() noexcept(false);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Ends the guard now; nothing happens at scope end afterwards.
    void commit();
    void rollback();
    bool nested() const { return !savepoint_.isEmpty(); }
    bool active() const { return active_; }

private:
    Connection &connection_;
    QString savepoint_;
    int uncaught_ = 0;
    bool active_ = true;
};

// A named savepoint inside the caller's transaction (begun first when none is open): released
// when the scope ends normally, rolled back to when it ends by an exception. It never commits.
class Savepoint {
public:
    Savepoint(Connection &connection, const QString &name);
    ~Savepoint() noexcept(false);
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    void release();
    void rollback();

private:
    Connection &connection_;
    QString name_;
    int uncaught_ = 0;
    bool active_ = true;
};

} // namespace eklo::book
