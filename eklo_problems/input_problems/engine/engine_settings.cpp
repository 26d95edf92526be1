/*
 * Translates the editor's settings map into the map the engine code reads, and reads single
 * entries back out of it. One static table pairs each settings key with an engine key, a default
 * and a conversion; build_engine_settings walks it and lets engine_value convert or replace each
 * stored value. The result therefore holds a value for every key of the table, even when the
 * settings map is empty. The engine_text, engine_bool and engine_int readers work on such a map
 * and handle missing or empty entries themselves.
 */
#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <QString>

#include <cmath>
#include <optional>
#include <utility>

namespace eklo::problems::input {

namespace {

// How a stored value becomes the engine's: taken as it is, as a truth value, or as a number where
// a 0 or an empty value takes the default, or as a number whose stored 0 stays.
enum class Kind { AsIs, Truth, Number, NumberKeepZero };

// One row of the translation table. The type of fallback matters as well as its value: for the
// number kinds it decides whether number_of returns a double or an int, so 2.0 and 2 are different
// defaults.
struct Entry {
    const char *settings_key;
    const char *engine_key;
    QVariant fallback;
    Kind kind;
};

// Settings key, engine key, default, conversion.
const std::vector<Entry> &entries() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The settings keys have to agree with the file_key values in
    // engine_settings_fields(), or an edited value would not be found again when the engine map is
    // next built.
    static const std::vector<Entry> table{
        {"editor_engine_enabled", "engine_enabled", false, Kind::Truth},
        {"editor_engine_mode", "engine_mode", "local", Kind::AsIs},
        {"katago_path", "katago_path", "katago/katago.exe", Kind::AsIs},
        {"katago_config", "katago_config", "katago/default_gtp.cfg", Kind::AsIs},
        {"input_katago_max_visits", "katago_max_visits", "500", Kind::AsIs},
        {"katago_hard_timeout_min", "katago_hard_timeout_min", 2.0, Kind::Number},
        {"katago_hard_timeout_max", "katago_hard_timeout_max", 12.0, Kind::Number},
        {"proxy_host", "proxy_host", "", Kind::AsIs},
        {"proxy_port", "proxy_port", "", Kind::AsIs},
        {"proxy_model", "proxy_model", "", Kind::AsIs},
        {"proxy_exec", "proxy_exec", "kataproxy/KataAppProxy.exe", Kind::AsIs},
        {"proxy_autostart", "proxy_autostart", true, Kind::Truth},
        {"editor_engine_control", "control_mode", "black", Kind::AsIs},
        {"editor_engine_region_mode", "region_mode", "auto", Kind::AsIs},
        {"editor_engine_region_is_edge", "region_is_edge", true, Kind::Truth},
        {"editor_engine_manual_from_x", "manual_from_x", 1, Kind::AsIs},
        {"editor_engine_manual_from_y", "manual_from_y", 1, Kind::AsIs},
        {"editor_engine_manual_to_x", "manual_to_x", 19, Kind::AsIs},
        {"editor_engine_manual_to_y", "manual_to_y", 19, Kind::AsIs},
        {"katago_allow_moves_mask", "katago_allow_moves_mask", true, Kind::Truth},
        {"katago_use_region_board", "katago_use_region_board", false, Kind::Truth},
        {"katago_log_stones", "katago_log_stones", false, Kind::Truth},
        {"katago_echo_raw", "katago_echo_raw", false, Kind::Truth},
        {"katago_log_candidates", "katago_log_candidates", true, Kind::Truth},
        {"katago_log_candidates_topn", "katago_log_candidates_topn", 6, Kind::Number},
        {"katago_use_analyze_for_move", "katago_use_analyze_for_move", true, Kind::Truth},
        {"katago_tree_allow_moves_mask", "katago_tree_allow_moves_mask", false, Kind::Truth},
        {"katago_tree_use_region_board", "katago_tree_use_region_board", false, Kind::Truth},
        {"katago_tree_region_edge_only", "katago_tree_region_edge_only", true, Kind::Truth},
        {"katago_tree_base", "katago_tree_base", "current", Kind::AsIs},
        {"katago_tree_first_color", "katago_tree_first_color", "B", Kind::AsIs},
        {"katago_tree_wrong_first_moves", "katago_tree_wrong_first_moves", 2, Kind::NumberKeepZero},
        {"katago_tree_white_after_move1", "katago_tree_white_after_move1", 3, Kind::Number},
        {"katago_tree_white_after_move3", "katago_tree_white_after_move3", 2, Kind::Number},
        {"katago_tree_max_plies", "katago_tree_max_plies", 20, Kind::Number},
        {"katago_tree_max_nodes", "katago_tree_max_nodes", 250, Kind::Number},
        {"katago_tree_stop_black_wr_high", "katago_tree_stop_black_wr_high", 0.98, Kind::Number},
        {"katago_tree_stop_black_wr_low", "katago_tree_stop_black_wr_low", 0.02, Kind::NumberKeepZero},
        {"katago_tree_use_region_filter", "katago_tree_use_region_filter", true, Kind::Truth},
        {"katago_tree_move_region_mode", "katago_tree_move_region_mode", "task", Kind::AsIs},
        {"katago_tree_move_region_inset", "katago_tree_move_region_inset", 2, Kind::NumberKeepZero},
        {"katago_tree_move_manual_from_x", "katago_tree_move_manual_from_x", 1, Kind::Number},
        {"katago_tree_move_manual_from_y", "katago_tree_move_manual_from_y", 1, Kind::Number},
        {"katago_tree_move_manual_to_x", "katago_tree_move_manual_to_x", 19, Kind::Number},
        {"katago_tree_move_manual_to_y", "katago_tree_move_manual_to_y", 19, Kind::Number},
        {"katago_tree_move_auto_radius", "katago_tree_move_auto_radius", 1, Kind::Number},
        {"katago_tree_overwrite_children", "katago_tree_overwrite_children", true, Kind::Truth},
    };
    return table;
}

// Only a missing value, a null or a text of length zero counts as empty. A stored false, a 0 or a
// text of blanks does not, so the readers keep those instead of taking their fallback.
bool is_empty(const QVariant &value) {
    return !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// The number a stored value reads as, in the default's type (a whole-number default truncates a
// fraction); none for a truth value or a text that is no number.
std::optional<QVariant> number_of(const QVariant &value, const QVariant &fallback) {
    if (value.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double n = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    if (fallback.typeId() == QMetaType::Double) return QVariant(n);
    // Keeps the cast below within the range of int, since converting a double that does not fit is
    // undefined. Double defaults have already returned and have no such limit.
    if (std::abs(n) > 1e9) return std::nullopt;
    return QVariant(static_cast<int>(n));
}

// Only a missing key takes the default for every kind. A value that is present goes through its
// kind's rule, so an empty text under AsIs stays empty and does not become the default.
QVariant engine_value(const Entry &entry, const QVariant &value) {
    if (!value.isValid()) return entry.fallback;
    switch (entry.kind) {
    case Kind::AsIs: return value;
    // A stored null reads as false even where the default is true, as with proxy_autostart.
    case Kind::Truth: return !value.isNull() && value.toBool();
    case Kind::Number: {
        const auto n = number_of(value, entry.fallback);
        // The zero test comes after truncation: "0.7" for katago_tree_max_plies is cut to 0 and so
        // becomes the default 20, while "12.9" becomes 12.
        return n && n->toDouble() != 0 ? *n : entry.fallback;
    }
    // Needed where 0 is a real choice: a stored 0 for katago_tree_wrong_first_moves stays 0, and
    // only an unreadable value gives 2. The number fields whose range starts at 0 in
    // engine_settings_fields() use this kind.
    case Kind::NumberKeepZero: return number_of(value, entry.fallback).value_or(entry.fallback);
    }
    return entry.fallback;
}

} // namespace

QVariantMap build_engine_settings(const QVariantMap &settings) {
    QVariantMap engine;
    for (const Entry &entry : entries())
        engine.insert(entry.engine_key, engine_value(entry, settings.value(entry.settings_key)));
    return engine;
}

QString engine_text(const QVariantMap &engine, const QString &key, const QString &fallback) {
    const QVariant value = engine.value(key);
    return is_empty(value) ? fallback : value.toString();
}

bool engine_bool(const QVariantMap &engine, const QString &key, bool fallback) {
    const QVariant value = engine.value(key);
    return is_empty(value) ? fallback : value.toBool();
}

std::optional<int> engine_int(const QVariantMap &engine, const QString &key) {
    bool ok = false;
    // Going through text lets an int and a text such as " 500 " read alike. A missing entry turns
    // into an empty text, which toInt refuses, and so does "2.5", so neither needs a test of its
    // own.
    const int n = engine.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace eklo::problems::input
