/*
 * Checks the table of fields behind the engine settings dialog and the step that saves them. Each
 * field ties an engine key, used in the running settings, to a file key, used in the stored ones,
 * and names the control that edits it. Values entered under the engine keys go to
 * apply_engine_settings_fields, which converts them and writes both maps, or returns the label of
 * a field it could not convert and writes neither.
 */
#include "eklo_problems/input_problems/engine/engine_settings_fields.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

TEST(EngineSettingsFields, FortyTwoFieldsWithTheirKeysAndRanges) {
    const auto &fields = engine_settings_fields();
    ASSERT_EQ(fields.size(), 42u);
    // Numbers run from 1 in table order, and the lookup by number - 1 further down relies on it.
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].number, static_cast<int>(i + 1));
    struct Case {
        int number;
        const char *engine_key, *file_key;
        FieldControl control;
        double min, max;
    };
    // A sample of the fields, with ranges for a board 13 wide and 9 high: the manual column fields
    // end at 13 and the row fields at 9. The zeros in the Check, Text and Choice rows are fillers
    // that nothing compares.
    const Case cases[] = {
        {1, "engine_enabled", "editor_engine_enabled", FieldControl::Check, 0, 0},
        {5, "katago_max_visits", "input_katago_max_visits", FieldControl::Text, 0, 0},
        {11, "control_mode", "editor_engine_control", FieldControl::Choice, 0, 0},
        {12, "region_mode", "editor_engine_region_mode", FieldControl::Choice, 0, 0},
        {13, "region_is_edge", "editor_engine_region_is_edge", FieldControl::Check, 0, 0},
        {18, "katago_tree_wrong_first_moves", "katago_tree_wrong_first_moves", FieldControl::WholeSpin, 0, 10},
        {19, "katago_tree_max_plies", "katago_tree_max_plies", FieldControl::WholeSpin, 2, 200},
        {21, "katago_tree_max_nodes", "katago_tree_max_nodes", FieldControl::WholeSpin, 10, 5000},
        {23, "katago_tree_stop_black_wr_high", "katago_tree_stop_black_wr_high", FieldControl::DecimalSpin, 0.5, 1.0},
        {25, "katago_tree_stop_black_wr_low", "katago_tree_stop_black_wr_low", FieldControl::DecimalSpin, 0.0, 0.5},
        {26, "katago_hard_timeout_min", "katago_hard_timeout_min", FieldControl::DecimalSpin, 0.5, 30.0},
        {27, "katago_hard_timeout_max", "katago_hard_timeout_max", FieldControl::DecimalSpin, 1.0, 120.0},
        {31, "katago_tree_move_manual_from_y", "katago_tree_move_manual_from_y", FieldControl::WholeSpin, 1, 9},
        {33, "katago_tree_move_manual_to_x", "katago_tree_move_manual_to_x", FieldControl::WholeSpin, 1, 13},
        {39, "manual_from_x", "editor_engine_manual_from_x", FieldControl::WholeSpin, 1, 13},
        {42, "manual_to_y", "editor_engine_manual_to_y", FieldControl::WholeSpin, 1, 9},
    };
    for (const Case &c : cases) {
        const EngineSettingsField &f = fields[static_cast<size_t>(c.number - 1)];
        EXPECT_EQ(f.engine_key, c.engine_key) << c.number;
        EXPECT_EQ(f.file_key, c.file_key) << c.number;
        EXPECT_EQ(f.control, c.control) << c.number;
        if (c.control == FieldControl::WholeSpin || c.control == FieldControl::DecimalSpin)
            EXPECT_EQ(field_range(f, 13, 9), (std::pair<double, double>{c.min, c.max})) << c.number;
    }
    EXPECT_EQ(fields[27].choices, (QStringList{"inset", "manual", "task", "auto_points"}));
    // Every engine setting the dialog edits is one the window's settings hold.
    const QVariantMap defaults = build_engine_settings({});
    for (const EngineSettingsField &f : fields) EXPECT_TRUE(defaults.contains(f.engine_key)) << f.number;
}

// Gives the values of a dialog just opened on these settings: a Check yields a bool, any other
// control the text it first shows. Numbers are therefore strings here, and the save has to convert
// them back.
QVariantMap values_from(const QVariantMap &engine) {
    QVariantMap values;
    for (const EngineSettingsField &f : engine_settings_fields())
        values.insert(f.engine_key, f.control == FieldControl::Check ? QVariant(engine.value(f.engine_key).toBool())
                                                                     : QVariant(field_initial_text(f, engine)));
    return values;
}

TEST(EngineSettingsFields, SaveConvertsEveryFieldOrStoresNothing) {
    QVariantMap engine = build_engine_settings({{"katago_tree_wrong_first_moves", 0}});
    QVariantMap values = values_from(engine);
    // The default is 2, so a 0 mistaken for an unset value would show up here as 2.
    EXPECT_EQ(values.value("katago_tree_wrong_first_moves"), "0"); // a stored 0 opens as 0
    EXPECT_EQ(values.value("katago_tree_stop_black_wr_high"), "0.98");
    values["katago_path"] = "  /opt/engine  ";
    values["katago_max_visits"] = "";
    values["katago_tree_max_plies"] = "500"; // outside the range: stored as typed
    values["katago_tree_stop_black_wr_low"] = " 0.05 ";
    values["region_is_edge"] = false;
    QVariantMap settings{{"unrelated", 1}};
    EXPECT_EQ(apply_engine_settings_fields(values, engine, settings), std::nullopt);
    EXPECT_EQ(engine.value("katago_path"), "/opt/engine");
    EXPECT_EQ(settings.value("katago_path"), "/opt/engine");
    // A Text field may be left empty and is stored that way, here under a file key that differs
    // from its engine key.
    EXPECT_EQ(settings.value("input_katago_max_visits"), "");
    // 500 lies above the field's maximum of 200, so the range binds the control but not the save.
    EXPECT_EQ(engine.value("katago_tree_max_plies"), 500);
    EXPECT_DOUBLE_EQ(settings.value("katago_tree_stop_black_wr_low").toDouble(), 0.05);
    EXPECT_EQ(settings.value("editor_engine_region_is_edge"), false);
    EXPECT_EQ(settings.value("unrelated"), 1);
    // The 42 fields, each under a file key of its own, plus the unrelated entry that was there
    // before; two fields sharing a file key would give 42.
    EXPECT_EQ(settings.size(), 43);

    // Text in a number field: nothing changes.
    const QVariantMap engine_before = engine, settings_before = settings;
    // A usable new path goes in together with the unreadable number, so the unchanged maps below
    // show that one failing field holds back the others too.
    values["katago_tree_max_nodes"] = "many";
    values["katago_path"] = "/elsewhere";
    EXPECT_EQ(apply_engine_settings_fields(values, engine, settings), QString("Max nodes"));
    EXPECT_EQ(engine, engine_before);
    EXPECT_EQ(settings, settings_before);
    values["katago_tree_max_nodes"] = "300";
    // Max nodes is readable again, so the unfinished exponent is what the save now rejects.
    values["katago_hard_timeout_max"] = "1e";
    EXPECT_TRUE(apply_engine_settings_fields(values, engine, settings));
}

} // namespace
} // namespace eklo::problems::input
