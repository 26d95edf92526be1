/*
 * Checks how stored settings become the map that the engine code reads. build_engine_settings
 * takes the stored values and returns a map under the engine's names, which for some entries
 * differ from the stored ones. The first test fixes the whole result for an empty store; the
 * second stores one value at a time and checks how its entry is converted.
 */
#include "eklo_problems/input_problems/engine/engine_settings.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

// The maps are compared whole, so this pins the set of keys as well as the values: an entry added,
// dropped or renamed in the result fails here until the expected map follows.
TEST(EngineSettings, AnEmptyMapGivesEveryDefaultUnderTheEngineNames) {
    const QVariantMap engine = build_engine_settings({});
    // The kind of value matters too: the visit limit is the text "500" while the node limit is the
    // number 250, and an unset proxy port is an empty text, not 0.
    const QVariantMap expected{
        {"engine_enabled", false},
        {"engine_mode", "local"},
        {"katago_path", "katago/katago.exe"},
        {"katago_config", "katago/default_gtp.cfg"},
        {"katago_max_visits", "500"},
        {"katago_hard_timeout_min", 2.0},
        {"katago_hard_timeout_max", 12.0},
        {"proxy_host", ""},
        {"proxy_port", ""},
        {"proxy_model", ""},
        {"proxy_exec", "kataproxy/KataAppProxy.exe"},
        {"proxy_autostart", true},
        {"control_mode", "black"},
        {"region_mode", "auto"},
        {"region_is_edge", true},
        {"manual_from_x", 1},
        {"manual_from_y", 1},
        {"manual_to_x", 19},
        {"manual_to_y", 19},
        {"katago_allow_moves_mask", true},
        {"katago_use_region_board", false},
        {"katago_log_stones", false},
        {"katago_echo_raw", false},
        {"katago_log_candidates", true},
        {"katago_log_candidates_topn", 6},
        {"katago_use_analyze_for_move", true},
        {"katago_tree_allow_moves_mask", false},
        {"katago_tree_use_region_board", false},
        {"katago_tree_region_edge_only", true},
        {"katago_tree_base", "current"},
        {"katago_tree_first_color", "B"},
        {"katago_tree_wrong_first_moves", 2},
        {"katago_tree_white_after_move1", 3},
        {"katago_tree_white_after_move3", 2},
        {"katago_tree_max_plies", 20},
        {"katago_tree_max_nodes", 250},
        {"katago_tree_stop_black_wr_high", 0.98},
        {"katago_tree_stop_black_wr_low", 0.02},
        {"katago_tree_use_region_filter", true},
        {"katago_tree_move_region_mode", "task"},
        {"katago_tree_move_region_inset", 2},
        {"katago_tree_move_manual_from_x", 1},
        {"katago_tree_move_manual_from_y", 1},
        {"katago_tree_move_manual_to_x", 19},
        {"katago_tree_move_manual_to_y", 19},
        {"katago_tree_move_auto_radius", 1},
        {"katago_tree_overwrite_children", true},
    };
    EXPECT_EQ(engine, expected);
}

// An entry's rule decides whether a stored 0 means zero or unset, so moving an entry to another
// rule changes what settings already stored mean.
TEST(EngineSettings, StoredValuesAreConvertedByTheirEntrysRule) {
    // The value is stored under settings_key and read back under engine_key. A case needs both
    // because they can differ, as editor_engine_manual_to_x and manual_to_x do.
    struct Case {
        const char *settings_key;
        QVariant stored;
        const char *engine_key;
        QVariant expected;
    };
    // A key stored with an empty or null value is not a missing key: proxy_autostart is true when
    // absent, yet a stored empty text makes it false. Among the numbers, max plies reads "12" as
    // 12 but turns 0 into 20, while the low stop rate keeps "0" as 0.0 and falls back to 0.02 only
    // for text such as "low". The manual corners are not converted, so "9" stays text although
    // their default is a number, and code reading them has to take either.
    const Case cases[] = {
        // Truth values.
        {"editor_engine_enabled", 1, "engine_enabled", true},
        {"editor_engine_enabled", "false", "engine_enabled", false},
        {"proxy_autostart", "", "proxy_autostart", false},
        {"katago_tree_overwrite_children", QVariant::fromValue(nullptr), "katago_tree_overwrite_children", false},
        // Numbers: a 0, an empty or an unreadable value takes the default.
        {"katago_tree_max_plies", "12", "katago_tree_max_plies", 12},
        {"katago_tree_max_plies", 0, "katago_tree_max_plies", 20},
        {"katago_tree_max_nodes", "", "katago_tree_max_nodes", 250},
        {"katago_tree_max_nodes", "many", "katago_tree_max_nodes", 250},
        {"katago_tree_white_after_move1", 4.0, "katago_tree_white_after_move1", 4},
        {"katago_hard_timeout_min", "0.5", "katago_hard_timeout_min", 0.5},
        {"katago_hard_timeout_max", 0, "katago_hard_timeout_max", 12.0},
        {"katago_tree_stop_black_wr_high", "0", "katago_tree_stop_black_wr_high", 0.98},
        {"katago_log_candidates_topn", 0, "katago_log_candidates_topn", 6},
        {"katago_log_candidates_topn", "3", "katago_log_candidates_topn", 3},
        {"katago_tree_move_auto_radius", true, "katago_tree_move_auto_radius", 1},
        // These three keep a stored 0; only an empty or unreadable value takes the default.
        {"katago_tree_wrong_first_moves", 0, "katago_tree_wrong_first_moves", 0},
        {"katago_tree_wrong_first_moves", "", "katago_tree_wrong_first_moves", 2},
        {"katago_tree_stop_black_wr_low", "0", "katago_tree_stop_black_wr_low", 0.0},
        {"katago_tree_stop_black_wr_low", "low", "katago_tree_stop_black_wr_low", 0.02},
        {"katago_tree_move_region_inset", 0, "katago_tree_move_region_inset", 0},
        // Everything else is taken as it stands, an empty text too.
        {"input_katago_max_visits", 800, "katago_max_visits", 800},
        {"proxy_port", "", "proxy_port", ""},
        {"editor_engine_manual_to_x", "9", "manual_to_x", "9"},
        {"katago_tree_move_region_mode", "manual", "katago_tree_move_region_mode", "manual"},
    };
    // Each map holds only the case's own key, so no case can affect another.
    for (const Case &c : cases) {
        const QVariantMap engine = build_engine_settings({{c.settings_key, c.stored}});
        EXPECT_EQ(engine.value(c.engine_key), c.expected)
            << c.settings_key << " = " << c.stored.toString().toStdString();
    }
}

} // namespace
} // namespace eklo::problems::input
