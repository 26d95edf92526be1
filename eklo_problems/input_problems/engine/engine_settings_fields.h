#pragma once
// The fields of the engine settings dialog in their order: frame, label, control, the engine
// setting each edits, the settings-file key it is stored under and how its text is stored; and
// the dialog's Save over them (every field converted first, then all stored at once).
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::problems::input {

enum class FieldControl { Check, Choice, Text, WholeSpin, DecimalSpin };

// A spin bound that stands for the board's width or height.
constexpr double BOARD_WIDTH = -1;
constexpr double BOARD_HEIGHT = -2;

struct EngineSettingsField {
    int number;
    QString frame; // empty: on the page itself
    QString label; // empty: on the line of the field before
    FieldControl control;
    QString engine_key;
    QString file_key;
    QStringList choices = {};
    int width = 0; // text fields: in characters
    double min = 0, max = 0, step = 1;
};

const std::vector<EngineSettingsField> &engine_settings_fields();

// The spin range of a field on a board of width x height.
std::pair<double, double> field_range(const EngineSettingsField &field, int width, int height);

// The text a field opens with, from the engine settings.
QString field_initial_text(const EngineSettingsField &field, const QVariantMap &engine_settings);

// The dialog's values, by engine key: check boxes as true/false, the other fields as their text.
// Save converts them all (texts trimmed, whole numbers, decimals) and then stores them in the
// engine settings and the settings map; when a number field holds no number nothing is stored and
// the field's label is returned.
std::optional<QString> apply_engine_settings_fields(const QVariantMap &values, QVariantMap &engine_settings,
                                                    QVariantMap &settings);

} // namespace eklo::problems::input
