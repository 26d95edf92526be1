#include "eklo_core/concurrency/detached_process.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace eklo::core {

namespace {

// The state letter and start time of /proc/<pid>/stat; none when the process is gone.
std::optional<std::pair<char, quint64>> process_stat(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = f.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name: state is field 3 of the line, start time field 22.
    if (fields.size() < 20 || fields[0].isEmpty()) return std::nullopt;
    return std::pair{fields[0][0], fields[19].toULongLong()};
}

} // namespace

DetachedProcess DetachedProcess::start(const QString &program, const QStringList &arguments,
                                       const QString &working_directory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!working_directory.isEmpty()) process.setWorkingDirectory(working_directory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        const QString reason = process.errorString();
        throw OSError(reason.isEmpty() ? QStringLiteral("%1 could not be started").arg(program) : reason);
    }
    const auto stat = process_stat(pid);
    return DetachedProcess(pid, stat ? std::optional<quint64>(stat->second) : std::nullopt);
}

bool DetachedProcess::running() const {
    if (pid_ <= 0) return false;
#ifdef Q_OS_LINUX
    const auto stat = process_stat(pid_);
    // A zombie has ended; nobody of ours reaps it, as it is not our child.
    if (!stat || stat->first == 'Z' || stat->first == 'X') return false;
    return !started_ || stat->second == *started_;
#else
    return ::kill(static_cast<pid_t>(pid_), 0) == 0;
#endif
}

} // namespace eklo::core
