#pragma once
// Recognition settings: the default profile keys, the user's profiles (one JSON object per profile
// in the "profiles" folder), the "templates" folder and "config.json" of the per-user data folder
// (`EKLO_DATA_HOME` moves it for tests, or pass a folder), and the learnt stone diameter.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace eklo::recognition {

struct DiameterLearning {
    bool needs_confirmation = false;
    double measured = 0;
    bool updated = false;
    QString reason;   // why nothing was updated
    double value = 0; // the profile's diameter after the call (0: none yet)
    QString action;   // "initialized", "averaged" or empty
    QVariantMap to_map() const;
};

class RecognitionSettings {
public:
    static const QVariantMap DEFAULTS;
    static inline const QString APP_FOLDER = QStringLiteral("eklo_recognition");

    // An empty folder means the per-user data folder.
    explicit RecognitionSettings(QString data_dir = {});

    QVariantMap settings; // DEFAULTS at first

    void update(const QVariantMap &values);
    void reset() { settings = DEFAULTS; }

    QString data_dir() const { return data_dir_; }
    QString profiles_dir() const;
    QString templates_dir() const;
    QString config_path() const;

    // Profile names (file stems of "profiles/*.json"), sorted.
    QStringList list_profiles() const;
    // The file of a profile. ValueError "Invalid profile name: {name}" for an empty name or one
    // with a folder part, "..", or characters a file name cannot hold.
    QString profile_path(const QString &name) const;
    // DEFAULTS with the profile's keys; a missing profile gives DEFAULTS, a damaged one DEFAULTS
    // and a warning (the file is copied aside).
    QVariantMap load_profile(const QString &name) const;
    // Only the keys given are stored, with `_profile_name`.
    void save_profile(const QString &name, const QVariantMap &values) const;

    // Learns the stone diameter of a profile: the first value needs confirmation unless
    // `confirm_initial`; later values are averaged in, unless far from the learnt one.
    DiameterLearning learn_profile_stone_diameter(const QString &profile, double diameter_px,
                                                  bool confirm_initial = false) const;

    // The `recognition` section of "config.json" (the Lab's last state).
    QJsonObject load_config_section() const;
    void save_config_section(const QJsonObject &section) const;

    // The Lab's state as the Lab and the batches read it: the keys of the `common` section of
    // "config.json" overlaid by those of its `recognition` section (an older flat file is sorted
    // into sections first). A missing file gives {}. ValueError names a file that is no JSON object
    // or a section that is no object; the file is then left exactly as it is.
    QVariantMap lab_section() const;
    // Sets the keys in the `recognition` section and writes the file; the other sections and keys
    // stay. A damaged file is first copied aside, so saving never destroys its only copy.
    void save_lab_section(const QVariantMap &values) const;

private:
    QString data_dir_;
};

// Helpers for the loosely typed profile maps.
int setting_int(const QVariantMap &s, const QString &key, int fallback);
double setting_double(const QVariantMap &s, const QString &key, double fallback);
QString setting_text(const QVariantMap &s, const QString &key, const QString &fallback = {});
bool setting_bool(const QVariantMap &s, const QString &key, bool fallback);
// A whole number read from an int, a double without fraction or a text of digits.
bool read_whole_number(const QVariant &v, int &out);

} // namespace eklo::recognition
