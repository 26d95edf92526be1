/*
 * Climbs from a widget through its parents to read or update the settings maps of those that are
 * SettingsOwners.
 */
#include "eklo_core/toolkit/settings_owner.h"

#include <QWidget>

namespace eklo::toolkit {

QVariantMap *owner_settings_map(QWidget *owner) {
    for (QWidget *w = owner; w; w = w->parentWidget()) {
        if (auto *o = dynamic_cast<SettingsOwner *>(w)) {
            if (QVariantMap *map = o->owner_settings()) return map;
        }
    }
    return nullptr;
}

QVariantMap *save_to_owners(QWidget *owner, const QVariantMap &values, bool *saved) {
    if (saved) *saved = false;
    for (QWidget *w = owner; w; w = w->parentWidget()) {
        auto *o = dynamic_cast<SettingsOwner *>(w);
        if (!o) continue;
        // Owners passed on the way up take the values even without a save. The map is filled
        // before save_settings() runs, so the save finds them there.
        if (QVariantMap *map = o->owner_settings()) {
            for (auto it = values.cbegin(); it != values.cend(); ++it) map->insert(it.key(), it.value());
        }
        if (o->offers_settings_save()) {
            o->save_settings();
            if (saved) *saved = true;
            return o->owner_settings();
        }
    }
    // No owner offered a save: maps passed were still changed, and saved stays false.
    return nullptr;
}

} // namespace eklo::toolkit
