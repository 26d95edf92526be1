#include "eklo_reader/core/config_manager.h"

#include "eklo_core/dotted_keys.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace eklo::reader {

namespace {
const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.config");
    return logger;
}
} // namespace

QJsonObject ConfigManager::defaults() {
    QJsonObject root;
    const auto put = [&root](const char *key, const QJsonValue &value) { core::set_dotted(root, key, value); };
    put("reader.font_family", "Segoe UI");
    put("reader.font_size", 11);
    put("reader.auto_open_first_diagram", true);
    put("reader.show_full_board", false);
    put("reader.diagram_layout", "book");
    put("reader.report_email", "support@eklo.app");
    put("diagram_viewer.mode", "lightweight");
    put("diagram_viewer.stone_diameter", 28);
    for (const char *flag : {"show_coordinates", "show_comments", "show_move_numbers", "show_full_sequence",
                             "reuse_window", "resize_window_on_zoom"})
        put(QByteArray("diagram_viewer.") + flag, true);
    put("problems.hide_answers", true);
    put("problems.attempts", 3);
    put("problems.training_size", 10);
    put("database.recent_files", QJsonArray());
    put("database.type", "sqlite");
    put("database.last_sqlite_path", QJsonValue::Null);
    put("database.path", QJsonValue::Null);
    put("database.use_remote", false);
    put("logging.level", "INFO");
    return root;
}

ConfigManager::ConfigManager(const QString &config_path, const QString &shipped_path)
    : config(defaults()),
      config_path_(config_path.isEmpty() ? QDir(reader_state_dir()).filePath("config.json") : config_path) {
    QString shipped = shipped_path;
    if (shipped.isEmpty() && QCoreApplication::instance())
        shipped = QDir(QCoreApplication::applicationDirPath()).filePath("config.json");
    if (!shipped.isEmpty() && QFileInfo(shipped).absoluteFilePath() != QFileInfo(config_path_).absoluteFilePath() &&
        QFileInfo::exists(shipped)) {
        const QJsonValue value = core::read_json_file(shipped, QJsonObject());
        if (value.isObject()) {
            config = core::merge_json_objects(config, value.toObject());
            base_dir = QFileInfo(shipped).absolutePath();
        }
    }
    config = core::merge_json_objects(config, core::read_json_object_file(config_path_));
}

QJsonValue ConfigManager::get(const QString &key, const QJsonValue &fallback) const {
    return core::get_dotted(config, key, fallback);
}

void ConfigManager::set(const QString &key, const QJsonValue &value) { core::set_dotted(config, key, value); }

bool ConfigManager::save() const {
    if (!save_enabled) return true;
    try {
        core::write_json_file(config_path_, config, 4);
        return true;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error saving config: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void ConfigManager::add_recent_file(const QString &path) {
    QJsonArray recent{path};
    for (const QJsonValue &entry : get("database.recent_files").toArray()) {
        if (recent.size() >= MAX_RECENT_FILES) break;
        if (entry.toString() != path) recent.append(entry);
    }
    set("database.recent_files", recent);
    save();
}

} // namespace eklo::reader
