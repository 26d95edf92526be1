#include "apps/eklo_server/core/thread_connections.h"

#include "eklo_core/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>

namespace eklo::server {

struct ThreadConnections::Shared {
    int serial = 0;
    QString template_name;
    QStringList session;
    std::mutex mutex;
    std::set<QString> open; // connection names still registered with Qt
};

namespace {

std::atomic<int> next_serial{0};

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
        std::weak_ptr<ThreadConnections::Shared> owner;
        QString name;
    };
    std::unordered_map<int, Slot> entries;

    ~ThreadSlots() {
        for (auto &[serial, slot] : entries) {
            const auto owner = slot.owner.lock();
            if (!owner) continue;
            std::lock_guard lock(owner->mutex);
            if (owner->open.erase(slot.name)) drop_connection(slot.name);
        }
    }
};

thread_local ThreadSlots thread_slots;

} // namespace

ThreadConnections::ThreadConnections(QString template_name, QStringList session) : shared_(std::make_shared<Shared>()) {
    shared_->serial = next_serial++;
    shared_->template_name = std::move(template_name);
    shared_->session = std::move(session);
}

ThreadConnections::~ThreadConnections() {
    std::lock_guard lock(shared_->mutex);
    for (const QString &name : shared_->open) drop_connection(name);
    shared_->open.clear();
}

QSqlDatabase ThreadConnections::get() {
    auto &slot = thread_slots.entries[shared_->serial];
    if (!slot.name.isEmpty()) return QSqlDatabase::database(slot.name, false);
    static std::atomic<int> next_name{0};
    const QString name = shared_->template_name + QStringLiteral("_t%1").arg(next_name++);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(shared_->template_name, name);
    if (!db.open()) {
        const QString error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        thread_slots.entries.erase(shared_->serial);
        throw core::DatabaseError(QStringLiteral("Cannot open a database connection: ") + error);
    }
    for (const QString &statement : shared_->session) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw core::DatabaseError(QStringLiteral("Database session set-up failed: ") + q.lastError().text());
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->open.insert(name);
    }
    slot.owner = shared_;
    slot.name = name;
    return db;
}

} // namespace eklo::server
