#pragma once
// The settings the study settings dialog edits: the 29 keys in the order they are saved, each with
// its control, range and fallback (also its reset value), and the reading of a number field's
// text. Window-free.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::study {

enum class SettingControl {
    Choice, // one of `choices`, stored as its value text
    Spin,   // a whole number; the range limits only the arrows
    Check,  // "true" or "false"
    Hidden, // no control: written back as loaded
};

struct StudySettingField {
    QString key;
    SettingControl control;
    QString fallback;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    QStringList choices; // the stored values, in the order they are shown
};

const QList<StudySettingField> &study_setting_fields();
const StudySettingField &study_setting_field(const QString &key);

// A number field's text as a whole number: a decimal number is cut to its whole part (towards
// zero); anything else raises core::ValueError naming the key.
int read_setting_number(const QString &key, const QString &text);

// What the dialog shows for a key: the stored text, or the fallback when the key has no row. A
// number key whose stored text is not a number shows its fallback, and `damaged` names it.
struct LoadedSetting {
    QString text;
    bool damaged = false;
};
LoadedSetting loaded_setting(const StudySettingField &field, const QVariantMap &stored);

} // namespace eklo::study
