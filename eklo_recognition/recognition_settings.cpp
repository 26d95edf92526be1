/*
 * Holds the recognition settings in memory and keeps them on disk under one data folder fixed at
 * construction. A profile is a JSON file of its own, whose keys are laid over DEFAULTS when it is
 * loaded; config.json is shared with other sections, so saving one section has to carry the others
 * along. The learnt stone diameter lives in the profile file beside the user's keys. Values in
 * these maps are loosely typed, and the helpers at the end turn them into numbers, texts and
 * flags, with a fallback for what does not convert.
 */
#include "eklo_recognition/recognition_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/settings_manager.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace eklo::recognition {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo_recognition.recognition_settings"));

// A stone_diameter_px of 0.0 stands for "not learnt yet": the learning below takes a value above 0
// as known. The sample count has no default here; a profile without one reads as 0 samples.
QVariantMap make_defaults() {
    return {
        {QStringLiteral("board_type"), QStringLiteral("auto")},
        {QStringLiteral("board_size"), QStringLiteral("auto")},
        {QStringLiteral("board_width"), 19},
        {QStringLiteral("board_height"), 19},
        {QStringLiteral("region_width"), 0},
        {QStringLiteral("region_height"), 0},
        {QStringLiteral("corner_position"), QStringLiteral("top-left")},
        {QStringLiteral("side_position"), QStringLiteral("top")},
        {QStringLiteral("expected_grid_size"), QString()},
        {QStringLiteral("content_type"), QStringLiteral("stones_and_markup")},
        {QStringLiteral("move_number_digits"), 3},
        {QStringLiteral("exact_move_number_mode"), false},
        {QStringLiteral("exact_move_number_value"), 0},
        {QStringLiteral("max_move_number_mode"), false},
        {QStringLiteral("max_move_number_value"), 300},
        {QStringLiteral("template_set"), QStringLiteral("default")},
        {QStringLiteral("enable_white_template"), false},
        {QStringLiteral("adaptive_upscale"), true},
        {QStringLiteral("stone_diameter_px"), 0.0},
        {QStringLiteral("black_fill_threshold"), 0.8},
        {QStringLiteral("white_ring_threshold"), 0.6},
        {QStringLiteral("ocr_language"), QStringLiteral("eng")},
        {QStringLiteral("label_whitelist"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")},
        {QStringLiteral("full_board_offset_x"), 0},
        {QStringLiteral("full_board_offset_y"), 0},
    };
}

// How far a new measurement may lie from the learnt diameter and still be averaged in.
constexpr double MAX_RELATIVE_DEVIATION = 0.35;
// Caps the weight of the old mean, so that a new measurement still moves it by at least 1/21 of
// the difference, however many came before.
constexpr int MAX_AVERAGED_SAMPLES = 20;
} // namespace

// Filled during static initialisation, so a RecognitionSettings of static storage in another
// source file could copy it while it is still empty.
const QVariantMap RecognitionSettings::DEFAULTS = make_defaults();

QVariantMap DiameterLearning::to_map() const {
    return {{QStringLiteral("needs_confirmation"), needs_confirmation},
            {QStringLiteral("measured"), measured},
            {QStringLiteral("updated"), updated},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("value"), value},
            {QStringLiteral("action"), action}};
}

// No profile or config is loaded here; `settings` stays at DEFAULTS until someone changes it.
RecognitionSettings::RecognitionSettings(QString data_dir) : settings(DEFAULTS), data_dir_(std::move(data_dir)) {
    if (data_dir_.isEmpty()) data_dir_ = core::user_data_dir(APP_FOLDER);
}

// Merges in memory and writes nothing to disk. Keys unknown to DEFAULTS are kept too.
void RecognitionSettings::update(const QVariantMap &values) {
    for (auto it = values.begin(); it != values.end(); ++it) settings.insert(it.key(), it.value());
}

QString RecognitionSettings::profiles_dir() const { return QDir(data_dir_).filePath(QStringLiteral("profiles")); }
QString RecognitionSettings::templates_dir() const { return QDir(data_dir_).filePath(QStringLiteral("templates")); }
QString RecognitionSettings::config_path() const { return QDir(data_dir_).filePath(QStringLiteral("config.json")); }

QStringList RecognitionSettings::list_profiles() const {
    QStringList names;
    // The complete base name drops just the last suffix, so "my.book.json" is listed as "my.book",
    // the name profile_path turns back into the same file.
    for (const QFileInfo &fi : QDir(profiles_dir()).entryInfoList({QStringLiteral("*.json")}, QDir::Files))
        names << fi.completeBaseName();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString RecognitionSettings::profile_path(const QString &name) const {
    static const QRegularExpression bad(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    const QString n = name.trimmed();
    // A name with outer blanks is refused, not trimmed, so that one file cannot go by two names.
    // "v1.2" passes, "v1..2" does not.
    if (n.isEmpty() || n == u"." || n.contains(QStringLiteral("..")) || n.contains(bad) || n != name)
        throw core::ValueError(QStringLiteral("Invalid profile name: %1").arg(name));
    return QDir(profiles_dir()).filePath(n + QStringLiteral(".json"));
}

// Returns the merged map and leaves `settings` alone; a caller who wants it active passes it to
// update. The result also carries bookkeeping keys stored in the file, such as `_profile_name`.
QVariantMap RecognitionSettings::load_profile(const QString &name) const {
    QVariantMap out = DEFAULTS;
    const QString path = profile_path(name);
    const QJsonValue stored = core::read_json_file(path, QJsonObject());
    if (!stored.isObject()) {
        log.warning(QStringLiteral("Profile %1 is not a JSON object; defaults are used").arg(name));
        return out;
    }
    const QVariantMap values = stored.toObject().toVariantMap();
    for (auto it = values.begin(); it != values.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

// Nothing is merged with what the file held before: a learnt diameter or sample count missing from
// `values` is not carried over.
void RecognitionSettings::save_profile(const QString &name, const QVariantMap &values) const {
    QJsonObject o = QJsonObject::fromVariantMap(values);
    // Inserted last, so it wins over a `_profile_name` within `values`, for instance when a loaded
    // profile is saved under a new name.
    o.insert(QStringLiteral("_profile_name"), name);
    core::write_json_file(profile_path(name), o);
}

// Works on the stored object itself, not on load_profile, so that the defaults are not written
// into the profile. Each refusal returns before the write and leaves the file's diameter as it
// was, with the cause in `reason`.
DiameterLearning RecognitionSettings::learn_profile_stone_diameter(const QString &profile, double diameter_px,
                                                                   bool confirm_initial) const {
    DiameterLearning r;
    r.measured = diameter_px;
    const QString path = profile_path(profile);
    QJsonObject stored = core::read_json_file(path, QJsonObject()).toObject();
    const double current = stored.value(QStringLiteral("stone_diameter_px")).toDouble();
    const int samples = stored.value(QStringLiteral("stone_diameter_samples")).toInt();
    // Set before the checks, so that a refused measurement still reports the diameter in force.
    r.value = current > 0 ? current : 0;
    // NaN would pass both range comparisons, hence the test for a finite number. 4 and 400
    // themselves are accepted.
    if (!std::isfinite(diameter_px) || diameter_px < 4 || diameter_px > 400) {
        r.reason = QStringLiteral("measured diameter %1 px is implausible").arg(diameter_px, 0, 'f', 1);
        return r;
    }
    double value = 0;
    int count = 1;
    if (!(current > 0)) {
        // Nothing is stored yet; the caller repeats the call with `confirm_initial` set once the
        // value is accepted.
        if (!confirm_initial) {
            r.needs_confirmation = true;
            r.reason = QStringLiteral("initial value needs confirmation");
            return r;
        }
        value = diameter_px;
        r.action = QStringLiteral("initialized");
    } else {
        // With 20 px learnt the limit is 7 px either way: 26 is averaged in, 28 is refused.
        if (std::abs(diameter_px - current) > MAX_RELATIVE_DEVIATION * current) {
            r.reason = QStringLiteral("measured %1 px is too far from the profile's %2 px")
                           .arg(diameter_px, 0, 'f', 1)
                           .arg(current, 0, 'f', 1);
            return r;
        }
        // A diameter stored without a count weighs as one sample. With 20 px from 3 samples, a
        // measured 24 gives (20 * 3 + 24) / 4 = 21 and a count of 4. The stored count stops at 21,
        // since it is clamped to 20 before each averaging.
        const int n = std::clamp(samples, 1, MAX_AVERAGED_SAMPLES);
        value = (current * n + diameter_px) / (n + 1);
        count = n + 1;
        r.action = QStringLiteral("averaged");
    }
    stored.insert(QStringLiteral("stone_diameter_px"), value);
    stored.insert(QStringLiteral("stone_diameter_samples"), count);
    if (!stored.contains(QStringLiteral("_profile_name"))) stored.insert(QStringLiteral("_profile_name"), profile);
    core::write_json_file(path, stored);
    r.updated = true;
    r.value = value;
    return r;
}

// A missing section, or one that is no object, comes back as an empty object, without the errors
// lab_section raises.
QJsonObject RecognitionSettings::load_config_section() const {
    return core::read_json_file(config_path(), QJsonObject())
        .toObject()
        .value(QStringLiteral("recognition"))
        .toObject();
}

// Replaces the section as a whole, so keys absent from `section` are dropped; save_lab_section
// sets single keys instead.
void RecognitionSettings::save_config_section(const QJsonObject &section) const {
    QJsonObject all = core::read_json_file(config_path(), QJsonObject()).toObject();
    all.insert(QStringLiteral("recognition"), section);
    core::write_json_file(config_path(), all);
}

QVariantMap RecognitionSettings::lab_section() const {
    const QString path = config_path();
    if (!QFileInfo::exists(path)) return {};
    // Checked before the settings manager reads it, which would copy a damaged file aside on
    // every read.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(core::read_file_bytes(path), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("%1 is not valid JSON: %2 at offset %3")
                                   .arg(QDir::toNativeSeparators(path), error.errorString())
                                   .arg(error.offset));
    if (!doc.isObject())
        throw core::ValueError(QStringLiteral("%1 does not hold a JSON object").arg(QDir::toNativeSeparators(path)));
    const QJsonObject all = doc.object();
    for (const char *name : {"common", "recognition"}) {
        const QJsonValue v = all.value(QLatin1String(name));
        // A missing or null section is accepted, but one such as "common": [] is refused by name.
        if (!v.isUndefined() && !v.isNull() && !v.isObject())
            throw core::ValueError(QStringLiteral("Section \"%1\" of %2 is not a JSON object")
                                       .arg(QLatin1String(name), QDir::toNativeSeparators(path)));
    }
    return core::SettingsManager(path).get_module_settings(QStringLiteral("recognition"));
}

void RecognitionSettings::save_lab_section(const QVariantMap &values) const {
    core::SettingsManager manager(config_path());
    manager.update(QStringLiteral("recognition"), values);
    manager.save();
}

// `out` is written only on success, so a caller may preset it.
bool read_whole_number(const QVariant &v, int &out) {
    if (!v.isValid() || v.isNull()) return false;
    // A flag would otherwise convert to 0 or 1 and pass as a number.
    if (v.typeId() == QMetaType::Bool) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        bool ok = false;
        // Text must be an integer as written: "19" passes and "19.0" fails, though the number 19.0
        // is taken below.
        const int n = t.toInt(&ok);
        if (!ok) return false;
        out = n;
        return true;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The bound of 1e9 keeps the cast to int within range; 19.5 fails the comparison with its
    // floor.
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e9) return false;
    out = static_cast<int>(d);
    return true;
}

int setting_int(const QVariantMap &s, const QString &key, int fallback) {
    int n = 0;
    return read_whole_number(s.value(key), n) ? n : fallback;
}

double setting_double(const QVariantMap &s, const QString &key, double fallback) {
    bool ok = false;
    const double d = s.value(key).toDouble(&ok);
    // Texts such as "nan" and "inf" do convert, so the finite test is what sends them to the
    // fallback.
    return ok && std::isfinite(d) ? d : fallback;
}

// The fallback stands in for a missing or null value only; a stored "" is returned as it is.
QString setting_text(const QVariantMap &s, const QString &key, const QString &fallback) {
    const QVariant v = s.value(key);
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

bool setting_bool(const QVariantMap &s, const QString &key, bool fallback) {
    const QVariant v = s.value(key);
    if (!v.isValid() || v.isNull()) return fallback;
    // Texts are matched by hand because QVariant's own conversion would take "no" and "off" as
    // true. Blank text means false, and an unknown word gives the fallback.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t == u"true" || t == u"yes" || t == u"1" || t == u"on") return true;
        if (t == u"false" || t == u"no" || t == u"0" || t == u"off" || t.isEmpty()) return false;
        return fallback;
    }
    return v.toBool();
}

} // namespace eklo::recognition
