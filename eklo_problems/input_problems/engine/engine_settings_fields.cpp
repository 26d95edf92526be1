/*
 * Describes the engine settings form as a table and moves values between that form and the
 * settings maps. Each entry of engine_settings_fields() gives a control, its label and limits, and
 * two keys: engine_key for the engine's map and the form's values, file_key for the editor's
 * settings. field_range and field_initial_text prepare what a control shows, and
 * apply_engine_settings_fields takes the entered values back. That last step converts everything
 * before it writes anything, so a refused entry leaves both maps as they were.
 */
#include "eklo_problems/input_problems/engine/engine_settings_fields.h"

#include <cmath>

namespace eklo::problems::input {

namespace {

using C = FieldControl;

// In this and the next three helpers a null file_key means that the setting has the same name in
// both maps. A separate name is passed only where they differ, as with "region_is_edge" and
// "editor_engine_region_is_edge".
EngineSettingsField check(int n, const char *frame, const char *label, const char *key,
                          const char *file_key = nullptr) {
    return {n, frame, label, C::Check, key, file_key ? file_key : key};
}
EngineSettingsField choice(int n, const char *frame, const char *label, const char *key, const char *file_key,
                           QStringList choices) {
    return {n, frame, label, C::Choice, key, file_key ? file_key : key, std::move(choices)};
}
EngineSettingsField text(int n, const char *frame, const char *label, const char *key, const char *file_key,
                         int width) {
    return {n, frame, label, C::Text, key, file_key ? file_key : key, {}, width};
}
EngineSettingsField whole(int n, const char *frame, const char *label, const char *key, const char *file_key,
                          double min, double max) {
    // The initializer is positional: the empty list and the 0 fill the places of the choices and
    // the text width, so that min, max and the step of 1 land in their own members.
    return {n, frame, label, C::WholeSpin, key, file_key ? file_key : key, {}, 0, min, max, 1};
}
// Takes a single key and uses it for both maps, so a decimal setting that needs a different name
// in the editor's settings cannot be built with this helper.
EngineSettingsField decimal(int n, const char *frame, const char *label, const char *key, double min, double max,
                            double step) {
    return {n, frame, label, C::DecimalSpin, key, key, {}, 0, min, max, step};
}

} // namespace

const std::vector<EngineSettingsField> &engine_settings_fields() {
    static const char *LOCAL = "Local engine", *PROXY = "Proxy", *CONTROL = "Control", *TREE = "Variants tree (KataGo)",
                      *BOUNDS = "Manual Region Bounds";
    // The numbers run from 1 to 42 in list order. An empty label marks a control that shares the
    // label of an earlier one: 27 belongs to 26, and 31, 33 and 34 to 30. A new field also needs a
    // row in the table of engine_settings.cpp, with its file_key as the settings key, or its
    // stored value is not read back into the engine map.
    static const std::vector<EngineSettingsField> fields{
        check(1, "", "Enable engine", "engine_enabled", "editor_engine_enabled"),
        choice(2, "", "Mode", "engine_mode", "editor_engine_mode", {"local", "proxy"}),
        text(3, LOCAL, "Executable", "katago_path", nullptr, 38),
        text(4, LOCAL, "Config", "katago_config", nullptr, 38),
        text(5, LOCAL, "Max visits", "katago_max_visits", "input_katago_max_visits", 12),
        text(6, PROXY, "Host", "proxy_host", nullptr, 18),
        text(7, PROXY, "Port", "proxy_port", nullptr, 12),
        text(8, PROXY, "Exec", "proxy_exec", nullptr, 38),
        text(9, PROXY, "Model", "proxy_model", nullptr, 20),
        check(10, PROXY, "Autostart", "proxy_autostart"),
        choice(11, CONTROL, "Engine plays", "control_mode", "editor_engine_control",
               {"disabled", "black", "white", "one-shot"}),
        choice(12, CONTROL, "Region mode", "region_mode", "editor_engine_region_mode", {"auto", "manual", "full"}),
        check(13, CONTROL, "Region edges = board edges (for tsumego)", "region_is_edge",
              "editor_engine_region_is_edge"),
        check(14, CONTROL, "Mask KataGo search to region (allowMoves)", "katago_allow_moves_mask"),
        check(15, CONTROL, "Use sub-board (crop to region) when possible", "katago_use_region_board"),
        choice(16, TREE, "Base position", "katago_tree_base", nullptr, {"current", "root"}),
        choice(17, TREE, "First move color", "katago_tree_first_color", nullptr, {"B", "W"}),
        whole(18, TREE, "Wrong first moves", "katago_tree_wrong_first_moves", nullptr, 0, 10),
        whole(19, TREE, "Max plies", "katago_tree_max_plies", nullptr, 2, 200),
        whole(20, TREE, "White replies after move 1", "katago_tree_white_after_move1", nullptr, 1, 10),
        whole(21, TREE, "Max nodes", "katago_tree_max_nodes", nullptr, 10, 5000),
        whole(22, TREE, "White replies after move 3", "katago_tree_white_after_move3", nullptr, 1, 10),
        decimal(23, TREE, "Stop when black WR ≥", "katago_tree_stop_black_wr_high", 0.5, 1.0, 0.01),
        check(24, TREE, "Restrict generated moves to move-region (subset)", "katago_tree_use_region_filter"),
        decimal(25, TREE, "or black WR ≤", "katago_tree_stop_black_wr_low", 0.0, 0.5, 0.01),
        decimal(26, TREE, "Hard timeout (s) min/max", "katago_hard_timeout_min", 0.5, 30.0, 0.5),
        decimal(27, TREE, "", "katago_hard_timeout_max", 1.0, 120.0, 1.0),
        choice(28, TREE, "Move-region mode", "katago_tree_move_region_mode", nullptr,
               {"inset", "manual", "task", "auto_points"}),
        whole(29, TREE, "Inset lines", "katago_tree_move_region_inset", nullptr, 0, 10),
        whole(30, TREE, "Manual move-region (from x,y to x,y)", "katago_tree_move_manual_from_x", nullptr, 1,
              BOARD_WIDTH),
        whole(31, TREE, "", "katago_tree_move_manual_from_y", nullptr, 1, BOARD_HEIGHT),
        whole(32, TREE, "Auto-points close holes ≤", "katago_tree_move_auto_radius", nullptr, 1, 10),
        whole(33, TREE, "", "katago_tree_move_manual_to_x", nullptr, 1, BOARD_WIDTH),
        whole(34, TREE, "", "katago_tree_move_manual_to_y", nullptr, 1, BOARD_HEIGHT),
        check(35, TREE, "Overwrite existing children at base node", "katago_tree_overwrite_children"),
        check(36, TREE, "Mask tree KataGo replies to task region (allowMoves)", "katago_tree_allow_moves_mask"),
        check(37, TREE, "Use sub-board (task ROI) for tree analysis", "katago_tree_use_region_board"),
        check(38, TREE, "Require ROI to touch board edge for sub-board", "katago_tree_region_edge_only"),
        whole(39, BOUNDS, "From X:", "manual_from_x", "editor_engine_manual_from_x", 1, BOARD_WIDTH),
        whole(40, BOUNDS, "From Y:", "manual_from_y", "editor_engine_manual_from_y", 1, BOARD_HEIGHT),
        whole(41, BOUNDS, "To X:", "manual_to_x", "editor_engine_manual_to_x", 1, BOARD_WIDTH),
        whole(42, BOUNDS, "To Y:", "manual_to_y", "editor_engine_manual_to_y", 1, BOARD_HEIGHT),
    };
    return fields;
}

std::pair<double, double> field_range(const EngineSettingsField &field, int width, int height) {
    // The table is static and cannot know the current board, so its BOARD_WIDTH and BOARD_HEIGHT
    // limits act as markers that are swapped for the real size here. The match is by value, width
    // first; a limit equal to neither passes through unchanged.
    const auto bound = [&](double v) { return v == BOARD_WIDTH ? width : v == BOARD_HEIGHT ? height : v; };
    return {bound(field.min), bound(field.max)};
}

QString field_initial_text(const EngineSettingsField &field, const QVariantMap &engine_settings) {
    const QVariant value = engine_settings.value(field.engine_key);
    // A missing entry converts to false, so the box starts unticked.
    if (field.control == C::Check) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (field.control == C::DecimalSpin) {
        bool ok = false;
        const double d = value.toString().toDouble(&ok);
        // The step sets the decimals: 0.98 with step 0.01 shows as "0.98", and 12 with step 1.0 as
        // "12.0". A value that does not read as a number falls through and is shown as it is
        // stored.
        if (ok) return QString::number(d, 'f', field.step < 0.1 ? 2 : 1);
    }
    return value.toString();
}

// Returns nothing on success, otherwise the label of the first field in table order whose number
// cannot be read. `values` is looked up by engine_key; a number field missing from it reads as
// empty text and is refused, while a missing check becomes false and a missing choice or text
// becomes empty.
std::optional<QString> apply_engine_settings_fields(const QVariantMap &values, QVariantMap &engine_settings,
                                                    QVariantMap &settings) {
    // Collects the converted values apart from both maps, so that an error in a late field cannot
    // leave the earlier ones half applied.
    QVariantMap converted;
    for (const EngineSettingsField &field : engine_settings_fields()) {
        const QVariant raw = values.value(field.engine_key);
        switch (field.control) {
        case C::Check: converted.insert(field.engine_key, raw.toBool()); break;
        case C::Choice:
        case C::Text: converted.insert(field.engine_key, raw.toString().trimmed()); break;
        case C::WholeSpin: {
            bool ok = false;
            const int n = raw.toString().trimmed().toInt(&ok);
            // Fields without a label are named by their key instead, so the returned text still
            // identifies the field: a bad second timeout gives "katago_hard_timeout_max".
            if (!ok) return field.label.isEmpty() ? field.engine_key : field.label;
            converted.insert(field.engine_key, n);
            break;
        }
        case C::DecimalSpin: {
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(d)) return field.label.isEmpty() ? field.engine_key : field.label;
            converted.insert(field.engine_key, d);
            break;
        }
        }
    }
    // Reached only when every field has converted, so each lookup finds its value. The same value
    // goes into both maps under its two names: a choice of "white" is stored as "control_mode" for
    // the engine and as "editor_engine_control" for the editor. Other entries of the two maps are
    // left alone.
    for (const EngineSettingsField &field : engine_settings_fields()) {
        engine_settings.insert(field.engine_key, converted.value(field.engine_key));
        settings.insert(field.file_key, converted.value(field.engine_key));
    }
    return std::nullopt;
}

} // namespace eklo::problems::input
