#pragma once
// The problem editor's settings map: the settings file, the merge of an opener's map with the
// saved one, the defaults filled in at construction, and the small rules read from the map.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input {

inline const QString SETTINGS_FILE_NAME = QStringLiteral("problem_input_settings.json");
// The keys of an outside problem site's context: never read from or written to the file.
inline const QStringList EXTERNAL_CONTEXT_KEYS = {"weiqi101_db_config", "weiqi101_problem_id", "goproblems_db_config",
                                                  "goproblems_source_id"};
// The thirteen editing tools.
inline const QStringList EDITOR_TOOLS = {"B/W",    "Black Stone", "White Stone", "Remove Stone", "Triangle",
                                         "Square", "Circle",      "Cross",       "Label",        "Auto Label",
                                         "Move",   "Insert Move", "Delete"};

// Where the settings file lives: the per-user data folder of the editor ("eklo_problem_editor"),
// or `folder` when given (tests). `working_folder` is read when the per-user file is missing.
struct SettingsLocation {
    QString folder;
    QString working_folder;
    QString path() const;
    QString fallback_path() const;
};
SettingsLocation default_settings_location();

// Every key but the external-context ones; a missing, unreadable or non-object file gives {}.
QVariantMap load_settings_file(const SettingsLocation &where, QString *error = nullptr);
// Writes every text key but the external context and "go_board" (2-space JSON, non-ASCII kept)
// through a temporary file; false (and the old file kept) when a value has no JSON form or the
// write fails, with the reason in `error`.
bool save_settings_file(const SettingsLocation &where, const QVariantMap &settings, QString *error = nullptr);
// The map without the keys that are never stored or handed on.
QVariantMap persistable_settings(const QVariantMap &settings);

// Steps 2 of the merge: the opener's map over the loaded one.
QVariantMap merge_opener_settings(QVariantMap loaded, const std::optional<QVariantMap> &opener);
// Step 4: auto_label_mode, auto_label_reset_on_new, disable_export_normalization,
// first_stone_color, book_diagram_open_mode, book_diagram_variation_position.
void fill_setting_defaults(QVariantMap &settings);

// What the book save dialogs propose first, remembered from the merged settings (before the defaults
// are filled in) and the book slot.
struct BookSaveChoices {
    std::optional<std::pair<int, int>> board_size; // last_db_board_w and _h when both are integers
    std::optional<int> variant, page, position;
    int symmetry = 0;
    bool normalize = true; // not disable_export_normalization, an absent key counting as false
};
BookSaveChoices remembered_book_save_choices(const QVariantMap &settings, std::optional<int> n_var,
                                             std::optional<int> page_num, std::optional<int> dia_position);

// None and "" give none; anything else as an integer, none when it does not convert.
std::optional<int> read_identifier(const QVariant &value);
// A positive cell_size raised to at least 10; else 30.
int initial_cell_size(const QVariantMap &settings);
// The stored tool when keep_tool_on_next_diagram is on and it is one of the tools; else "B/W".
QString initial_diagram_tool(const QVariantMap &settings);
// The geometry restored for the board type (per-type key first), empty without one.
QString saved_geometry(const QVariantMap &settings);
QString geometry_key_for(const QString &board_type);

// The label of a 0-based counter in the mode "ABCD", "abcd", "1234", "АБВГ" or "абвг".
QString next_auto_label(const QString &mode, int counter);

// A setting read as a bool (absent: `fallback`).
bool setting_bool(const QVariantMap &settings, const QString &key, bool fallback);
// A pair setting (a list of two numbers), else the fallback.
std::pair<int, int> setting_pair(const QVariantMap &settings, const QString &key, std::pair<int, int> fallback);

} // namespace eklo::problems::input
