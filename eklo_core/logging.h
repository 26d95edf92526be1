#pragma once
// Named loggers with levels, written to the console and optionally to one log file, each record as
// "%(asctime)s - %(name)s - %(levelname)s - %(message)s" (asctime as "2026-01-31 12:00:00,123").
#include <QString>

namespace eklo::core {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", ... ; unknown names give Info.
LogLevel log_level_from_name(const QString &name);
QString log_level_name(LogLevel level);

struct LogConfig {
    LogLevel level = LogLevel::Info;
    QString file_path;   // empty: no log file
    bool console = true; // records also go to standard output
};

// Applies to every logger. Safe to call again (for example after the configuration is read).
void configure_logging(const LogConfig &config);
LogLevel logging_level();

// Formats one record as the log file holds it (no trailing newline).
QString format_log_record(const QString &name, LogLevel level, const QString &message);

class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}
    const QString &name() const { return name_; }
    void log(LogLevel level, const QString &message) const;
    void debug(const QString &m) const { log(LogLevel::Debug, m); }
    void info(const QString &m) const { log(LogLevel::Info, m); }
    void warning(const QString &m) const { log(LogLevel::Warning, m); }
    void error(const QString &m) const { log(LogLevel::Error, m); }
    void critical(const QString &m) const { log(LogLevel::Critical, m); }

private:
    QString name_;
};

// The usual way to get a module's logger: static const auto log = get_logger("eklo.reader.app");
Logger get_logger(const QString &name);

} // namespace eklo::core
