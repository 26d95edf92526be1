/*
 * Reads and writes the joseki mode's settings as one ordered JSON object. Loading starts from the
 * built-in defaults and lays the stored keys over them; saving turns the object into plain ASCII
 * text and hands it to an atomic file write. Failures while reading or writing are caught, logged
 * and turned into the defaults or false. The typed readers then pick single values out of the
 * object without changing it.
 */
#include "eklo_study/modes/joseki_settings.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace eklo::study {

namespace {
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}
} // namespace

// The type given here is the one the typed readers test for: replay_max_attempts is the number 3,
// so setting_number() finds it, while a text "3" would give the caller's fallback.
core::OrderedJson default_joseki_settings() {
    return core::OrderedJson::make_object({
        {QStringLiteral("first_move_color"), QStringLiteral("black")},
        {QStringLiteral("label_style"), QStringLiteral("letters")},
        {QStringLiteral("show_coordinates"), true},
        {QStringLiteral("auto_next"), false},
        {QStringLiteral("show_last_move"), true},
        {QStringLiteral("guess_mode"), false},
        {QStringLiteral("guess_play_as"), QStringLiteral("black")},
        {QStringLiteral("guess_hint_region"), false},
        {QStringLiteral("replay_mode"), false},
        {QStringLiteral("replay_play_as"), QStringLiteral("random")},
        {QStringLiteral("replay_corner"), QStringLiteral("random")},
        {QStringLiteral("replay_symmetry"), QStringLiteral("random")},
        {QStringLiteral("replay_hint_region"), true},
        {QStringLiteral("replay_max_attempts"), 3},
        {QStringLiteral("replay_show_wrong_click"), true},
        {QStringLiteral("replay_period"), QStringLiteral("session")},
    });
}

QString joseki_settings_path() { return study_home_file(QStringLiteral("joseki_settings.json")); }

core::OrderedJson load_joseki_settings(const QString &path) {
    core::OrderedJson settings = default_joseki_settings();
    // A missing file is no failure: the defaults are returned without a warning.
    if (QFileInfo::exists(path)) {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString());
            const core::OrderedJson stored = core::parse_ordered_json(file.readAll(), path);
            if (!stored.object) throw core::ValueError(QStringLiteral("The settings file holds no JSON object"));
            // Values are taken over without a type check. A stored value of the wrong type
            // replaces the default, and the typed readers then return their caller's fallback, not
            // the default from above.
            for (const auto &[key, value] : stored.members) settings.set(key, value);
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Failed to load joseki settings: %1").arg(QString::fromUtf8(e.what())));
            // Starts afresh, so a failure partway through the merge leaves no mix of stored and
            // default keys.
            settings = default_joseki_settings();
        }
    }
    logger().info(QStringLiteral("Joseki settings: %1").arg(QString::fromUtf8(settings.to_text(-1))));
    return settings;
}

QByteArray joseki_settings_text(const core::OrderedJson &settings) {
    const QString text = QString::fromUtf8(settings.to_text(2));
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) escaped += c;
        else escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped.toLatin1();
}

bool save_joseki_settings(const core::OrderedJson &settings, const QString &path) {
    try {
        // The folder has to exist before the write; mkpath() also succeeds when it is already
        // there.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw core::OSError(QStringLiteral("cannot make the folder of %1").arg(path));
        core::write_file_atomic(path, joseki_settings_text(settings));
        return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to save joseki settings: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool setting_flag(const core::OrderedJson &settings, const QString &key, bool fallback) {
    const auto *value = settings.find(key);
    return value && value->scalar.isBool() ? value->scalar.toBool() : fallback;
}

QString setting_text(const core::OrderedJson &settings, const QString &key, const QString &fallback) {
    const auto *value = settings.find(key);
    return value && value->scalar.isString() ? value->scalar.toString() : fallback;
}

int setting_number(const core::OrderedJson &settings, const QString &key, int fallback) {
    const auto *value = settings.find(key);
    return value && value->scalar.isDouble() ? value->scalar.toInt() : fallback;
}

} // namespace eklo::study
