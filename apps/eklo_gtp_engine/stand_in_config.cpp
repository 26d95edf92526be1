/*
 * Reads the settings file line by line into a StandInConfig that starts out with the defaults, so
 * a key left out keeps its default and a repeated key takes its last value.
 */
#include "apps/eklo_gtp_engine/stand_in_config.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace eklo::gtp_engine {

namespace {

int read_int(const QString &key, const QString &value) {
    // toInt also clears ok for empty, fractional and overflowing text, so "gnugo_level =" throws
    // instead of giving 0.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok) throw core::ValueError("Not a number for " + key + ": " + value);
    return number;
}

} // namespace

StandInConfig read_stand_in_config(const QString &path) {
    if (!QFileInfo(path).isFile()) throw core::FileNotFoundError("Config not found: " + path);
    // A settings file is a few lines.
    constexpr qint64 MAX_CONFIG_BYTES = 1 << 20;
    const QByteArray bytes = core::read_file_bytes(path, MAX_CONFIG_BYTES);
    // Paths in the file are resolved against its own folder, not the working directory, so the
    // engine can be started from anywhere; an absolute path stays as it is.
    const QDir folder = QFileInfo(path).absoluteDir();
    StandInConfig config;
    for (const QString &raw : QString::fromUtf8(bytes).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // The first "=" splits the line, so a value may hold more of them: "a = b=c" gives the key
        // "a" and the value "b=c".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) throw core::ValueError("Not a setting: " + line);
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == "gnugo_path") config.gnugo_path = value;
        else if (key == "gnugo_level") config.gnugo_level = read_int(key, value);
        else if (key == "gnugo_seed") config.gnugo_seed = read_int(key, value);
        else if (key == "visits_per_report") config.visits_per_report = read_int(key, value);
        else if (key == "script") config.script_path = folder.absoluteFilePath(value);
        else if (key == "command_log") config.command_log_path = folder.absoluteFilePath(value);
        else if (key == "analysis_script") config.analysis_script_path = folder.absoluteFilePath(value);
        // KataGo's own settings may stand in the same file: they mean nothing here.
    }
    return config;
}

} // namespace eklo::gtp_engine
