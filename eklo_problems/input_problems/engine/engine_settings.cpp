#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <QString>

#include <optional>
#include <utility>

namespace eklo::problems::input {

namespace {

struct Entry {
    const char *settings_key;
    const char *engine_key;
    QVariant fallback;
};

// Settings key, engine key, default.
const std::vector<Entry> &entries() {
    static const std::vector<Entry> table{
        {"editor_engine_enabled", "engine_enabled", false},
        {"editor_engine_mode", "engine_mode", "local"},
        {"katago_path", "katago_path", "katago/katago.exe"},
        {"katago_config", "katago_config", "katago/default_gtp.cfg"},
        {"input_katago_max_visits", "katago_max_visits", "500"},
        {"katago_hard_timeout_min", "katago_hard_timeout_min", 2.0},
        {"katago_hard_timeout_max", "katago_hard_timeout_max", 12.0},
        {"proxy_host", "proxy_host", ""},
        {"proxy_port", "proxy_port", ""},
        {"proxy_model", "proxy_model", ""},
        {"proxy_exec", "proxy_exec", "kataproxy/KataAppProxy.exe"},
        {"proxy_autostart", "proxy_autostart", true},
        {"editor_engine_control", "control_mode", "black"},
        {"editor_engine_region_mode", "region_mode", "auto"},
        {"editor_engine_region_is_edge", "region_is_edge", true},
        {"editor_engine_manual_from_x", "manual_from_x", 1},
        {"editor_engine_manual_from_y", "manual_from_y", 1},
        {"editor_engine_manual_to_x", "manual_to_x", 19},
        {"editor_engine_manual_to_y", "manual_to_y", 19},
        {"katago_allow_moves_mask", "katago_allow_moves_mask", true},
        {"katago_use_region_board", "katago_use_region_board", false},
        {"katago_log_stones", "katago_log_stones", false},
        {"katago_echo_raw", "katago_echo_raw", false},
        {"katago_log_candidates", "katago_log_candidates", true},
        {"katago_log_candidates_topn", "katago_log_candidates_topn", 6},
        {"katago_use_analyze_for_move", "katago_use_analyze_for_move", true},
        {"katago_tree_use_region_filter", "katago_tree_use_region_filter", true},
    };
    return table;
}

bool is_empty(const QVariant &value) {
    return !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

} // namespace

QVariantMap build_engine_settings(const QVariantMap &settings) {
    QVariantMap engine;
    for (const Entry &entry : entries()) {
        const QVariant value = settings.value(entry.settings_key);
        if (!value.isValid()) {
            engine.insert(entry.engine_key, entry.fallback);
        } else if (entry.fallback.typeId() == QMetaType::Bool) {
            engine.insert(entry.engine_key, value.toBool());
        } else if (QString(entry.engine_key) == "katago_log_candidates_topn") {
            const int n = value.toInt();
            engine.insert(entry.engine_key, n > 0 ? n : 6);
        } else {
            engine.insert(entry.engine_key, value);
        }
    }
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
    const int n = engine.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace eklo::problems::input
