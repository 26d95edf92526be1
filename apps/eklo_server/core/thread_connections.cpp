/*
 * Gives each calling thread its own clone of a template connection. A thread finds its clone in a
 * thread-local table without locking, while a mutex-guarded map shared between threads lists the
 * clones still registered with Qt. Whoever removes a name from that map also closes the
 * connection, so a thread that ends and a ThreadConnections that is destroyed do not both drop it.
 */
#include "apps/eklo_server/core/thread_connections.h"

#include "eklo_core/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace eklo::server {

struct ThreadConnections::Shared {
    int serial = 0;
    QString template_name;
    core::SqlDialect dialect = core::SqlDialect::SQLite;
    QStringList session;
    std::mutex mutex;
    std::map<QString, book::ConnectionPtr> open; // connections still registered with Qt
};

namespace {

std::atomic<int> next_serial{0};

// The inner block ends the handle's life before removeDatabase, which expects no QSqlDatabase copy
// to be in use. The false argument looks the connection up without opening it.
void drop_connection(const QString &name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The connections this thread opened, closed when the thread ends.
struct ThreadSlots {
    struct Slot {
        // Weak, so a slot in a long-lived thread does not keep a destroyed object's state; a
        // failed lock() means its connections are already dropped.
        std::weak_ptr<ThreadConnections::Shared> owner;
        QString name;
        book::ConnectionPtr connection;
    };
    std::unordered_map<int, Slot> entries;

    ~ThreadSlots() {
        for (auto &[serial, slot] : entries) {
            const auto owner = slot.owner.lock();
            if (!owner) continue;
            std::lock_guard lock(owner->mutex);
            // Nothing erased means ~ThreadConnections got here first, while this thread waited for
            // the mutex, and has dropped the connection already.
            if (!owner->open.erase(slot.name)) continue;
            // On its own thread, so the kept statements are finished here, before the connection goes.
            slot.connection->close();
            slot.connection.reset();
            drop_connection(slot.name);
        }
    }
};

thread_local ThreadSlots thread_slots;

} // namespace

book::ConnectionPtr adopt_in_autocommit(const QString &qt_connection_name, core::SqlDialect dialect) {
    // The wrapper never closes the Qt connection: its owner removes it.
    book::ConnectionPtr c = book::Connection::adopt(qt_connection_name, dialect, [](book::Connection &) {});
    c->set_autocommit(true);
    return c;
}

ThreadConnections::ThreadConnections(QString template_name, core::SqlDialect dialect, QStringList session)
    : shared_(std::make_shared<Shared>()) {
    // Slots are keyed by this number and not by address: a new object placed at a destroyed one's
    // address would otherwise pick up its stale slots.
    shared_->serial = next_serial++;
    shared_->template_name = std::move(template_name);
    shared_->dialect = dialect;
    shared_->session = std::move(session);
}

ThreadConnections::~ThreadConnections() {
    std::lock_guard lock(shared_->mutex);
    for (auto &[name, connection] : shared_->open) {
        // Another thread's connection: its statements go without running anything on it.
        connection->mark_closed();
        drop_connection(name);
    }
    shared_->open.clear();
}

// A reference obtained from get() on this thread must not be used afterwards. With no slot there
// is nothing to close, and the next get() opens a connection anyway.
void ThreadConnections::reopen() {
    const auto slot = thread_slots.entries.find(shared_->serial);
    if (slot == thread_slots.entries.end()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->open.erase(slot->second.name);
    }
    if (slot->second.connection) slot->second.connection->close();
    slot->second.connection.reset();
    drop_connection(slot->second.name);
    thread_slots.entries.erase(slot);
}

book::Connection &ThreadConnections::get() {
    auto &slot = thread_slots.entries[shared_->serial];
    if (slot.connection && !slot.connection->closed()) return *slot.connection;
    static std::atomic<int> next_name{0};
    // The counter is shared by all instances because Qt's connection names are process-wide: a
    // template named "main" with the counter at 3 gives "main_t3".
    const QString name = shared_->template_name + QStringLiteral("_t%1").arg(next_name++);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(shared_->template_name, name);
        if (!db.open()) {
            const QString error = db.lastError().text();
            // Releases the handle so that removeDatabase finds none in use; the error text was
            // copied out beforehand.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            thread_slots.entries.erase(shared_->serial);
            throw core::DatabaseError(QStringLiteral("Cannot open a database connection: ") + error);
        }
    }
    book::ConnectionPtr connection = adopt_in_autocommit(name, shared_->dialect);
    try {
        for (const QString &statement : shared_->session) connection->run(statement);
    } catch (const core::Error &e) {
        // The connection is not in the shared map yet, so nobody else would clean it up. Erasing
        // the slot lets the next get() start afresh.
        connection->close();
        connection.reset();
        drop_connection(name);
        thread_slots.entries.erase(shared_->serial);
        throw core::DatabaseError(QStringLiteral("Database session set-up failed: ") + e.message());
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->open.emplace(name, connection);
    }
    slot.owner = shared_;
    slot.name = name;
    slot.connection = std::move(connection);
    return *slot.connection;
}

} // namespace eklo::server
