#pragma once
// The Lab's last state in "config.json" of the package's data folder: the applied profile, the
// named profile it came from and the settings it ran with, which the batches read as "the Lab's
// last settings". A file that cannot be read gives an empty state and a warning, and is then left
// alone until the user asks to replace it.
#include <QString>
#include <QVariantMap>

namespace eklo::recognition {

class LabStateStore {
public:
    // An empty folder is the package's per-user data folder.
    explicit LabStateStore(QString data_dir = {});

    // The stored Lab section ({} for a missing file). A damaged file gives {} and sets damaged().
    QVariantMap load();
    bool damaged() const { return damaged_; }
    const QString &warning() const { return warning_; }

    // Stores the keys unless the file was damaged when last read; true when written.
    bool save(const QVariantMap &values);
    // Stores the keys even over a damaged file (kept aside first); the file counts as sound after it.
    void replace(const QVariantMap &values);

private:
    QString data_dir_;
    bool damaged_ = false;
    QString warning_;
};

// The keys of a Lab state: `current_profile`, `last_lab_profile` (the last named profile),
// `_base_profile_name` (the named profile custom preferences started from) and the settings, less
// the keys that belong to one crop (`_pdf_...`, `_book_...`) or one launch (the override marks).
QVariantMap lab_state_values(const QString &current_profile, const QString &last_named_profile,
                             const QVariantMap &settings);

} // namespace eklo::recognition
