#pragma once
// A program started on its own: not a child this process waits for or reads from, and not ended
// with it (an outside viewer the user keeps open). Its standard streams go nowhere. Whether it
// still runs is told by its process id, checked against the start time the system recorded for
// it, so that a later process given the same id does not count.
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::core {

class DetachedProcess {
public:
    // OSError with the system's reason when the program cannot be started.
    static DetachedProcess start(const QString &program, const QStringList &arguments,
                                 const QString &working_directory = {});

    qint64 pid() const { return pid_; }
    bool running() const;

private:
    DetachedProcess(qint64 pid, std::optional<quint64> started) : pid_(pid), started_(started) {}
    qint64 pid_ = 0;
    std::optional<quint64> started_; // the start time in the system's process table, where it has one
};

} // namespace eklo::core
