#pragma once
// Logging of the reader: console and the log file "eklo_reader.log" in the state folder, at the
// level of "logging.level" in the configuration.
#include <QString>

namespace eklo::reader {

class ConfigManager;

inline constexpr const char *READER_LOG_FILE = "eklo_reader.log";

// Returns the log file's path.
QString setup_reader_logging(const ConfigManager &config);

} // namespace eklo::reader
