#pragma once
// One database connection per thread, cloned from a connection opened once: Qt's connections may
// only be used by the thread that made them, and with one each, readers never wait on each other.
// Each is wrapped in the suite's connection, which keeps its prepared statements for reuse (in
// autocommit: the callers begin and end their transactions themselves). A thread's connection is
// closed when the thread ends or when this object goes, whichever comes first.
#include "eklo_book/db/connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace eklo::server {

class ThreadConnections {
public:
    // `template_name`: the opened connection to clone; `session` runs on each new connection
    // (pragmas, search path).
    ThreadConnections(QString template_name, core::SqlDialect dialect, QStringList session);
    ~ThreadConnections();
    ThreadConnections(const ThreadConnections &) = delete;
    ThreadConnections &operator=(const ThreadConnections &) = delete;

    // This thread's connection, opened on first use (DatabaseError when it cannot be).
    book::Connection &get();
    // Closes this thread's connection, so the next get() opens a new one: a connection opened
    // while the database could not be written (SQLite then opens it read-only) or one whose
    // session failed stays broken, a new one does not.
    void reopen();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// The connection `qt_connection_name` (opened and later removed by the caller) in the suite's
// wrapper, in autocommit, for the thread that opened it.
book::ConnectionPtr adopt_in_autocommit(const QString &qt_connection_name, core::SqlDialect dialect);

} // namespace eklo::server
