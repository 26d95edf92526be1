/*
 * Loads, merges, completes and saves the editor's settings map, and derives single values from it.
 * The usual path is to load the file, lay the opener's map over it, read the remembered save
 * choices and then fill in the defaults; the save choices must be read before the defaults, which
 * change their result. The functions share no state beyond the map handed to them. Values of a
 * wrong type mostly fall back to a default instead of raising an error.
 */
#include "eklo_problems/input_problems/editor_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace eklo::problems::input {

QString SettingsLocation::path() const { return QDir(folder).filePath(SETTINGS_FILE_NAME); }
QString SettingsLocation::fallback_path() const {
    return working_folder.isEmpty() ? QString() : QDir(working_folder).filePath(SETTINGS_FILE_NAME);
}

SettingsLocation default_settings_location() {
    return {core::user_data_dir(QStringLiteral("eklo_problem_editor")), QDir::currentPath()};
}

// Saving goes through this filter, so "go_board" stays out of the file; loading removes the
// external keys again in case a file holds them.
QVariantMap persistable_settings(const QVariantMap &settings) {
    QVariantMap out = settings;
    for (const QString &key : EXTERNAL_CONTEXT_KEYS) out.remove(key);
    out.remove(QStringLiteral("go_board"));
    return out;
}

// A missing file returns an empty map and leaves `error` untouched, which lets a caller tell a
// first start from an unreadable or malformed file.
QVariantMap load_settings_file(const SettingsLocation &where, QString *error) {
    QString path = where.path();
    // The fallback is tried when the per-user file does not exist, not when it is damaged. Saving
    // writes to the per-user path, so after the first successful save the fallback is no longer
    // read.
    if (!QFileInfo::exists(path) && !where.fallback_path().isEmpty() && QFileInfo::exists(where.fallback_path())) {
        path = where.fallback_path();
    }
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not an object");
        return {};
    }
    QVariantMap out = doc.object().toVariantMap();
    for (const QString &key : EXTERNAL_CONTEXT_KEYS) out.remove(key);
    return out;
}

// The whole object is built before the disk is touched, so one value without a JSON form leaves
// the stored file as it was.
bool save_settings_file(const SettingsLocation &where, const QVariantMap &settings, QString *error) {
    const QVariantMap payload = persistable_settings(settings);
    QJsonObject object;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QJsonValue value = QJsonValue::fromVariant(it.value());
        // Qt may turn a value it cannot convert into JSON null. A null from a non-null variant is
        // therefore a failure, while a setting that is itself null passes.
        if (value.isUndefined() || (value.isNull() && !it.value().isNull())) {
            if (error) *error = QStringLiteral("The setting \"%1\" has no JSON form").arg(it.key());
            return false;
        }
        object.insert(it.key(), value);
    }
    try {
        core::write_file_atomic(where.path(), core::to_json_text(object, 2));
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Takes the opener's values over the loaded ones, with two exceptions: some user preferences keep
// their saved value, and the board keys follow their own rule.
QVariantMap merge_opener_settings(QVariantMap loaded, const std::optional<QVariantMap> &opener) {
    if (!opener) return loaded;
    const QVariantMap &passed = *opener;
    // The saved window geometry belongs to the cell size it was stored with. If cell_size is 30
    // and geometry_cell_size is 24, the geometry no longer fits and is dropped. This looks at the
    // saved values, before the opener's are merged.
    if (loaded.contains("cell_size") && loaded.contains("geometry_cell_size") &&
        loaded.value("cell_size") != loaded.value("geometry_cell_size")) {
        loaded.remove("input_geometry");
    }
    // The opener's board view counts only together with a real board; without a non-null
    // "go_board" the saved view stays whole instead of being mixed with the opener's.
    const bool board_passed = passed.contains("go_board") && !passed.value("go_board").isNull();
    if (board_passed) {
        for (const char *key :
             {"go_board", "board_part", "board_size", "board_type", "side_width", "center_size", "corner_size"}) {
            if (passed.contains(key)) loaded.insert(key, passed.value(key));
        }
    }
    // These follow the user's last choice; the opener's value gets in only when the file has none.
    static const QStringList saved_wins = {"confirm_game_save", "last_selected_tool", "show_book_save_dialog",
                                           "keep_tool_on_next_diagram"};
    // The loop skips these: the view keys were settled above, and cell size and geometry stay as
    // saved even when the opener passes them.
    static const QStringList board_keys = {"cell_size",          "board_part",          "board_size",  "board_type",
                                           "side_width",         "center_size",         "corner_size", "input_geometry",
                                           "geometry_cell_size", "geometry_board_type", "go_board"};
    for (auto it = passed.begin(); it != passed.end(); ++it) {
        if (saved_wins.contains(it.key()) && loaded.contains(it.key())) continue;
        if (board_keys.contains(it.key())) continue;
        loaded.insert(it.key(), it.value());
    }
    return loaded;
}

void fill_setting_defaults(QVariantMap &settings) {
    if (!settings.contains("auto_label_mode")) settings.insert("auto_label_mode", "ABCD");
    if (!settings.contains("auto_label_reset_on_new")) settings.insert("auto_label_reset_on_new", true);
    if (!settings.contains("disable_export_normalization")) settings.insert("disable_export_normalization", true);
    if (!settings.contains("first_stone_color")) settings.insert("first_stone_color", "Black");
    // Unlike the keys above, the two book diagram settings are also replaced when they hold an
    // unknown word, so later code meets one of the listed values.
    const QString mode = settings.value("book_diagram_open_mode").toString();
    if (mode != "setup" && mode != "variations" && mode != "view") settings.insert("book_diagram_open_mode", "setup");
    const QString at = settings.value("book_diagram_variation_position").toString();
    if (at != "start" && at != "end") settings.insert("book_diagram_variation_position", "start");
}

namespace {

// A JSON whole number (a text, a truth value or a fraction is none).
std::optional<int> stored_integer(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toInt();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The finite and size checks come before the cast, because casting a double outside the
        // range of int is undefined. 19.0 gives 19, 19.5 gives none.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e9) return static_cast<int>(d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace

BookSaveChoices remembered_book_save_choices(const QVariantMap &settings, std::optional<int> n_var,
                                             std::optional<int> page_num, std::optional<int> dia_position) {
    BookSaveChoices choices;
    const auto w = stored_integer(settings.value("last_db_board_w"));
    const auto h = stored_integer(settings.value("last_db_board_h"));
    // One usable number alone is ignored, so a half-stored size is never proposed.
    if (w && h) choices.board_size = std::pair{*w, *h};
    choices.variant = n_var;
    choices.page = page_num;
    choices.position = dia_position;
    // The fallback of false makes normalize true for an absent key. After fill_setting_defaults
    // the key would be present as true and turn normalize off.
    choices.normalize = !setting_bool(settings, "disable_export_normalization", false);
    return choices;
}

// The value is converted through its text, so " 12 " gives 12, while "12.5" and "abc" give none.
std::optional<int> read_identifier(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok) return n;
    return std::nullopt;
}

int initial_cell_size(const QVariantMap &settings) {
    bool ok = false;
    const double cell = settings.value("cell_size").toDouble(&ok);
    if (!settings.contains("cell_size") || !ok || cell <= 0) return 30;
    // The fraction is cut off before the lower limit applies: 24.9 becomes 24 and 4 becomes 10.
    // Zero and negative sizes have already returned 30.
    return std::max(10, static_cast<int>(cell));
}

QString initial_diagram_tool(const QVariantMap &settings) {
    const QString stored = settings.value("last_selected_tool", "B/W").toString();
    if (setting_bool(settings, "keep_tool_on_next_diagram", false) && EDITOR_TOOLS.contains(stored)) return stored;
    return QStringLiteral("B/W");
}

// Spaces become underscores, so "Full Board" is stored under "input_geometry_Full_Board".
QString geometry_key_for(const QString &board_type) {
    return QStringLiteral("input_geometry_") + QString(board_type).replace(u' ', u'_');
}

QString saved_geometry(const QVariantMap &settings) {
    const QString type = settings.value("board_type", "Full Board").toString();
    const QString per_type = settings.value(geometry_key_for(type)).toString();
    if (!per_type.isEmpty()) return per_type;
    return settings.value("input_geometry").toString();
}

QString next_auto_label(const QString &mode, int counter) {
    static const QString upper_cyrillic = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    static const QString lower_cyrillic = QStringLiteral("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    // A negative counter is treated as 0, which keeps the remainders below usable as offsets.
    // Letters start again after the last one: counter 26 gives "A" once more, and the Cyrillic
    // rows wrap at 32. Numbers do not wrap, and an unknown mode gets upper-case Latin letters.
    const int c = std::max(0, counter);
    if (mode == QLatin1String("abcd")) return QString(QChar(u'a' + c % 26));
    if (mode == QLatin1String("1234")) return QString::number(c + 1);
    if (mode == QStringLiteral("АБВГ")) return QString(upper_cyrillic.at(c % 32));
    if (mode == QStringLiteral("абвг")) return QString(lower_cyrillic.at(c % 32));
    return QString(QChar(u'A' + c % 26));
}

bool setting_bool(const QVariantMap &settings, const QString &key, bool fallback) {
    // A stored null counts as absent; toBool would otherwise turn it into false and hide a
    // fallback of true.
    if (!settings.contains(key) || settings.value(key).isNull()) return fallback;
    return settings.value(key).toBool();
}

std::pair<int, int> setting_pair(const QVariantMap &settings, const QString &key, std::pair<int, int> fallback) {
    const QVariantList list = settings.value(key).toList();
    if (list.size() != 2) return fallback;
    bool ok1 = false, ok2 = false;
    // Reading as double accepts 19.0 as well as 19; a fraction is cut off, not rounded.
    const int a = static_cast<int>(list[0].toDouble(&ok1));
    const int b = static_cast<int>(list[1].toDouble(&ok2));
    if (!ok1 || !ok2) return fallback;
    return {a, b};
}

} // namespace eklo::problems::input
