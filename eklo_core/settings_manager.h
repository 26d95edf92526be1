#pragma once
// Settings of one JSON file in named sections: "common", "editor", "problems", "recognition", "game"
// and "misc" for keys that belong nowhere else. A module reads its section overlaid on "common".
// An older flat file (keys at the top level) is sorted into sections when read and saved in the
// sectioned form; writes go through the atomic writer.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace eklo::core {

class SettingsManager {
public:
    inline static const QStringList SECTIONS = {"common", "editor", "problems", "recognition", "game", "misc"};

    // A missing or unreadable file gives empty sections (a damaged file is first copied aside).
    explicit SettingsManager(QString path);

    const QString &path() const { return path_; }
    // Reads the file again, dropping unsaved changes.
    void reload();

    // The keys of "common" overlaid by those of the section. KeyError for an unknown section.
    QVariantMap get_module_settings(const QString &section) const;
    // The section's own keys.
    QVariantMap section(const QString &section) const;
    // A key of the section, overlaid on "common" as get_module_settings does.
    QVariant get(const QString &section, const QString &key, const QVariant &fallback = QVariant()) const;

    void set(const QString &section, const QString &key, const QVariant &value);
    // Sets every key of the map in the section (other keys stay).
    void update(const QString &section, const QVariantMap &values);
    void remove(const QString &section, const QString &key);
    // Writes every section to the file atomically (creating its folder).
    void save() const;
    // set() and save() in one step.
    void set_and_save(const QString &section, const QString &key, const QVariant &value);

    // The setting names of a recognition profile: the recognition Lab's own settings.
    static const QStringList &recognition_profile_keys();
    // The section an old flat file's key is sorted into.
    static QString section_for_key(const QString &key);

private:
    const QJsonObject &section_object(const QString &section) const;
    QJsonObject &section_object(const QString &section);

    QString path_;
    QJsonObject sections_[6];
};

} // namespace eklo::core
