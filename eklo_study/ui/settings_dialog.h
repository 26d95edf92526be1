#pragma once
// The study settings dialog: how a game is cut into diagrams and numbered, the board sizes, the
// hints of both boards, the wrong-click circles, the study mode and the replay and schedule values,
// as key-value texts of the study database. Not modal; its opener waits until it closes.
//
// Save reads every field first and writes all keys in one transaction, so a field that is not a
// number leaves every stored setting as it was.
#include "eklo_core/toolkit/top_window.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace eklo::toolkit {
class FreeSpin;
}

namespace eklo::study {

class StudyDatabase;

class StudySettingsDialog : public toolkit::TopWindow {
    friend class StudySettingsDialogTestPeer;

public:
    StudySettingsDialog(QWidget *parent, StudyDatabase &study_db);

    StudyDatabase &study_db;

private:
    void _load_settings();
    void _create_ui();
    void _save_settings();
    void _reset_to_defaults();

    // The hint fields' rules, applied to the user's changes only.
    void on_board1_hints_clicked(bool on);
    void on_show_after_changed();

    void show_values(const QHash<QString, QString> &values);
    QWidget *diagram_board_tab();
    QWidget *hints_tab();
    QWidget *game_tab();
    QWidget *schedule_tab();
    void add_choices(QVBoxLayout *layout, QWidget *parent, const QString &key, const QList<QString> &labels,
                     bool side_by_side = false);
    toolkit::FreeSpin *add_spin(QVBoxLayout *layout, QWidget *parent, const QString &key, const QString &label,
                                const QString &help, int indent = 0);
    QCheckBox *add_check(QVBoxLayout *layout, QWidget *parent, const QString &key, const QString &label);

    QHash<QString, QString> loaded_;        // the values loaded, by key
    QStringList damaged_keys_;              // stored number texts that are not numbers
    QHash<QString, QString> choice_values_; // a choice's value, also one that no button offers
    QHash<QString, QString> hidden_values_;
    QHash<QString, toolkit::FreeSpin *> spins_;
    QHash<QString, QCheckBox *> checks_;
    QHash<QString, QButtonGroup *> choice_groups_;
    QLabel *damaged_note_ = nullptr;
    bool applying_values_ = false; // loading and resetting bypass the hint rules
};

} // namespace eklo::study
