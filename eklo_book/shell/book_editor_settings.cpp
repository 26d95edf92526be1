/*
 * Keeps the book editor's settings in one JSON map per file. The constructor looks the file up in
 * a process-wide registry: the first store on it reads the file over the defaults, later ones join
 * the same map without reading. get() answers from memory, and set() changes the map and then
 * saves it whole. Damage found while loading is remembered until a save succeeds, so that the
 * unreadable file can be copied first.
 */
#include "eklo_book/shell/book_editor_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <map>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor_settings"));
    return logger;
}

// Relative paths and links to one file give the same key. canonicalFilePath() is empty for a file
// that does not exist yet; without the fallback all such files would share one empty key and so
// one map.
QString canonical_key(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

struct BookEditorSettings::Shared {
    QString path;
    QJsonObject map;
    QString last_error;
    // The file could not be read: it is copied aside before the next write replaces it.
    bool damaged = false;
};

namespace {

// The pointers are weak, so the registry keeps no map alive: when the last store on a file is
// gone, the next one reads the file again.
std::map<QString, std::weak_ptr<BookEditorSettings::Shared>> &registry() {
    static std::map<QString, std::weak_ptr<BookEditorSettings::Shared>> stores;
    return stores;
}

// QFile::copy() does not overwrite, so an earlier ".damaged" file stays and the new copy gets a
// time suffix down to the millisecond. A failed copy is logged and not thrown, and the save goes
// on.
void keep_damaged_copy(const QString &path) {
    QString backup = path + QStringLiteral(".damaged");
    if (QFileInfo::exists(backup))
        backup += QStringLiteral("-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::copy(path, backup))
        log().warning(QStringLiteral("[BookEditorSettings] Could not keep a copy of the damaged settings file: ") +
                      path);
}

} // namespace

// The returned reference can be assigned to. That affects stores opened later, since each store
// keeps its own copy of the path.
QString &book_editor_config_path() {
    static QString path = core::book_editor_config_file();
    return path;
}

const QList<QPair<QString, QString>> &TEXT_LANGUAGES() {
    static const QList<QPair<QString, QString>> languages = {
        {QStringLiteral("auto"), QStringLiteral("Book primary language")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("uk"), QStringLiteral("Українська")},
        {QStringLiteral("cn"), QStringLiteral("中文")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
    };
    return languages;
}

// Every load starts from this map, so a key added here also appears for files written without it.
// "last_book_id" is present as null, so get() gives null for it and not the caller's fallback.
QJsonObject BookEditorSettings::defaults() {
    return QJsonObject{
        {"language", "EN"},
        {"last_directory", QDir::homePath()},
        {"window_geometry", "900x700+100+100"},
        {"diagram_min_width", 40},
        {"diagram_min_height", 40},
        {"zoom_step", 0.1},
        {"max_zoom", 5.0},
        {"min_zoom", 0.1},
        {"backend_preference", "auto"},
        {"show_diagram_on_full_board", false},
        {"diagram_viewer_mode", "lightweight"},
        {"diagram_viewer_stone_diameter", 28},
        {"diagram_viewer_show_coordinates", true},
        {"diagram_viewer_show_comments", true},
        {"diagram_viewer_show_move_numbers", true},
        {"diagram_viewer_show_full_sequence", true},
        {"diagram_viewer_reuse_window", true},
        {"diagram_viewer_resize_window_on_zoom", true},
        {"last_book_id", QJsonValue()},
        {"last_pdf_path", ""},
        {"last_page_index", 0},
        {"last_page_number", 1},
        {"text_window_visible", false},
        {"text_window_language", "auto"},
        {"text_window_languages_by_book", QJsonObject()},
        {"diagram_viewer_visible", false},
        {"text_window_geometry", ""},
        {"diagram_viewer_geometry", ""},
        {"batch_recognition_timeout_sec", 45},
        {"codex_recognition_model", "gpt-5.6-luna"},
        {"codex_recognition_fallback", true},
        {"recognition_launch_profile", ""},
    };
}

BookEditorSettings::BookEditorSettings(const QString &config_file) : config_file_(config_file) {
    const QString key = canonical_key(config_file);
    auto &stores = registry();
    auto found = stores.find(key);
    // An entry whose stores are all gone locks to null and is replaced below, as if the file had
    // not been seen.
    if (found != stores.end()) shared_ = found->second.lock();
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        shared_->path = config_file;
        stores[key] = shared_;
        load_settings();
    }
}

const QJsonObject &BookEditorSettings::settings() const { return shared_->map; }

// The result replaces the shared map, so all stores on this file see it, and a value that was set
// but not written does not survive.
QJsonObject BookEditorSettings::load_settings() {
    QJsonObject map = defaults();
    shared_->damaged = false;
    if (!QFileInfo::exists(config_file_)) {
        log().debug(QStringLiteral("[BookEditorSettings] Config file not found, using defaults"));
        shared_->map = map;
        return map;
    }
    try {
        const QByteArray bytes = core::read_file_bytes(config_file_);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) throw core::ValueError(error.errorString());
        if (!doc.isObject()) throw core::ValueError(QStringLiteral("the file does not hold a JSON object"));
        const QJsonObject stored = doc.object();
        // Keys without a default are kept too and go back to the file on the next save. Nested
        // objects are replaced whole, not merged.
        for (auto it = stored.begin(); it != stored.end(); ++it) map.insert(it.key(), it.value());
        log().debug(QStringLiteral("[BookEditorSettings] Loaded %1 settings").arg(stored.size()));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookEditorSettings] Error loading settings: ") + core::error_text(e));
        shared_->damaged = true;
        // An empty, malformed or non-object file leaves plain defaults in memory; the file itself
        // stays as it is until a save.
        map = defaults();
    }
    shared_->map = map;
    return map;
}

bool BookEditorSettings::save_settings() {
    try {
        // The copy has to come before the write that replaces the file. The flag is cleared after
        // a successful write, so a failed save leaves it set for the next try.
        if (shared_->damaged && QFileInfo::exists(config_file_)) keep_damaged_copy(config_file_);
        core::write_json_file(config_file_, shared_->map, 2);
        shared_->damaged = false;
        shared_->last_error.clear();
        return true;
    } catch (const std::exception &e) {
        shared_->last_error = core::error_text(e);
        log().error(QStringLiteral("[BookEditorSettings] Error saving settings: ") + shared_->last_error);
        return false;
    }
}

QJsonValue BookEditorSettings::get(const QString &key, const QJsonValue &fallback) const {
    const auto it = shared_->map.constFind(key);
    return it == shared_->map.constEnd() ? fallback : *it;
}

bool BookEditorSettings::set(const QString &key, const QJsonValue &value) {
    const QJsonValue old = shared_->map.value(key);
    shared_->map.insert(key, value);
    if (old != value) log().debug(QStringLiteral("[BookEditorSettings] %1 changed").arg(key));
    return save_settings();
}

QString BookEditorSettings::last_error() const { return shared_->last_error; }

// With a global "en", a book override "ja" gives "ja" and no override gives "en". An override
// "auto" gives primary: it is not empty, so the global choice is not consulted.
QString text_window_language(const BookEditorSettings *settings, const std::optional<qint64> &book_id,
                             const QString &primary) {
    if (!settings) return primary;
    QString code;
    if (book_id) {
        const QJsonObject overrides = settings->get(QStringLiteral("text_window_languages_by_book")).toObject();
        code = overrides.value(QString::number(*book_id)).toString();
    }
    if (code.isEmpty()) code = settings->get(QStringLiteral("text_window_language"), QStringLiteral("auto")).toString();
    if (code != QLatin1String("auto")) {
        for (const auto &language : TEXT_LANGUAGES()) {
            if (language.first == code) return code;
        }
    }
    return primary;
}

} // namespace eklo::book
