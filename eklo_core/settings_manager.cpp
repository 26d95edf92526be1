/*
 * Holds the settings in memory as one JSON object per section and stores them together in one
 * file. reload sorts the file's entries into sections_, placing old flat keys by section_for_key;
 * after that, reads and changes work on memory until save writes the sections back. SECTIONS and
 * sections_ are parallel, so a name's position in one is its index in the other. The section at
 * index 0 is the shared fallback for get and get_module_settings.
 */
#include "eklo_core/settings_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonValue>

namespace eklo::core {

namespace {

// An unknown name throws instead of creating a section, so a misspelt one shows at once.
int section_index(const QString &section) {
    const qsizetype at = SettingsManager::SECTIONS.indexOf(section);
    if (at < 0) throw KeyError(QStringLiteral("Unknown settings section: %1").arg(section));
    return static_cast<int>(at);
}

// Key prefixes of old flat files, first match wins.
struct Rule {
    const char *prefix;
    const char *section;
};
// Order matters where one prefix begins with another: book_diagram_ must stand before book_, or
// book_diagram_size would go to "editor" instead of "problems". Prefixes without an underscore
// also catch longer words, as font does font_size.
const Rule RULES[] = {
    {"recognition_", "recognition"},
    {"recognizer_", "recognition"},
    {"ocr_", "recognition"},
    {"current_profile", "recognition"},
    {"last_lab_profile", "recognition"},
    {"_base_profile_name", "recognition"},
    {"problem", "problems"},
    {"book_diagram_", "problems"},
    {"katago", "problems"},
    {"engine_", "problems"},
    {"game", "game"},
    {"study_", "game"},
    {"editor_", "editor"},
    {"wud_", "editor"},
    {"book_", "editor"},
    {"language", "common"},
    {"ui_language", "common"},
    {"theme", "common"},
    {"font", "common"},
    {"board_", "common"},
    {"show_coordinates", "common"},
    {"coordinate_style", "common"},
    {"db_", "common"},
    {"database", "common"},
    {"last_directory", "common"},
    {"window_", "common"},
};

} // namespace

// These keys are matched whole, because many have no telling prefix: bw_threshold fits no rule and
// would otherwise land in "misc". The list is built on the first call and shared afterwards.
const QStringList &SettingsManager::recognition_profile_keys() {
    static const QStringList keys = {
        "_description",
        "_profile_name",
        "adaptive_bw",
        "adaptive_contrast",
        "adaptive_upscale",
        "allow_letters_on_stones",
        "allow_markups_on_stones",
        "allow_two_digit_moves",
        "board_height",
        "board_size",
        "board_type",
        "board_width",
        "brightness_threshold",
        "bw_threshold",
        "clahe_clip_limit",
        "clahe_tile_size",
        "content_type",
        "corner_position",
        "diagram_type",
        "enable_clahe",
        "enable_refinement",
        "enable_tesseract",
        "enable_white_template",
        "exact_move_number_mode",
        "exact_move_number_value",
        "expected_grid_size",
        "first_move_color",
        "grid_spacing_tolerance",
        "has_coordinates",
        "image_type",
        "max_move_number_mode",
        "max_move_number_value",
        "max_refinement_shift",
        "move_number_digits",
        "recover_edge_white_stones",
        "recover_numbered_white_stones",
        "region_height",
        "region_width",
        "reuse_linked_static_position",
        "side_position",
        "stone_diameter_mode",
        "stone_diameter_px",
        "template_set",
        "template_threshold",
        "upscale_factor",
    };
    return keys;
}

// For example, template_set is in the profile list and gives "recognition", board_size passes it
// by and meets the board_ rule, and a key that nothing matches gives "misc". Each name returned
// must be in SECTIONS, since reload hands it to section_index, which throws on others.
QString SettingsManager::section_for_key(const QString &key) {
    // A profile's board_* keys go to "common" with the other board settings, which the Lab reads as well.
    if (!key.startsWith(u"board_") && recognition_profile_keys().contains(key)) return QStringLiteral("recognition");
    for (const Rule &rule : RULES) {
        if (key.startsWith(QLatin1String(rule.prefix))) return QString::fromLatin1(rule.section);
    }
    return QStringLiteral("misc");
}

SettingsManager::SettingsManager(QString path) : path_(std::move(path)) { reload(); }

void SettingsManager::reload() {
    // Changes not yet saved are lost here.
    for (QJsonObject &s : sections_) s = QJsonObject();
    const QJsonObject root = read_json_object_file(path_);
    // Section names with object values are sections; any other top-level key is an old flat key.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const qsizetype at = SECTIONS.indexOf(it.key());
        // A section name with a plain value is no section: a top-level "game": 5 is left to the
        // second loop, which stores it as the key game inside the section "game".
        if (at >= 0 && it.value().isObject()) {
            QJsonObject &target = sections_[at];
            const QJsonObject values = it.value().toObject();
            for (auto v = values.begin(); v != values.end(); ++v) target.insert(v.key(), v.value());
        }
    }
    // Runs after all sections are filled, so a value already inside a section wins over a flat key
    // of the same name.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (SECTIONS.contains(it.key()) && it.value().isObject()) continue;
        QJsonObject &target = sections_[section_index(section_for_key(it.key()))];
        if (!target.contains(it.key())) target.insert(it.key(), it.value());
    }
}

const QJsonObject &SettingsManager::section_object(const QString &section) const {
    return sections_[section_index(section)];
}

QJsonObject &SettingsManager::section_object(const QString &section) { return sections_[section_index(section)]; }

// Gives a copy of the shared values with the section's own laid over them: a font_size of 12 in
// section 0 and 14 in the named one comes out as 14.
QVariantMap SettingsManager::get_module_settings(const QString &section) const {
    QVariantMap merged = sections_[0].toVariantMap();
    const QJsonObject &own = section_object(section);
    for (auto it = own.begin(); it != own.end(); ++it) merged.insert(it.key(), it.value().toVariant());
    return merged;
}

// The section's own values only, without the fallback to section 0.
QVariantMap SettingsManager::section(const QString &name) const { return section_object(name).toVariantMap(); }

// Presence decides, not content: a null stored in the section is returned and hides both the
// shared value and the fallback.
QVariant SettingsManager::get(const QString &section, const QString &key, const QVariant &fallback) const {
    const QJsonObject &own = section_object(section);
    if (own.contains(key)) return own.value(key).toVariant();
    if (sections_[0].contains(key)) return sections_[0].value(key).toVariant();
    return fallback;
}

// Changes memory only. The value takes its JSON form here, so a QStringList comes back from get as
// a QVariantList.
void SettingsManager::set(const QString &section, const QString &key, const QVariant &value) {
    section_object(section).insert(key, QJsonValue::fromVariant(value));
}

void SettingsManager::update(const QString &section, const QVariantMap &values) {
    // Looked up before the loop, so an unknown section throws with nothing changed. Keys not in
    // values keep what they had.
    QJsonObject &target = section_object(section);
    for (auto it = values.begin(); it != values.end(); ++it)
        target.insert(it.key(), QJsonValue::fromVariant(it.value()));
}

// Afterwards get may still find the key in section 0.
void SettingsManager::remove(const QString &section, const QString &key) { section_object(section).remove(key); }

// Writes each section as an object, even an empty one, so flat keys taken over by reload no longer
// stand at the top level after a save.
void SettingsManager::save() const {
    QJsonObject root;
    for (int k = 0; k < SECTIONS.size(); ++k) root.insert(SECTIONS[k], sections_[k]);
    write_json_file(path_, root);
}

void SettingsManager::set_and_save(const QString &section, const QString &key, const QVariant &value) {
    set(section, key, value);
    // If this throws, the new value stays in memory.
    save();
}

} // namespace eklo::core
