/*
 * Filters, formats and writes log records through one process-wide sink, so a new configuration
 * also reaches loggers that already exist. A Logger holds just its name; log() takes the level,
 * the console flag and the file from the sink under its mutex, which also keeps records of
 * different threads from mixing. Until configure_logging() runs, the LogConfig defaults apply.
 */
#include "eklo_core/logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>

namespace eklo::core {
namespace {

struct Sink {
    QMutex mutex;
    LogConfig config;
    std::unique_ptr<QFile> file;
};

// Built on first use, so a logger called while other static objects are still being set up finds
// it ready.
Sink &sink() {
    static Sink s;
    return s;
}

} // namespace

LogLevel log_level_from_name(const QString &name) {
    const QString n = name.trimmed().toUpper();
    if (n == "DEBUG") return LogLevel::Debug;
    if (n == "WARNING" || n == "WARN") return LogLevel::Warning;
    if (n == "ERROR") return LogLevel::Error;
    if (n == "CRITICAL" || n == "FATAL") return LogLevel::Critical;
    return LogLevel::Info;
}

QString log_level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRITICAL";
    }
    return "INFO";
}

void configure_logging(const LogConfig &config) {
    Sink &s = sink();
    QMutexLocker lock(&s.mutex);
    s.config = config;
    // The old file is closed before the new one is opened. If that open fails, file stays null and
    // log() skips the file part.
    s.file.reset();
    if (!config.file_path.isEmpty()) {
        auto f = std::make_unique<QFile>(config.file_path);
        if (f->open(QIODevice::Append | QIODevice::Text)) s.file = std::move(f);
        else std::fprintf(stderr, "cannot open log file %s\n", qUtf8Printable(config.file_path));
    }
}

LogLevel logging_level() {
    Sink &s = sink();
    QMutexLocker lock(&s.mutex);
    return s.config.level;
}

QString format_log_record(const QString &name, LogLevel level, const QString &message) {
    const QString time = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss,zzz");
    return time + " - " + name + " - " + log_level_name(level) + " - " + message;
}

void Logger::log(LogLevel level, const QString &message) const {
    Sink &s = sink();
    QMutexLocker lock(&s.mutex);
    // Levels compare by number: with Warning (30) set, an Info record (20) ends here, before any
    // formatting is paid for.
    if (static_cast<int>(level) < static_cast<int>(s.config.level)) return;
    const QByteArray line = (format_log_record(name_, level, message) + '\n').toUtf8();
    if (s.config.console) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    if (s.file) {
        s.file->write(line);
        s.file->flush();
    }
}

Logger get_logger(const QString &name) { return Logger(name); }

} // namespace eklo::core
