#pragma once
// Event counts per key in fixed windows, the store of both the sign-in throttle and the rate
// limits. Entries are kept by the digest of their key (what the account store keeps too: no names
// or addresses); with a store each change is written to it under the table's scope and the counts
// are read back when the table is made, so a restart forgets none. The table stays bounded under a
// flood of keys: stale entries go first. Not locked: its owner holds a lock of its own.
#include <QHash>
#include <QString>

namespace eklo::server {

class AccountStore;

class CounterTable {
public:
    struct Entry {
        qint64 window_start = 0;
        int count = 0;
        qint64 blocked_until = 0; // 0: never held back
    };

    CounterTable(QString scope, qint64 window, AccountStore *store, qint64 now);

    // What entries are kept by.
    static QString digest(const QString &key);
    // The entry, or null.
    const Entry *find(const QString &digest) const;
    // The key's entry in its current window: a fresh one when it has none, or when its window has
    // passed and it is not held back.
    Entry &current(const QString &digest, qint64 now);
    // Writes the entry to the store (kept there until its window or its block ends, whichever is
    // later). A count the store cannot keep still holds until a restart.
    void save(const QString &digest, const Entry &entry);
    // Drops the entry here and in the store.
    void forget(const QString &digest);

private:
    void prune(qint64 now);

    QString scope_;
    qint64 window_;
    AccountStore *store_;
    QHash<QString, Entry> entries_;
};

} // namespace eklo::server
