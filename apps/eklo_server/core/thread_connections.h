#pragma once
// One database connection per thread, cloned from a connection opened once: Qt's connections may
// only be used by the thread that made them, and with one each, readers never wait on each other.
// A thread's connection is closed when the thread ends or when this object goes, whichever comes
// first.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace eklo::server {

class ThreadConnections {
public:
    // `template_name`: the opened connection to clone; `session` runs on each new connection
    // (pragmas, search path).
    ThreadConnections(QString template_name, QStringList session);
    ~ThreadConnections();
    ThreadConnections(const ThreadConnections &) = delete;
    ThreadConnections &operator=(const ThreadConnections &) = delete;

    // This thread's connection, opened on first use (DatabaseError when it cannot be).
    QSqlDatabase get();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace eklo::server
