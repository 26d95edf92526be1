#include "eklo_reader/core/reader_logging.h"

#include "eklo_core/logging.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QDir>

namespace eklo::reader {

QString setup_reader_logging(const ConfigManager &config) {
    core::LogConfig settings;
    settings.level = core::log_level_from_name(config.get("logging.level", "INFO").toString());
    settings.file_path = QDir(reader_state_dir()).filePath(READER_LOG_FILE);
    settings.console = true;
    core::configure_logging(settings);
    return settings.file_path;
}

} // namespace eklo::reader
