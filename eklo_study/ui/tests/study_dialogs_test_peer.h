/*
 * Small forwarding classes, each of which holds a reference to one window and passes calls on to
 * members outside its public interface. A test can thus press a button's operation directly,
 * without finding the widget. Private members can be reached because the window names its peer as
 * a friend, so a peer's name and namespace must match that declaration.
 */
#pragma once
// What tests and benchmarks reach of the statistics windows and the series dialogs beyond their public face: the operations their buttons and lists call.
#include "eklo_study/ui/session_statistics_window.h"
#include "eklo_study/ui/settings_dialog.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/statistics_dialogs.h"

namespace eklo::study {

// The peer owns nothing and must not outlive the window. It has no state of its own, so a
// temporary made for a single call is enough.
class SessionStatisticsWindowTestPeer {
public:
    explicit SessionStatisticsWindowTestPeer(SessionStatisticsWindow &window) : w_(window) {}

    void load_sessions() { w_._load_sessions(); }
    void on_close() { w_._on_close(); }
    void on_mode_filter_selected(const QString &text) { w_._on_mode_filter_selected(text); }
    // Reorders the caller's list in place.
    void sort_session_rows(QList<QVariantMap> &visible) { w_._sort_session_rows(visible); }
    void sort_sessions_by(const QString &column) { w_._sort_sessions_by(column); }

private:
    SessionStatisticsWindow &w_;
};

class SpacedRepetitionConfigDialogTestPeer {
public:
    explicit SpacedRepetitionConfigDialogTestPeer(SpacedRepetitionConfigDialog &window) : w_(window) {}

    void confirm() { w_._confirm(); }
    void reset_progress() { w_._reset_progress(); }
    void update_preview() { w_._update_preview(); }

private:
    SpacedRepetitionConfigDialog &w_;
};

class SRHintsEditorDialogTestPeer {
public:
    explicit SRHintsEditorDialogTestPeer(SRHintsEditorDialog &window) : w_(window) {}

    void reset_defaults() { w_._reset_defaults(); }
    void save() { w_._save(); }

private:
    SRHintsEditorDialog &w_;
};

class StatisticsWindowTestPeer {
public:
    explicit StatisticsWindowTestPeer(StatisticsWindow &window) : w_(window) {}

    void load_daily_stats() { w_._load_daily_stats(); }
    void select_today() { w_._select_today(); }
    void select_yesterday() { w_._select_yesterday(); }

private:
    StatisticsWindow &w_;
};

class StudySettingsDialogTestPeer {
public:
    explicit StudySettingsDialogTestPeer(StudySettingsDialog &dialog) : d_(dialog) {}

    // Qt's value() gives a default for a key that is not there, so an unknown key yields a null
    // pointer here and an empty string from choice_value. Check the pointer before using it.
    toolkit::FreeSpin *spin(const QString &key) const { return d_.spins_.value(key); }
    QCheckBox *check(const QString &key) const { return d_.checks_.value(key); }
    QButtonGroup *choices(const QString &key) const { return d_.choice_groups_.value(key); }
    QString choice_value(const QString &key) const { return d_.choice_values_.value(key); }
    QLabel *damaged_note() const { return d_.damaged_note_; }
    void save_settings() { d_._save_settings(); }
    void reset_to_defaults() { d_._reset_to_defaults(); }

private:
    StudySettingsDialog &d_;
};

} // namespace eklo::study
