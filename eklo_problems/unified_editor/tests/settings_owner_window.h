#pragma once
// An owner window for the editor's tests: a settings map and a save that counts.
#include "eklo_core/toolkit/settings_owner.h"

#include <QWidget>

namespace eklo::problems::testing {

class SettingsOwnerWindow : public QWidget, public toolkit::SettingsOwner {
public:
    QVariantMap map;
    int saves = 0;
    QVariantMap *owner_settings() override { return &map; }
    bool offers_settings_save() const override { return true; }
    void save_settings() override { ++saves; }
};

} // namespace eklo::problems::testing
