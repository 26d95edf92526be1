#pragma once
// SQLite's files under one folder as a disk that fills up or turns read-only for a moment, made
// with SQLite's own means (a file system layer over its default one, the default while this
// lives), so the faults need no mount and no second user. Connections opened while it lives use
// it; close them before it goes.
#include <QString>
#include <atomic>

struct sqlite3_vfs;

namespace eklo::server::test {

class SqliteFaultFiles {
public:
    explicit SqliteFaultFiles(const QString &folder);
    ~SqliteFaultFiles();
    SqliteFaultFiles(const SqliteFaultFiles &) = delete;
    SqliteFaultFiles &operator=(const SqliteFaultFiles &) = delete;

    // While full, a write that grows a file fails as on a full disk (SQLITE_FULL); writes inside
    // a file's present size still succeed.
    void set_full(bool full) { full_ = full; }
    // While read-only, a database file opened is opened read-only, as SQLite does itself when
    // the file may not be written.
    void set_read_only(bool read_only) { read_only_ = read_only; }
    bool full() const { return full_; }
    bool read_only() const { return read_only_; }

    struct Layer;

private:
    sqlite3_vfs *previous_ = nullptr;
    Layer *layer_ = nullptr;
    std::atomic<bool> full_{false};
    std::atomic<bool> read_only_{false};
};

} // namespace eklo::server::test
