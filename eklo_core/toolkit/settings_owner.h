#pragma once
// What an owner window offers the windows it opens: a settings map (kept by
// reference) and, optionally, a save of its settings.
#include <QVariantMap>

class QWidget;

namespace eklo::toolkit {

class SettingsOwner {
public:
    virtual ~SettingsOwner() = default;
    // The owner's settings map, or null when it has none.
    virtual QVariantMap *owner_settings() { return nullptr; }
    virtual bool offers_settings_save() const { return false; }
    virtual void save_settings() {}
};

// The settings map of the nearest owner window (starting at `owner` and going up its parents) that
// has one, or null.
QVariantMap *owner_settings_map(QWidget *owner);

// Puts the values into every owner's map from `owner` upwards until the first owner that offers a
// save, which is asked to save; that owner's map (or null) is returned for the caller to adopt.
QVariantMap *save_to_owners(QWidget *owner, const QVariantMap &values, bool *saved = nullptr);

} // namespace eklo::toolkit
