/*
 * Turns the JSON files of the recognition package's profile folder into flat settings maps. Each
 * map starts from the package defaults and gains its layers by inserting key by key, so a later
 * layer replaces an earlier one. A named profile is looked up by file stem and throws on bad
 * input, while a blank name is handed to the Lab reader, which logs a failure and returns what it
 * has so far. The folder is listed again on every call, so added or removed files show up at once.
 */
#include "eklo_book/editor/recognition/recognition_profiles.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/settings_manager.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/recognition_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace eklo::book {

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.recognition_profiles"));
    return log;
}

// Both spellings, in upper or lower case, mean that the Lab's section names no stored profile; the
// caller then uses the base profile's name instead.
bool is_custom(const QString &name) {
    return name.compare(u"custom", Qt::CaseInsensitive) == 0 ||
           name.compare(u"custom preferences", Qt::CaseInsensitive) == 0;
}

// An unknown override is ignored without an error, so the content type of the layers below stays.
// A known one is written twice: as the effective value and as a mark that it was forced.
void apply_content_override(QVariantMap &settings, const std::optional<QString> &content_type_override) {
    if (!content_type_override || !RECOGNITION_CONTENT_OVERRIDES.contains(*content_type_override)) return;
    settings.insert(QStringLiteral("content_type"), *content_type_override);
    settings.insert(QStringLiteral("_content_type_override"), *content_type_override);
}

void overlay(QVariantMap &out, const QVariantMap &values) {
    for (auto it = values.begin(); it != values.end(); ++it) out.insert(it.key(), it.value());
}

// The name inside the file wins over the file's own name, so a profile in "a.json" may be shown as
// "Book scans". A missing or empty name falls back to the stem.
QString display_name(const QJsonObject &profile, const QString &file_stem) {
    const QString own = profile.value(QStringLiteral("_profile_name")).toVariant().toString();
    return own.isEmpty() ? file_stem : own;
}

} // namespace

const QStringList RECOGNITION_CONTENT_OVERRIDES = {"auto", "full", "marked", "numbered", "stones_only"};

QStringList _list_recognition_profiles(const QString &data_dir) {
    const recognition::RecognitionSettings package(data_dir);
    QStringList names;
    for (const QFileInfo &fi : QDir(package.profiles_dir()).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        if (!fi.isFile()) continue;
        QString name = fi.fileName();
        // Drops the five characters of ".json": "Default.json" becomes "Default".
        name.chop(5);
        names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return names;
}

QStringList _ensure_default_recognition_profile(const QString &data_dir) {
    QStringList names = _list_recognition_profiles(data_dir);
    if (!names.isEmpty()) return names;
    // A failed write is only logged. The folder is then listed again, so the result tells what is
    // really there and not what was meant to be written.
    try {
        const recognition::RecognitionSettings package(data_dir);
        package.save_profile(QString::fromLatin1(DEFAULT_RECOGNITION_PROFILE), {});
        logger().info(
            QStringLiteral("[RECOGNITION] Wrote the default recognition profile into %1").arg(package.profiles_dir()));
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[RECOGNITION] The default recognition profile could not be written: %1")
                             .arg(QString::fromUtf8(e.what())));
    }
    return _list_recognition_profiles(data_dir);
}

QVariantMap _get_recognition_profile_settings(const QString &profile_name,
                                              const std::optional<QString> &content_type_override,
                                              const std::optional<QSize> &diagram_size, const QString &data_dir) {
    const QString name = profile_name.trimmed();
    // A blank name takes this short way out, so a given diagram size is neither checked nor
    // applied here.
    if (name.isEmpty()) {
        QVariantMap settings = _get_last_lab_recognition_settings(data_dir);
        apply_content_override(settings, content_type_override);
        return settings;
    }
    // The name must equal one of the listed stems before it becomes part of a path, so the read
    // below stays within the profiles folder.
    if (!_list_recognition_profiles(data_dir).contains(name))
        throw core::ValueError(QStringLiteral("Unknown recognition profile: %1").arg(name));
    const recognition::RecognitionSettings package(data_dir);
    const QString path = QDir(package.profiles_dir()).filePath(name + QStringLiteral(".json"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(core::read_file_bytes(path), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("Recognition profile %1 is not valid JSON: %2 at offset %3")
                                   .arg(name, error.errorString())
                                   .arg(error.offset));
    // A top-level array parses without an error, so the object check has to be separate.
    if (!doc.isObject())
        throw core::ValueError(QStringLiteral("Recognition profile is not a JSON object: %1").arg(name));
    const QJsonObject profile = doc.object();

    QVariantMap settings = recognition::RecognitionSettings::DEFAULTS;
    overlay(settings, profile.toVariantMap());
    apply_content_override(settings, content_type_override);
    if (diagram_size) {
        const int w = diagram_size->width();
        const int h = diagram_size->height();
        if (w < 1 || w > 19 || h < 1 || h > 19)
            throw core::ValueError(QStringLiteral("Diagram dimensions must be between 1 and 19"));
        // The same size goes to the board and the region keys, because which pair is read depends
        // on the board type. A size of 9 x 13 sets both widths to 9 and both heights to 13.
        settings.insert(QStringLiteral("board_size"), QStringLiteral("arbitrary"));
        settings.insert(QStringLiteral("board_width"), w);
        settings.insert(QStringLiteral("region_width"), w);
        settings.insert(QStringLiteral("board_height"), h);
        settings.insert(QStringLiteral("region_height"), h);
        settings.insert(QStringLiteral("_diagram_size_override"), QVariantList{w, h});
    }
    // Written last, so that a name stored inside the profile, perhaps copied from another one,
    // cannot replace the name that was asked for.
    settings.insert(QStringLiteral("current_profile"), name);
    settings.insert(QStringLiteral("_profile_name"), display_name(profile, name));
    return settings;
}

QVariantMap _get_last_lab_recognition_settings(const QString &data_dir) {
    // Declared outside the try block, so an exception halfway still returns the defaults plus the
    // layers laid so far.
    QVariantMap settings = recognition::RecognitionSettings::DEFAULTS;
    try {
        const recognition::RecognitionSettings package(data_dir);
        const QVariantMap lab = package.lab_section();
        const auto text = [&](const char *key) { return lab.value(QLatin1String(key)).toString().trimmed(); };
        const QString base = text("_base_profile_name");
        QString name = text("current_profile");
        // With "current_profile" as "Custom" and a base name of "Book", the search goes on for
        // "Book". If the base name is empty too, "last_lab_profile" is tried under the same rule.
        if (is_custom(name)) name = base;
        if (name.isEmpty()) {
            name = text("last_lab_profile");
            if (is_custom(name)) name = base;
        }
        if (!name.isEmpty()) {
            QStringList files = QDir(package.profiles_dir()).entryList({QStringLiteral("*.json")}, QDir::Files);
            std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
            for (const QString &file : files) {
                QJsonParseError error{};
                QJsonDocument doc;
                // The inner catch skips one unreadable file; without it the outer catch would end
                // the search and lose the Lab's own keys as well.
                try {
                    doc = QJsonDocument::fromJson(core::read_file_bytes(QDir(package.profiles_dir()).filePath(file)),
                                                  &error);
                } catch (const core::Error &) {
                    continue;
                }
                if (error.error != QJsonParseError::NoError || !doc.isObject()) continue;
                // The Lab stores display names, so the files have to be opened to find a match.
                // When two share a name, the first in sorted order wins.
                if (display_name(doc.object(), file.chopped(5)) != name) continue;
                overlay(settings, doc.object().toVariantMap());
                break;
            }
        }
        // With a named profile, the Lab's copies of the profile keys are left out, so they do not
        // cover the values just read from its file. This also holds when no file matched the name:
        // those keys then keep their defaults.
        for (auto it = lab.begin(); it != lab.end(); ++it)
            if (name.isEmpty() || !core::SettingsManager::recognition_profile_keys().contains(it.key()))
                settings.insert(it.key(), it.value());
        if (!name.isEmpty()) {
            settings.insert(QStringLiteral("current_profile"), name);
            settings.insert(QStringLiteral("_profile_name"), name);
        }
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("[BATCH_RECOGNITION] Failed to load last Lab profile: %1").arg(QString::fromUtf8(e.what())));
    }
    return settings;
}

} // namespace eklo::book
