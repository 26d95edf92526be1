#pragma once
// The database profile chooser: the profiles of "db_profiles.json" with their kind and location;
// the one picked becomes the active profile (only "active_profile" of the file is rewritten).
#include "eklo_book/selector/profile_entries.h"
#include "eklo_core/toolkit/top_window.h"

#include <QVariantMap>
#include <optional>

class QLabel;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book {

inline constexpr const char *PROFILE_CHOOSER_TITLE = "Database Profile Selector";

class ProfileChooser : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProfileChooser(QWidget *parent, QList<ProfileEntry> entries);

    // The chosen profile's data once "Select" succeeded; nothing after "Cancel".
    std::optional<QVariantMap> result;

    // Makes the selected profile the active one and closes; an error box when the file cannot be
    // written (the window stays). Nothing happens without a selection.
    void choose_selected();
    void cancel();

    toolkit::TreeTable *profile_list() const { return list_; }
    QPushButton *select_button() const { return select_; }
    QPushButton *cancel_button() const { return cancel_; }

private:
    QList<ProfileEntry> entries_;
    toolkit::TreeTable *list_ = nullptr;
    QPushButton *select_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// Shows the chooser modally over `parent`; the chosen profile's data, or nothing when the user
// cancels. A profile file that cannot be read gives an error box and nothing.
std::optional<QVariantMap> select_profile(QWidget *parent);

} // namespace eklo::book
