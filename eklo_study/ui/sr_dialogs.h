#pragma once
// The spaced-repetition series' dialogs: the configuration shown as a new series begins (scheme,
// selection, study mode, the preview, the reset of all progress) and the hints editor of a running
// series (region size and hidden numbers per repetition). Both are modal and report through the
// callback given at construction; the caller does not wait.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/core/spaced_repetition.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTextEdit;

namespace eklo::games {
class GamesDatabase;
}

namespace eklo::study {

class StudyDatabase;

class SpacedRepetitionConfigDialog : public toolkit::TopWindow {
    friend class SpacedRepetitionConfigDialogTestPeer;

public:
    // (games per session, repetitions per game, selection mode, study mode)
    using OnConfirm = std::function<void(int, int, const QString &, const QString &)>;
    SpacedRepetitionConfigDialog(QWidget *parent, games::GamesDatabase &games_db, OnConfirm on_confirm = {},
                                 StudyDatabase *study_db = nullptr);

    games::GamesDatabase &games_db;
    StudyDatabase *study_db;
    OnConfirm on_confirm;
    QSpinBox *games_per_session_var = nullptr;
    QSpinBox *repetitions_per_game_var = nullptr;
    QButtonGroup *game_selection_var = nullptr;
    QButtonGroup *sr_study_mode_var = nullptr;
    QTextEdit *preview_text = nullptr;
    QLabel *info_label = nullptr;

    QString game_selection() const;
    QString study_mode() const;
    void set_game_selection(const QString &mode);
    void set_study_mode(const QString &mode);

private:
    void _update_preview();
    void _confirm();
    void _reset_progress();

    void _create_ui();
    QList<qint64> game_ids() const;
};

class SRHintsEditorDialog : public toolkit::TopWindow {
    friend class SRHintsEditorDialogTestPeer;

public:
    using OnApply = std::function<void(const SRHintConfig &)>;
    SRHintsEditorDialog(QWidget *parent, SRHintConfig &hint_config, OnApply on_apply = {});

    // The plan being edited: the caller's own, or a fresh default plan after Reset to Defaults.
    SRHintConfig *hint_config;
    OnApply on_apply;
    QList<QSpinBox *> hint_size_vars;
    QList<QCheckBox *> hide_numbers_vars;

private:
    void _save();
    void _reset_defaults();

    void _create_ui();
    void _create_setting_row(QWidget *area, int row);
    std::optional<SRHintConfig> default_plan_;
};

} // namespace eklo::study
