/*
 * Holds the table of study settings and turns stored values into the text a dialog field shows.
 * The small builders fill in one table row per kind of control, study_setting_field looks a row up
 * by key, and loaded_setting combines a row with the stored map, using read_setting_number for
 * numeric kinds. Fallbacks are kept as text whatever the control, so they can be shown like stored
 * values.
 */
#include "eklo_study/ui/study_settings_fields.h"

#include "eklo_core/errors.h"

#include <cmath>
#include <limits>

namespace eklo::study {

namespace {

StudySettingField choice(const char *key, const char *fallback, QStringList choices) {
    return {QString::fromLatin1(key), SettingControl::Choice, QString::fromLatin1(fallback), 0, 0, 1,
            std::move(choices)};
}
StudySettingField spin(const char *key, int fallback, int minimum, int maximum, int step = 1) {
    return {QString::fromLatin1(key), SettingControl::Spin, QString::number(fallback), minimum, maximum, step, {}};
}
StudySettingField check(const char *key, bool fallback) {
    return {QString::fromLatin1(key),
            SettingControl::Check,
            fallback ? QStringLiteral("true") : QStringLiteral("false"),
            0,
            0,
            1,
            {}};
}
StudySettingField hidden(const char *key, int fallback) {
    return {QString::fromLatin1(key), SettingControl::Hidden, QString::number(fallback), 0, 0, 1, {}};
}

} // namespace

// Built once, on the first call, and alive until the program ends, so references to its rows, such
// as those study_setting_field returns, stay valid. The row order is the saving order, so moving a
// row changes that too.
const QList<StudySettingField> &study_setting_fields() {
    static const QList<StudySettingField> fields = {
        choice("diagram_mode", "all", {"all", "2", "3", "4", "moves"}),
        spin("diagram_moves_count", 25, 10, 100),
        spin("board1_size", 1000, 600, 1500, 100),
        spin("board2_size", 600, 400, 1000, 100),
        hidden("hint_size", 5),
        spin("max_attempts", 3, 1, 5),
        hidden("show_hint_after", 2),
        spin("sessions_per_game", 5, 1, 10),
        spin("games_per_day", 5, 1, 10),
        check("auto_next_move", false),
        check("hide_move_numbers", false),
        check("hint_board1_enabled", true),
        spin("hint_board1_size", 5, 0, 12),
        check("hint_board2_enabled", true),
        spin("hint_board2_size", 5, 0, 12),
        spin("hint_board2_after", 2, 0, 5),
        spin("hint_board2_reduce_per_attempt", 0, 0, 5),
        choice("game_mode", "full_study", {"full_study", "guess_next_move", "sequential_memorization"}),
        choice("play_as_color", "both", {"black", "white", "both"}),
        spin("sequential_chunk_size", 10, 5, 30),
        check("diagram_continue_numbering", false),
        check("diagram_smart_digits", true),
        spin("view_moves_limit", 0, 0, 500),
        spin("view_auto_delay", 1000, 100, 5000, 100),
        check("show_wrong_click_hint", true),
        check("wrong_click_keep_all", false),
        check("show_coordinates", true),
        choice("coordinate_style", "numeric_alpha", {"numeric_alpha", "standard_letters"}),
        choice("last_move_marker", "circle", {"circle", "cross"}),
    };
    return fields;
}

const StudySettingField &study_setting_field(const QString &key) {
    for (const auto &field : study_setting_fields())
        if (field.key == key) return field;
    throw core::KeyError(key);
}

// Whole numbers are tried first and returned exactly; only then is the text read as a decimal, so
// "7.9" gives 7, "-2.7" gives -2 and "1e2" gives 100. The field's range is not applied here.
int read_setting_number(const QString &key, const QString &text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int whole = trimmed.toInt(&ok);
    if (ok) return whole;
    const double value = trimmed.toDouble(&ok);
    // Converting a double that does not fit an int is undefined in C++, so "3000000000",
    // infinities and NaN are turned away before the cast and end in the error below, as empty text
    // does.
    if (ok && std::isfinite(value) && std::abs(value) < static_cast<double>(std::numeric_limits<int>::max()))
        return static_cast<int>(std::trunc(value));
    throw core::ValueError(QStringLiteral("%1: expected a whole number but got \"%2\"").arg(key, text));
}

LoadedSetting loaded_setting(const StudySettingField &field, const QVariantMap &stored) {
    if (!stored.contains(field.key)) return {field.fallback, false};
    const QString text = stored.value(field.key).toString();
    // Choice and Check texts pass through as stored, without a comparison with the permitted
    // values.
    if (field.control != SettingControl::Spin && field.control != SettingControl::Hidden) return {text, false};
    try {
        return {QString::number(read_setting_number(field.key, text)), false};
    } catch (const core::ValueError &) {
        // A stored "abc" ends here with damaged set, whereas a missing key gives the same fallback
        // with damaged false.
        return {field.fallback, true};
    }
}

} // namespace eklo::study
